// What a screen reader reads, without a display: the accessible children built from a paint
// against that paint's hit targets, their roles, names and states, the signals a change sends,
// and actions that run on the main loop and do what clicks do.

#include "accessible.h"
#include "session_access.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>
#include <ctime>
#include <filesystem>
#include <functional>
#include <mutex>
#include <thread>

#include "actions.h"
#include "app.h"
#include "focus.h"
#include "format.h"
#include "i18n.h"
#include "input.h"
#include "render_support.h"
#include "settings.h"
#include "test_support.h"

using test_support::TempDir;

namespace {

using render_support::category;

constexpr int kW = 1100;
constexpr int kH = 720;
constexpr int kScreenX = 130;  // where the drawing area lies on the screen in these tests
constexpr int kScreenY = 70;

bool has_state(AtkObject* obj, AtkStateType state) {
    AtkStateSet* set = atk_object_ref_state_set(obj);
    const bool has = atk_state_set_contains_state(set, state);
    g_object_unref(set);
    return has;
}

struct Signals {
    int added = 0;
    int removed = 0;
    std::vector<std::string> announced;
};

void on_added(AtkObject*, guint, gpointer, gpointer data) {
    ++static_cast<Signals*>(data)->added;
}
void on_removed(AtkObject*, guint, gpointer, gpointer data) {
    ++static_cast<Signals*>(data)->removed;
}
void on_announcement(AtkObject*, const gchar* text, gpointer data) {
    static_cast<Signals*>(data)->announced.emplace_back(text);
}

struct StateChange {
    std::string name;
    bool value;
};

void on_state_change(AtkObject*, const gchar* name, gboolean value, gpointer data) {
    static_cast<std::vector<StateChange>*>(data)->push_back({name, value != FALSE});
}

class accessible_test : public ::testing::Test {
  protected:
    void SetUp() override {
        setenv("XDG_CONFIG_HOME", m_config.path().c_str(), 1);
        // One home for the whole program: the deletion guard learns it once.
        setenv("HOME", m_home.path().c_str(), 1);
        I18n::instance().set_language("en");
        SettingsStore::instance().mutable_get() = Settings{};
        m_app.use_pango_context(render_support::offscreen_pango());
        ScanSessionTestAccess::set_categories(
            m_app.session(),
            {category("pipCache", GroupKind::Python, "pip cache", {300, 200, 100}),
             category("gradleCaches", GroupKind::Java, "Gradle caches", {800 << 20})});
        m_parent = ATK_OBJECT(g_object_new(ATK_TYPE_OBJECT, nullptr));
        g_signal_connect(m_parent, "children-changed::add", G_CALLBACK(on_added), &m_signals);
        g_signal_connect(m_parent, "children-changed::remove", G_CALLBACK(on_removed), &m_signals);
        g_signal_connect(m_parent, "announcement", G_CALLBACK(on_announcement), &m_signals);
        m_children = std::make_unique<accessible::Children>(
            m_parent,
            [this](Act act, int32_t index, bool secondary) {
                actions::perform(m_app, act, index, secondary);
            },
            [](AtkCoordType coords, int& x, int& y) {
                x = coords == ATK_XY_SCREEN ? kScreenX : 0;
                y = coords == ATK_XY_SCREEN ? kScreenY : 0;
                return true;
            });
    }
    void TearDown() override {
        m_children.reset();
        g_object_unref(m_parent);
        SettingsStore::instance().mutable_get() = Settings{};
        I18n::instance().set_language("en");
    }
    // Paints a frame as the window does and hands it to the children, as the window does.
    void paint() {
        CairoSurfacePtr surface(cairo_image_surface_create(CAIRO_FORMAT_ARGB32, kW, kH));
        CairoPtr cr(cairo_create(surface.get()));
        m_app.paint(cr.get(), kW, kH);
        const ViewState& v = m_app.view();
        m_children->update(v.m_elements, focus::focused_element(v), v.m_focus_visible);
    }
    AtkObject* named(const std::string& name) const {
        for (int i = 0; i < m_children->count(); ++i) {
            AtkObject* c = m_children->at(i);
            if (name == atk_object_get_name(c)) return c;
        }
        return nullptr;
    }
    // Runs the main loop until the pending actions have run.
    static void run_idle() {
        for (int i = 0; i < 100 && g_main_context_iteration(nullptr, FALSE); ++i) {
        }
    }

