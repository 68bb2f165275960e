// The actions through a port of the test's own: what they ask of the window (a deletion, a
// lookup, a repaint) is recorded instead of done, so the flow needs no App and no display.

#include "actions.h"
#include "session_access.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <ctime>
#include <functional>
#include <mutex>
#include <string>

#include "i18n.h"
#include "input.h"
#include "render_support.h"
#include "scan_session.h"
#include "settings.h"
#include "test_support.h"

namespace {

using render_support::category;

// A port that keeps its own view and session and counts what it was asked for.
class TestPort final : public Port {
  public:
    ViewState& view() override { return m_view; }
    ScanSession& session() override { return m_session; }
    void request_redraw() override { ++redraws; }
    void layout_now() override {}
    void start_deletion() override { ++deletions; }
    void quit() override { ++quits; }
    void apply_theme() override {}
    void detect_file_manager(std::function<void(std::string)> found) override {
        lookup = std::move(found);
    }
    std::string clipboard_text() const override { return {}; }
    void copy_to_clipboard(const std::string& text) const override { copied = text; }
    GtkWidget* window() const override { return nullptr; }

    int redraws = 0;
    int deletions = 0;
    int quits = 0;
    std::function<void(std::string)> lookup;
    mutable std::string copied;

  private:
    ScanSession m_session;
    ViewState m_view;
};

class actions_test : public ::testing::Test {
  protected:
    void SetUp() override {
        setenv("XDG_CONFIG_HOME", m_config.path().c_str(), 1);
        I18n::instance().set_language("en");
        SettingsStore::instance().mutable_get() = Settings{};
        ScanSessionTestAccess::set_categories(m_port.session(),
                                              {category("a", GroupKind::Ides, nullptr, {10, 20})});
    }
    void TearDown() override { SettingsStore::instance().mutable_get() = Settings{}; }

    test_support::TempDir m_config;
    TestPort m_port;
};

TEST_F(actions_test, only_the_confirmations_delete_button_asks_the_port_to_delete) {
    ViewState& v = m_port.view();
    m_port.session().toggle_item(m_port.session().category_id(0), 1);
    actions::perform(m_port, Act::Clean, 0, false);
    ASSERT_EQ(v.m_overlay, Overlay::Dialog);
    EXPECT_EQ(m_port.deletions, 0);
    EXPECT_GT(m_port.redraws, 0);
    // Cancel closes the dialog and deletes nothing.
    actions::perform(m_port, Act::DialogButton, kDialogDismiss, false);
    EXPECT_EQ(v.m_overlay, Overlay::None);
    EXPECT_EQ(m_port.deletions, 0);
    // Delete asks once, by the keyboard's way in as well as the pointer's.
    input::on_key(m_port, input::Key{GDK_KEY_Delete, 0, GDK_KEY_Delete});
    ASSERT_EQ(v.m_overlay, Overlay::Dialog);
    actions::perform(m_port, Act::DialogButton, kDialogStartDeletion, false);
    EXPECT_EQ(v.m_overlay, Overlay::None);
    EXPECT_EQ(m_port.deletions, 1);
    input::on_key(m_port, input::Key{GDK_KEY_q, GDK_CONTROL_MASK, GDK_KEY_q});
    EXPECT_EQ(m_port.quits, 1);
}

TEST_F(actions_test, the_file_managers_name_reaches_the_view_when_the_lookup_answers) {
    ViewState& v = m_port.view();
    v.m_fm_detected = "Old Files";
    v.m_fm_detected_valid = true;
    actions::perform(m_port, Act::AppMenu, 0, false);
    ASSERT_EQ(v.m_overlay, Overlay::Settings);
    ASSERT_TRUE(m_port.lookup);
    EXPECT_FALSE(v.m_fm_detected_valid);
    const int before = m_port.redraws;
    m_port.lookup("Test Files");
    EXPECT_EQ(v.m_fm_detected, "Test Files");
    EXPECT_TRUE(v.m_fm_detected_valid);
    EXPECT_EQ(m_port.redraws, before + 1);
}

}  // namespace

