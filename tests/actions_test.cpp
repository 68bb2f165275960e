// The actions through a port of the test's own: what they ask of the window (a deletion, a
// lookup, a repaint) is recorded instead of done, so the flow needs no App and no display.

#include "actions.h"
#include "session_access.h"

#include <gtest/gtest.h>

#include <cstdlib>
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