    static inline TempDir m_home;
    TempDir m_config;
    App m_app;
    AtkObject* m_parent = nullptr;
    Signals m_signals;
    std::unique_ptr<accessible::Children> m_children;
};

TEST_F(accessible_test, the_children_are_the_targets_of_the_same_paint) {
    // Every page and overlay: one child per element shown, and every target (but the backdrop
    // behind an overlay) is one child with the very same extents and an action.
    const auto check = [&](const char* what) {
        paint();
        const ViewState& v = m_app.view();
        size_t shown = 0;
        for (const Element& e : v.m_elements)
            shown += e.shown ? 1 : 0;
        EXPECT_EQ(m_children->count(), static_cast<int>(shown)) << what;
        for (const HitTarget& t : v.m_targets) {
            if (t.act == Act::CloseOverlay && t.rect.w == kW && t.rect.h == kH) continue;
            int matches = 0;
            for (int i = 0; i < m_children->count(); ++i) {
                AtkObject* c = m_children->at(i);
                gint x, y, w, h;
                atk_component_get_extents(ATK_COMPONENT(c), &x, &y, &w, &h, ATK_XY_PARENT);
                if (x != std::lround(t.rect.x) || y != std::lround(t.rect.y) ||
                    w != std::lround(t.rect.w) || h != std::lround(t.rect.h)) {
                    continue;
                }
                if (atk_action_get_n_actions(ATK_ACTION(c)) == 0) continue;
                ++matches;
                gint sx, sy;
                atk_component_get_extents(ATK_COMPONENT(c), &sx, &sy, nullptr, nullptr,
                                          ATK_XY_SCREEN);
                EXPECT_EQ(sx, kScreenX + x);
                EXPECT_EQ(sy, kScreenY + y);
            }
            EXPECT_EQ(matches, 1) << what << ": target " << static_cast<int>(t.act) << "/"
                                  << t.index;
        }
        // And nothing is offered to a screen reader that is not on the screen.
        for (int i = 0; i < m_children->count(); ++i) {
            gint x, y, w, h;
            atk_component_get_extents(ATK_COMPONENT(m_children->at(i)), &x, &y, &w, &h,
                                      ATK_XY_PARENT);
            EXPECT_TRUE(x >= 0 && y >= 0 && x + w <= kW && y + h <= kH) << what << " " << i;
        }
    };
    ViewState& v = m_app.view();
    check("overview");
    v.m_selection = "pipCache";
    check("category");
    m_app.session().toggle_item(m_app.session().category_id(0), 0);
    check("category with a tick");
    actions::confirm_clean(m_app);
    check("dialog");
    v.m_overlay = Overlay::About;
    check("about");
    v.m_overlay = Overlay::Shortcuts;
    check("shortcuts");
    v.m_overlay = Overlay::Settings;
    check("settings");
    v.m_overlay = Overlay::None;
    I18n::instance().set_language("ar");
    check("category, right to left");
}

TEST_F(accessible_test, roles_names_and_states) {
    ViewState& v = m_app.view();
    v.m_selection = "pipCache";
    m_app.session().toggle_item(m_app.session().category_id(0), 1);
    paint();
    const struct {
        const char* name;
        AtkRole role;
    } table[] = {
        {"Rescan", ATK_ROLE_PUSH_BUTTON},
        {"Overview, 800.00 MB", ATK_ROLE_LIST_ITEM},
        {"pip cache, 600 B", ATK_ROLE_LIST_ITEM},
        {"Safe ones", ATK_ROLE_PUSH_BUTTON},
        {"item0, 300 B, Safe", ATK_ROLE_CHECK_BOX},
        {"To be freed: 200 B", ATK_ROLE_LABEL},
        {"Delete permanently", ATK_ROLE_PUSH_BUTTON},
    };
    for (const auto& row : table) {
        AtkObject* c = named(row.name);
        ASSERT_TRUE(c) << row.name;
        EXPECT_EQ(atk_object_get_role(c), row.role) << row.name;
    }
    // The selected page's row, the ticked card.
    EXPECT_TRUE(has_state(named("pip cache, 600 B"), ATK_STATE_SELECTED));
    EXPECT_FALSE(has_state(named("Overview, 800.00 MB"), ATK_STATE_SELECTED));
    AtkObject* ticked = named("item1, 200 B, Safe");
    ASSERT_TRUE(ticked);
    EXPECT_TRUE(has_state(ticked, ATK_STATE_CHECKABLE));
    EXPECT_TRUE(has_state(ticked, ATK_STATE_CHECKED));
    EXPECT_FALSE(has_state(named("item0, 300 B, Safe"), ATK_STATE_CHECKED));
    EXPECT_EQ(atk_object_get_index_in_parent(ticked), m_children->index_of(ticked));
    EXPECT_EQ(atk_object_get_parent(ticked), m_parent);
    // A label is read, not clicked: no action, not focusable.
    AtkObject* amount = named("To be freed: 200 B");
    EXPECT_EQ(atk_action_get_n_actions(ATK_ACTION(amount)), 0);
    EXPECT_FALSE(has_state(amount, ATK_STATE_FOCUSABLE));
    // A card can be ticked and revealed; its first action ticks it.
    EXPECT_EQ(atk_action_get_n_actions(ATK_ACTION(ticked)), 2);
    EXPECT_STREQ(atk_action_get_name(ATK_ACTION(ticked), 0), "toggle");

    // The dialog is an alert: its title, and its message as the description.
    actions::confirm_clean(m_app);
    paint();
    AtkObject* alert = named("Delete permanently?");
    ASSERT_TRUE(alert);
    EXPECT_EQ(atk_object_get_role(alert), ATK_ROLE_ALERT);
    EXPECT_EQ(std::string(atk_object_get_description(alert)), v.m_dialog_message);

    // The settings field is editable text holding the command.
    SettingsStore::instance().mutable_get().file_manager_command = "nemo %s";
    actions::perform(m_app, Act::AppMenu, 0, false);
    paint();
    AtkObject* field = named("File manager");
    ASSERT_TRUE(field);
    EXPECT_EQ(atk_object_get_role(field), ATK_ROLE_ENTRY);
    EXPECT_TRUE(has_state(field, ATK_STATE_EDITABLE));
    gchar* text = atk_text_get_text(ATK_TEXT(field), 0, -1);
    EXPECT_STREQ(text, "nemo %s");
    g_free(text);
    EXPECT_EQ(atk_text_get_character_count(ATK_TEXT(field)), 7);
    AtkObject* english = named("English");
    ASSERT_TRUE(english);
    EXPECT_EQ(atk_object_get_role(english), ATK_ROLE_RADIO_BUTTON);
}

TEST_F(accessible_test, children_come_and_go_with_the_paint_and_changes_are_told) {
    paint();
    const int first = m_children->count();
    EXPECT_EQ(m_signals.added, first);
    EXPECT_EQ(m_signals.removed, 0);
    // The same paint again: nothing comes or goes.
    paint();
    EXPECT_EQ(m_signals.added, first);
    EXPECT_EQ(m_signals.removed, 0);

    // Opening the category page: the overview's rows go, the cards come.
    AtkObject* row = named("pip cache, 600 B");
    ASSERT_TRUE(row);
    g_object_ref(row);
    EXPECT_TRUE(atk_action_do_action(ATK_ACTION(row), 0));
    // The action waits for the main loop, outside the screen reader's call.
    EXPECT_EQ(m_app.view().m_selection, "");
    run_idle();
    EXPECT_EQ(m_app.view().m_selection, "pipCache");
    paint();
    EXPECT_GT(m_signals.removed, 0);
    EXPECT_GT(m_signals.added, first);
    // The row stays the same object across the page change, now selected.
    EXPECT_EQ(named("pip cache, 600 B"), row);
    EXPECT_TRUE(has_state(row, ATK_STATE_SELECTED));
    g_object_unref(row);

    // Ticking a card through its action: the card tells its new checked state.
    AtkObject* card = named("item2, 100 B, Safe");
    ASSERT_TRUE(card);
    std::vector<StateChange> changes;
    g_signal_connect(card, "state-change", G_CALLBACK(on_state_change), &changes);
    const int removed = m_signals.removed;
    EXPECT_TRUE(atk_action_do_action(ATK_ACTION(card), 0));
    run_idle();
    paint();
    EXPECT_TRUE(has_state(card, ATK_STATE_CHECKED));
    ASSERT_FALSE(changes.empty());
    EXPECT_EQ(changes[0].name, "checked");
    EXPECT_TRUE(changes[0].value);
    EXPECT_EQ(named("item2, 100 B, Safe"), card);
    // The footer's button appears and the disabled one it replaces goes.
    EXPECT_EQ(m_signals.removed, removed + 1);

    // The focus, once shown, is told on the child that takes it.
    changes.clear();
    while (m_app.view().m_focus_act != Act::ToggleItem || m_app.view().m_focus_index != 2) {
        input::on_key(m_app, input::Key{GDK_KEY_Tab, 0, GDK_KEY_Tab});
        paint();
    }
    EXPECT_TRUE(has_state(card, ATK_STATE_FOCUSED));
    ASSERT_FALSE(changes.empty());
    EXPECT_EQ(changes.back().name, "focused");
    EXPECT_TRUE(changes.back().value);

    // A child that has gone is defunct: its action does nothing any more.
    g_object_ref(card);
    m_app.view().m_selection = "";
    paint();
    EXPECT_TRUE(has_state(card, ATK_STATE_DEFUNCT));
    EXPECT_FALSE(atk_action_do_action(ATK_ACTION(card), 0));
    g_object_unref(card);
}

// Runs `body` as the session's worker and waits until it has ended, as the poll expects.
void run_worker(ScanSession& s, std::function<void()> body) {
    ScanSessionTestAccess::start_worker(s, body);
    while (s.worker_running())
        std::this_thread::yield();
}

TEST_F(accessible_test, one_announcement_when_a_scan_ends_or_a_deletion_frees_space) {
    ScanSession& s = m_app.session();
    // A scan that ends by itself tells what it found.
    ScanSessionTestAccess::set_scanning(s, true);
    run_worker(s, [] {});
    m_app.on_poll();
    EXPECT_EQ(m_app.announced_count(), 1u);
    EXPECT_EQ(m_app.last_announcement(), "Scan finished: 800.00 MB to reclaim");
    // One that was cancelled says nothing.
    ScanSessionTestAccess::set_scanning(s, true);
    s.cancel();
    run_worker(s, [] {});
    m_app.on_poll();
    EXPECT_EQ(m_app.announced_count(), 1u);
    ScanSessionTestAccess::clear_cancel(s);

    // A deletion that freed space says how much, once.
    const std::string pip = m_home.path() + "/.cache/pip";
    test_support::write_file(pip + "/http/a", std::string(4096, 'x'));
    {
        CatState c = category("pipCache", GroupKind::Python, "pip cache", {4096});
        std::vector<Item> items = c.items();
        items[0].path = pip + "/http";
        items[0].selected = true;
        c.set_items(std::move(items));
        ScanSessionTestAccess::set_categories(s, {std::move(c)});
    }
    // The shared disk under the fixture changes meanwhile; the announcement is of the prediction.
    ScanSessionTestAccess::set_reads_free_space(s, false);
    m_app.start_deletion();
    while (s.worker_running())
        std::this_thread::yield();
    m_app.on_poll();
    EXPECT_FALSE(std::filesystem::exists(pip + "/http"));
    EXPECT_EQ(m_app.announced_count(), 2u);
    EXPECT_EQ(m_app.last_announcement(), "4 KB freed");
    // One that freed nothing (all it was given is protected) or failed (the dialog speaks for
    // it) says nothing, though the last status line still reads as before.
    test_support::write_file(pip + "/file", "x");
    for (const std::string& path : {m_home.path(), pip + "/file/under"}) {
        {
            CatState c = category("pipCache", GroupKind::Python, "pip cache", {1});
            std::vector<Item> items = c.items();
            items[0].path = path;
            items[0].selected = true;
            c.set_items(std::move(items));
            ScanSessionTestAccess::set_categories(s, {std::move(c)});
        }
        m_app.start_deletion();
        while (s.worker_running())
            std::this_thread::yield();
        m_app.on_poll();
        EXPECT_EQ(m_app.announced_count(), 2u) << path << ": " << m_app.last_announcement();
        m_app.view().m_overlay = Overlay::None;
    }
}

// A card whose item frees much less than its size says so in its spoken name too, as its line on
// the screen does.
TEST_F(accessible_test, a_card_says_what_its_item_frees_when_it_is_much_less_than_its_size) {
    ScanSession& s = m_app.session();
    CatState c = category("pipCache", GroupKind::Python, "pip cache", {40960, 300});
    std::vector<Item> items = c.items();
    items[0].frees = 4096;
    items[1].frees = 300;
    c.set_items(std::move(items));
    ScanSessionTestAccess::set_categories(s, {std::move(c)});
    m_app.view().m_selection = "pipCache";
    paint();
    const std::string line =
        I18n::instance().trf("frees %s of %s: the rest is shared through hard links",
                             fmt::bytes(4096).c_str(), fmt::bytes(40960).c_str());
    EXPECT_TRUE(named("item0, " + fmt::bytes(40960) + ", " + line + ", Safe"));
    EXPECT_TRUE(named("item1, 300 B, Safe"));

    // Ticked, it promises in the footer and the confirmation what it frees, not its size.
    s.toggle_item("pipCache", 0);
    paint();
    EXPECT_TRUE(named("To be freed: " + fmt::bytes(4096)));
    actions::confirm_clean(m_app);
    EXPECT_EQ(m_app.view().m_dialog_message.rfind("1 item · " + fmt::bytes(4096) + "\n", 0), 0u)
        << m_app.view().m_dialog_message;
    m_app.view().m_overlay = Overlay::None;
}

}  // namespace