namespace {

// A page of project items: 0 idle for 400 days, 1 for 100, 2 for 2, 3 of unknown activity, 4
// Caution and idle for 400, 5 Risky and idle for 400, 6 pinned and idle for 400.
CatState project_page(int64_t now) {
    CategoryDef d;
    d.id = "node";
    d.group = GroupKind::Projects;
    d.listing = ListingKind::Recursive;
    CatState c(d);
    c.did_scan = true;
    const int64_t idle[] = {400, 100, 2, -1, 400, 400, 400};
    std::vector<Item> items;
    for (size_t i = 0; i < std::size(idle); ++i) {
        Item it;
        it.path = "/home/u/p" + std::to_string(i) + "/node_modules";
        it.name = "node_modules";
        it.size = 100;
        it.size_known = true;
        it.project = "/home/u/p" + std::to_string(i);
        it.project_active = idle[i] < 0 ? 0 : now - idle[i] * 86400;
        it.activity = idle[i] < 0 ? ActivitySource::None : ActivitySource::Git;
        items.push_back(it);
    }
    items[4].safety = SafetyLevel::Caution;
    items[5].safety = SafetyLevel::Risky;
    items[6].keep = KeepReason::Pinned;
    items[6].kept_by = "/home/u/p6";
    c.set_items(std::move(items));
    return c;
}

std::vector<bool> ticks(ScanSession& s) {
    std::vector<bool> out;
    const std::vector<CatState> cats = s.categories();
    for (const Item& it : cats.at(0).items())
        out.push_back(it.selected);
    return out;
}

}  // namespace

// "Stale ones", its key and the stored period: the button and Ctrl+Shift+S tick the Safe and
// Caution items of the projects idle for longer than the period chosen on the settings card,
// and the choice is saved.
TEST_F(actions_test, stale_ones_tick_by_the_chosen_period_by_button_and_key) {
    const int64_t now = static_cast<int64_t>(std::time(nullptr));
    ScanSession& s = m_port.session();
    ScanSessionTestAccess::set_categories(s, {project_page(now)});
    m_port.view().m_selection = "node";

    actions::perform(m_port, Act::SelectStale, 0, false);
    EXPECT_EQ(ticks(s), (std::vector<bool>{true, true, false, false, true, false, false}));

    actions::perform(m_port, Act::SelectNone, 0, false);
    actions::perform(m_port, Act::SettingsStale, kSettingsStale365, false);
    EXPECT_EQ(SettingsStore::instance().get().stale_days, 365);
    const std::string saved = test_support::read_file(SettingsStore::instance().path());
    EXPECT_NE(saved.find("\"stale_days\": 365"), std::string::npos) << saved;
    input::on_key(m_port, input::Key{GDK_KEY_S, GDK_CONTROL_MASK | GDK_SHIFT_MASK, GDK_KEY_s});
    EXPECT_EQ(ticks(s), (std::vector<bool>{true, false, false, false, true, false, false}));

    // Each choice stores its own period; Ctrl+S without Shift, or with a card open, ticks none.
    const std::pair<int32_t, int> choices[] = {{kSettingsStale30, 30},
                                               {kSettingsStale90, 90},
                                               {kSettingsStale180, 180},
                                               {kSettingsStale365, 365}};
    for (const auto& [index, days] : choices) {
        actions::perform(m_port, Act::SettingsStale, index, false);
        EXPECT_EQ(SettingsStore::instance().get().stale_days, days);
    }
    actions::perform(m_port, Act::SettingsStale, kSettingsStale30, false);
    actions::perform(m_port, Act::SelectNone, 0, false);
    input::on_key(m_port, input::Key{GDK_KEY_s, GDK_CONTROL_MASK, GDK_KEY_s});
    m_port.view().m_overlay = Overlay::Shortcuts;
    input::on_key(m_port, input::Key{GDK_KEY_S, GDK_CONTROL_MASK | GDK_SHIFT_MASK, GDK_KEY_s});
    EXPECT_EQ(ticks(s), std::vector<bool>(7, false));
    m_port.view().m_overlay = Overlay::None;
    input::on_key(m_port, input::Key{GDK_KEY_S, GDK_CONTROL_MASK | GDK_SHIFT_MASK, GDK_KEY_s});
    EXPECT_EQ(ticks(s), (std::vector<bool>{true, true, false, false, true, false, false}));
}