namespace {

// A screen reader finds "Stale ones" on a page of project items as a button, and its action
// ticks the items of the stale project only; the card's name tells the project's activity.
TEST_F(accessible_test, stale_ones_is_a_button_whose_action_ticks_the_stale_projects) {
    const int64_t now = static_cast<int64_t>(std::time(nullptr));
    const CatState node = render_support::stale_and_fresh_projects(now);
    ScanSessionTestAccess::set_categories(m_app.session(), {node});
    m_app.view().m_selection = "nodeModules";
    paint();
    AtkObject* button = named("Stale ones");
    ASSERT_TRUE(button);
    EXPECT_EQ(atk_object_get_role(button), ATK_ROLE_PUSH_BUTTON);
    EXPECT_TRUE(has_state(button, ATK_STATE_FOCUSABLE));
    const std::string old_card =
        "item0, 300 B, " +
        I18n::instance().trf("project active %s", fmt::relative(now - 400 * 86400, now).c_str()) +
        ", Safe";
    ASSERT_TRUE(named(old_card)) << old_card;
    EXPECT_TRUE(atk_action_do_action(ATK_ACTION(button), 0));
    run_idle();
    paint();
    EXPECT_TRUE(has_state(named(old_card), ATK_STATE_CHECKED));
    const std::vector<CatState> cats = m_app.session().categories();
    EXPECT_TRUE(cats[0].items()[0].selected);
    EXPECT_FALSE(cats[0].items()[1].selected);
}

}  // namespace
