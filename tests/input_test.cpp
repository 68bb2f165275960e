// Input on the model without a display: hit testing, every action with its index checks, the
// keys and their Latin fallback, scrolling, and the command field inside the settings overlay.

#include "input.h"
#include "session_access.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <mutex>

#include "actions.h"
#include "app.h"
#include "build_info.h"
#include "catalog.h"
#include "i18n.h"
#include "render_support.h"
#include "settings.h"
#include "test_support.h"
#include "text_field.h"

using test_support::TempDir;

namespace {

using render_support::category;

class input_test : public ::testing::Test {
  protected:
    void SetUp() override {
        setenv("XDG_CONFIG_HOME", m_config.path().c_str(), 1);
        I18n::instance().set_language("en");
        SettingsStore::instance().mutable_get() = Settings{};
        ScanSession& s = m_app.session();
        ScanSessionTestAccess::set_categories(
            s, {category("a", GroupKind::Ides, nullptr, {10, 20, 30}),
                category("b", GroupKind::Ides, nullptr, {5})});
    }
    void TearDown() override {
        SettingsStore::instance().mutable_get() = Settings{};
        I18n::instance().set_language("en");
    }
    // Pretends the last paint registered exactly these targets.
    void targets(std::vector<HitTarget> t) { m_app.view().m_targets = std::move(t); }
    void click(double x, double y, bool right = false) { input::on_click(m_app, x, y, right); }
    void key(guint keyval, guint state = 0) {
        input::on_key(m_app, input::Key{keyval, state, keyval});
    }
    bool selected(size_t cat, size_t item) {
        return m_app.session().categories()[cat].items()[item].selected;
    }

    TempDir m_config;
    App m_app;
};

TEST_F(input_test, the_last_target_wins_and_edges_belong_to_it) {
    ViewState& v = m_app.view();
    v.m_selection = "a";
    targets({{rect_of(0, 0, 1100, 720), Act::SelectOverview, 0},
             {rect_of(100, 100, 50, 20), Act::ToggleItem, 1}});
    click(150, 120);  // the far corner of the later target
    EXPECT_TRUE(selected(0, 1));
    click(150.5, 120);  // just outside it: the target beneath
    EXPECT_EQ(v.m_selection, "");
    // An overlay's backdrop registered after an item row takes the click.
    v.m_selection = "a";
    v.m_overlay = Overlay::Dialog;
    targets({{rect_of(100, 100, 50, 20), Act::ToggleItem, 0},
             {rect_of(0, 0, 1100, 720), Act::CloseOverlay, 0}});
    click(120, 110);
    EXPECT_EQ(v.m_overlay, Overlay::None);
    EXPECT_FALSE(selected(0, 0));
    // A click on nothing closes an open overlay, and does nothing otherwise.
    v.m_overlay = Overlay::About;
    targets({});
    click(5, 5);
    EXPECT_EQ(v.m_overlay, Overlay::None);
}

TEST_F(input_test, a_stale_index_from_an_older_paint_does_nothing) {
    ViewState& v = m_app.view();
    v.m_selection = "b";
    targets({{rect_of(0, 0, 10, 10), Act::ToggleItem, 2},
             {rect_of(20, 0, 10, 10), Act::SelectCategory, 7},
             {rect_of(40, 0, 10, 10), Act::TopConsumer, -1},
             {rect_of(60, 0, 10, 10), Act::OpenManualItem, 0},
             {rect_of(80, 0, 10, 10), Act::RevealCategory, 9}});
    for (double x : {5.0, 25.0, 45.0, 65.0, 85.0})
        click(x, 5);
    EXPECT_EQ(v.m_selection, "b");
    EXPECT_FALSE(selected(1, 0));
    EXPECT_EQ(v.m_overlay, Overlay::None);  // no reveal was tried, so no explanation either
    // Ticking on the overview or the remove-by-hand page does nothing either.
    for (const char* page : {"", kManualPage}) {
        v.m_selection = page;
        targets({{rect_of(0, 0, 10, 10), Act::ToggleItem, 0},
                 {rect_of(20, 0, 10, 10), Act::SelectAllSafe, 0}});
        click(5, 5);
        click(25, 5);
        EXPECT_FALSE(selected(0, 0));
    }
}

TEST_F(input_test, pages_ticks_and_the_legend) {
    ViewState& v = m_app.view();
    v.m_scroll = 300;
    targets({{rect_of(0, 0, 10, 10), Act::SelectCategory, 1},
             {rect_of(20, 0, 10, 10), Act::SelectAllSafe, 0},
             {rect_of(40, 0, 10, 10), Act::SelectNone, 0},
             {rect_of(60, 0, 10, 10), Act::SelectManual, 0},
             {rect_of(80, 0, 10, 10), Act::LegendEntry, 3},
             {rect_of(100, 0, 10, 10), Act::TopConsumer, 0}});
    click(5, 5);
    EXPECT_EQ(v.m_selection, "b");
    EXPECT_EQ(v.m_scroll, 0);
    click(25, 5);
    EXPECT_TRUE(selected(1, 0));
    click(45, 5);
    EXPECT_FALSE(selected(1, 0));
    click(65, 5);
    EXPECT_EQ(v.m_selection, kManualPage);
    click(85, 5);
    EXPECT_EQ(v.m_highlight_group, 3);
    click(85, 5);
    EXPECT_EQ(v.m_highlight_group, -1);
    click(105, 5);
    EXPECT_EQ(v.m_selection, "a");
}

TEST_F(input_test, a_secondary_click_reveals_and_never_ticks) {
    ViewState& v = m_app.view();
    v.m_selection = "a";
    targets({{rect_of(0, 0, 10, 10), Act::ToggleItem, 0}});
    click(5, 5, true);
    EXPECT_FALSE(selected(0, 0));
    // Without a file manager the explanation names the path.
    EXPECT_EQ(v.m_overlay, Overlay::Dialog);
    EXPECT_EQ(v.m_dialog_title, "Could not open the file manager");
    EXPECT_EQ(v.m_dialog_message, "No file manager answered. The folder is here:\n\n/nowhere/a/0");
    // Every other action acts on a secondary click as on a primary one.
    v.m_overlay = Overlay::None;
    targets({{rect_of(0, 0, 10, 10), Act::SelectOverview, 0}});
    click(5, 5, true);
    EXPECT_EQ(v.m_selection, "");
}

TEST_F(input_test, the_confirmation_counts_every_category_and_the_dialog_buttons_act) {
    {
        m_app.session().toggle_item(m_app.session().category_id(0), 0);
        m_app.session().toggle_item(m_app.session().category_id(0), 2);
        m_app.session().toggle_item(m_app.session().category_id(1), 0);
    }
    targets({{rect_of(0, 0, 10, 10), Act::Clean, 0}});
    click(5, 5);
    ViewState& v = m_app.view();
    ASSERT_EQ(v.m_overlay, Overlay::Dialog);
    EXPECT_EQ(v.m_dialog_title, "Delete permanently?");
    EXPECT_EQ(v.m_dialog_message.substr(0, v.m_dialog_message.find('\n')), "3 items · 45 B");
    ASSERT_EQ(v.m_dialog_buttons.size(), 2u);
    EXPECT_EQ(v.m_dialog_buttons[0].id, kDialogStartDeletion);
    EXPECT_TRUE(v.m_dialog_buttons[0].destructive);
    EXPECT_TRUE(v.m_dialog_buttons[1].cancel);
    // "Show the list" opens the remove-by-hand page.
    targets({{rect_of(0, 0, 10, 10), Act::DialogButton, kDialogShowManualList}});
    v.m_scroll = 40;
    click(5, 5);
    EXPECT_EQ(v.m_overlay, Overlay::None);
    EXPECT_EQ(v.m_selection, kManualPage);
    EXPECT_EQ(v.m_scroll, 0);
    // Nothing ticked: no dialog.
    {
        ScanSessionTestAccess::edit_model(m_app.session(),
                                          [&](std::vector<CatState>& cats, std::vector<Item>&) {
                                              for (CatState& c : cats)
                                                  c.select_none();
                                          });
    }
    targets({{rect_of(0, 0, 10, 10), Act::Clean, 0}});
    click(5, 5);
    EXPECT_EQ(v.m_overlay, Overlay::None);
}

TEST_F(input_test, theme_and_language_are_stored_and_saved) {
    targets({{rect_of(0, 0, 10, 10), Act::SettingsTheme, kSettingsThemeDark},
             {rect_of(20, 0, 10, 10), Act::SettingsTheme, kSettingsThemeAuto},
             {rect_of(40, 0, 10, 10), Act::SettingsLang, kSettingsLanguage + 3},
             {rect_of(60, 0, 10, 10), Act::SettingsLang, kSettingsLanguage + 22},
             {rect_of(80, 0, 10, 10), Act::SettingsLang, kSettingsLanguageAuto},
             {rect_of(100, 0, 10, 10), Act::SettingsLang, 150}});
    const std::string file = SettingsStore::instance().path();
    click(5, 5);
    EXPECT_EQ(SettingsStore::instance().get().theme, "dark");
    EXPECT_TRUE(m_app.dark());
    EXPECT_NE(test_support::read_file(file).find("\"theme\": \"dark\""), std::string::npos);
    click(25, 5);
    EXPECT_EQ(SettingsStore::instance().get().theme, "auto");
    click(45, 5);  // entry 3 of the language table: Deutsch
    EXPECT_EQ(SettingsStore::instance().get().language, "de");
    EXPECT_EQ(I18n::instance().effective_language(), "de");
    for (double x : {65.0, 105.0}) {  // beyond the list, and below it: the language stays
        std::filesystem::remove(file);
        click(x, 5);
        EXPECT_EQ(SettingsStore::instance().get().language, "de");
        EXPECT_TRUE(std::filesystem::exists(file));  // saved either way
    }
    click(85, 5);
    EXPECT_EQ(SettingsStore::instance().get().language, "auto");
}

TEST_F(input_test, scrolling_is_clamped_to_what_the_content_leaves) {
    ViewState& v = m_app.view();
    v.m_r_content = rect_of(268, 46, 832, 100);
    v.m_r_sidebar = rect_of(0, 46, 268, 100);
    v.m_width = 1100;
    v.m_content_height = 1000;
    v.m_sidebar_height = 130;
    key(GDK_KEY_Page_Down);
    EXPECT_EQ(v.m_scroll, 80);  // 100 - 60 = 40 is less than the floor of 80
    key(GDK_KEY_Down);
    EXPECT_EQ(v.m_scroll, 140);
    for (int i = 0; i < 30; ++i)
        key(GDK_KEY_Page_Down);
    EXPECT_EQ(v.m_scroll, 900);  // the end, and no further
    key(GDK_KEY_Up);
    EXPECT_EQ(v.m_scroll, 840);
    key(GDK_KEY_Home);
    EXPECT_EQ(v.m_scroll, 0);
    key(GDK_KEY_Page_Up);
    EXPECT_EQ(v.m_scroll, 0);
    // The wheel over the sidebar scrolls the sidebar, clamped to its own list.
    input::on_scroll(m_app, 100, 80, 60);
    EXPECT_EQ(v.m_sidebar_scroll, 30);
    EXPECT_EQ(v.m_scroll, 0);
    input::on_scroll(m_app, 600, 80, 60);
    EXPECT_EQ(v.m_scroll, 60);
    // Right to left the sidebar stands on the right: the same point now lies in the content.
    v.m_rtl = true;
    input::on_scroll(m_app, 100, 80, -60);
    EXPECT_EQ(v.m_scroll, 0);
    EXPECT_EQ(v.m_sidebar_scroll, 30);
    input::on_scroll(m_app, 1000, 80, -60);
    EXPECT_EQ(v.m_sidebar_scroll, 0);
    // A page shorter than its area does not scroll at all.
    v.m_content_height = 50;
    key(GDK_KEY_Page_Down);
    EXPECT_EQ(v.m_scroll, 0);
}

TEST_F(input_test, control_r_falls_back_to_the_latin_letter_of_its_key) {
    // A keymap of the test's own: the key of r carries Cyrillic ka in one group and r in another.
    const guint cyrillic_ka_key[] = {GDK_KEY_Cyrillic_ka, GDK_KEY_Cyrillic_KA, GDK_KEY_r,
                                     GDK_KEY_R};
    EXPECT_EQ(input::latin_keyval(GDK_KEY_Cyrillic_ka, cyrillic_ka_key, 4), GDK_KEY_r);
    const guint greek_rho_key[] = {GDK_KEY_Greek_rho, GDK_KEY_R, GDK_KEY_r};
    EXPECT_EQ(input::latin_keyval(GDK_KEY_Greek_rho, greek_rho_key, 3), GDK_KEY_r);
    const guint hebrew_only[] = {GDK_KEY_hebrew_resh};
    EXPECT_EQ(input::latin_keyval(GDK_KEY_hebrew_resh, hebrew_only, 1), GDK_KEY_hebrew_resh);
    EXPECT_EQ(input::latin_keyval(GDK_KEY_v, cyrillic_ka_key, 4), GDK_KEY_v);  // already Latin
    EXPECT_EQ(input::latin_keyval(GDK_KEY_F5, nullptr, 0), GDK_KEY_F5);
}

TEST_F(input_test, the_field_takes_keys_only_while_editing_in_the_settings_card) {
    ViewState& v = m_app.view();
    v.m_overlay = Overlay::Settings;
    v.m_fm_text = "nemo";
    actions::fm_begin_edit(m_app);
    EXPECT_EQ(v.m_fm_caret, 4u);
    // Control+R types an r into the field instead of rescanning.
    input::on_key(m_app, input::Key{GDK_KEY_r, GDK_CONTROL_MASK, GDK_KEY_r});
    EXPECT_EQ(v.m_fm_text, "nemor");
    EXPECT_FALSE(m_app.session().scanning());
    key(GDK_KEY_BackSpace);
    key(' ');
    key(GDK_KEY_quotedbl);  // refused
    key(GDK_KEY_percent);
    key(GDK_KEY_s);
    key(GDK_KEY_adiaeresis);
    key(GDK_KEY_BackSpace);  // the two bytes of ä
    EXPECT_EQ(v.m_fm_text, "nemo %s");
    key(GDK_KEY_Home);
    EXPECT_EQ(v.m_fm_caret, 0u);
    EXPECT_EQ(v.m_scroll, 0);  // Home went to the field, not to the page
    key(GDK_KEY_Right);
    key(GDK_KEY_Delete);
    EXPECT_EQ(v.m_fm_text, "nmo %s");
    // Return ends editing, stores the cleaned command and saves it.
    v.m_fm_text = "  nemo %s\t";
    key(GDK_KEY_Return);
    EXPECT_FALSE(v.m_fm_editing);
    EXPECT_EQ(v.m_fm_text, "nemo %s");
    EXPECT_EQ(SettingsStore::instance().get().file_manager_command, "nemo %s");
    EXPECT_EQ(v.m_overlay, Overlay::Settings);  // the card stays open
    // Not editing: keys go to the window again.
    key('x');
    EXPECT_EQ(v.m_fm_text, "nemo %s");
    // A click on the field while editing keeps editing and puts the caret at the end.
    targets({{rect_of(0, 0, 100, 30), Act::EditFileManager, 0},
             {rect_of(0, 40, 30, 30), Act::ClearFileManager, 0}});
    click(5, 5);
    EXPECT_TRUE(v.m_fm_editing);
    v.m_fm_caret = 2;
    click(5, 5);
    EXPECT_TRUE(v.m_fm_editing);
    EXPECT_EQ(v.m_fm_caret, v.m_fm_text.size());
    // The clear button empties the field and the stored command.
    click(5, 50);
    EXPECT_FALSE(v.m_fm_editing);
    EXPECT_EQ(v.m_fm_text, "");
    EXPECT_EQ(SettingsStore::instance().get().file_manager_command, "");
}

TEST_F(input_test, escape_commits_the_field_and_closes_the_overlay) {
    ViewState& v = m_app.view();
    v.m_overlay = Overlay::Settings;
    v.m_fm_text = "dolphin \"--select\"";
    actions::fm_begin_edit(m_app);
    key(GDK_KEY_Escape);  // the field uses the first Escape to commit
    EXPECT_FALSE(v.m_fm_editing);
    EXPECT_EQ(v.m_fm_text, "");  // a command holding a quote is refused and emptied
    EXPECT_EQ(v.m_overlay, Overlay::Settings);
    key(GDK_KEY_Escape);
    EXPECT_EQ(v.m_overlay, Overlay::None);
    key(GDK_KEY_Escape);  // no overlay: nothing
    EXPECT_EQ(v.m_overlay, Overlay::None);
    // Opening the settings reloads the field from the stored command.
    SettingsStore::instance().mutable_get().file_manager_command = "nautilus";
    targets({{rect_of(0, 0, 10, 10), Act::AppMenu, 0}});
    click(5, 5);
    EXPECT_EQ(v.m_overlay, Overlay::Settings);
    EXPECT_EQ(v.m_fm_text, "nautilus");
    EXPECT_EQ(v.m_fm_caret, 8u);
    click(5, 5);  // the same button closes it
    EXPECT_EQ(v.m_overlay, Overlay::None);
}

TEST_F(input_test, rescan_waits_for_no_worker_and_f5_does_nothing_while_deleting) {
    ScanSession& s = m_app.session();
    ScanSessionTestAccess::set_cleaning(s, true);
    key(GDK_KEY_F5);
    input::on_key(m_app, input::Key{GDK_KEY_r, GDK_CONTROL_MASK, GDK_KEY_r});
    EXPECT_FALSE(s.scanning());
    targets({{rect_of(0, 0, 10, 10), Act::Rescan, 0}});
    click(5, 5);
    EXPECT_FALSE(s.scanning());
    {
        const std::vector<CatState> cats = s.categories();
        EXPECT_EQ(cats.size(), 2u);  // untouched: no scan rebuilt the list
    }
}

// The wheel moves what lies under the pointer: over the toolbar or the footer, nothing, not even
// the page that reaches under them.
TEST_F(input_test, the_wheel_over_the_toolbar_or_the_footer_scrolls_nothing) {
    ViewState& v = m_app.view();
    v.m_r_toolbar = rect_of(0, 0, 1100, 46);
    v.m_r_content = rect_of(268, 46, 832, 600);
    v.m_r_sidebar = rect_of(0, 46, 268, 600);
    v.m_r_footer = rect_of(0, 646, 1100, 74);
    v.m_width = 1100;
    v.m_content_height = 2000;
    v.m_sidebar_height = 2000;
    for (const bool rtl : {false, true}) {
        v.m_rtl = rtl;
        for (const double x : {100.0, 600.0, 1000.0}) {
            for (const double y : {20.0, 680.0}) {
                input::on_scroll(m_app, x, y, 60);
                EXPECT_EQ(v.m_scroll, 0) << x << "," << y << (rtl ? " rtl" : "");
                EXPECT_EQ(v.m_sidebar_scroll, 0) << x << "," << y << (rtl ? " rtl" : "");
            }
        }
    }
}

// While a deletion runs its items are still ticked: neither the button nor the Delete key asks
// to delete them again. While a scan runs, a confirmed deletion waits for it; until it starts,
// the ticks it counted hold, and nothing may rebuild the list under it.
TEST_F(input_test, a_deletion_running_or_waiting_is_never_offered_again_nor_dropped) {
    ScanSession& s = m_app.session();
    ViewState& v = m_app.view();
    s.toggle_item(s.category_id(0), 0);
    const auto asks = [&](bool by_key) {
        v.m_overlay = Overlay::None;
        if (by_key) {
            key(GDK_KEY_Delete);
        } else {
            targets({{rect_of(0, 0, 10, 10), Act::Clean, 0}});
            click(5, 5);
        }
        return v.m_overlay == Overlay::Dialog;
    };
    ScanSessionTestAccess::set_cleaning(s, true);
    EXPECT_FALSE(asks(false));
    EXPECT_FALSE(asks(true));
    ScanSessionTestAccess::set_cleaning(s, false);

    // A scan runs (as far as the interface knows; no worker is there to end it).
    ScanSessionTestAccess::set_scanning(s, true);
    ASSERT_TRUE(asks(true));
    targets({{rect_of(0, 0, 10, 10), Act::DialogButton, kDialogStartDeletion}});
    click(5, 5);
    EXPECT_EQ(v.m_overlay, Overlay::None);
    EXPECT_TRUE(s.clean_queued());
    EXPECT_FALSE(s.cleaning());
    EXPECT_FALSE(asks(false));
    EXPECT_FALSE(asks(true));
    // The ticks the confirmation counted stay as they were.
    v.m_selection = "a";
    targets({{rect_of(0, 0, 10, 10), Act::ToggleItem, 1},
             {rect_of(20, 0, 10, 10), Act::SelectNone, 0},
             {rect_of(40, 0, 10, 10), Act::SelectAllSafe, 0}});
    click(5, 5);
    click(25, 5);
    click(45, 5);
    key(GDK_KEY_a, GDK_CONTROL_MASK);
    EXPECT_TRUE(selected(0, 0));
    EXPECT_FALSE(selected(0, 1));
    EXPECT_FALSE(selected(0, 2));
    // F5 and Control+R would rebuild the list, and its ticks, under the waiting deletion.
    ScanSessionTestAccess::set_scanning(s, false);
    key(GDK_KEY_F5);
    input::on_key(m_app, input::Key{GDK_KEY_r, GDK_CONTROL_MASK, GDK_KEY_r});
    targets({{rect_of(0, 0, 10, 10), Act::Rescan, 0}});
    click(5, 5);
    EXPECT_FALSE(s.scanning());
    EXPECT_TRUE(selected(0, 0));
    ScanSessionTestAccess::set_clean_queued(s, false);
}

// A command of the user's that cannot run is named, with what is wrong with it, instead of a
// file manager that was never asked.
TEST_F(input_test, a_broken_file_manager_command_is_named_with_its_fault) {
    struct Case {
        const char* command;
        const char* problem;  // the dialog's first line
    };
    const Case cases[] = {
        {"nemo 'unbalanced %s",
         "The file-manager command “nemo 'unbalanced %s” has a quote that is never closed."},
        {"no-such-file-manager-here --select",
         "The program “no-such-file-manager-here” of the file-manager command was not found."},
    };
    ViewState& v = m_app.view();
    v.m_selection = "a";
    for (const Case& c : cases) {
        SCOPED_TRACE(c.command);
        SettingsStore::instance().mutable_get().file_manager_command = c.command;
        v.m_overlay = Overlay::None;
        targets({{rect_of(0, 0, 10, 10), Act::ToggleItem, 0}});
        click(5, 5, true);
        ASSERT_EQ(v.m_overlay, Overlay::Dialog);
        EXPECT_EQ(v.m_dialog_title, "Could not open the file manager");
        EXPECT_EQ(v.m_dialog_message,
                  std::string(c.problem) + "\nThe folder is here:\n\n/nowhere/a/0");

        // The settings card's Test button names the same fault.
        v.m_overlay = Overlay::Settings;
        targets({{rect_of(0, 0, 10, 10), Act::TestFileManager, 0}});
        click(5, 5);
        ASSERT_EQ(v.m_overlay, Overlay::Dialog);
        EXPECT_EQ(v.m_dialog_title, "File manager");
        EXPECT_EQ(v.m_dialog_message, c.problem);
        targets({{rect_of(0, 0, 10, 10), Act::ToggleItem, 0}});
    }
    // Without a command of the user's, the file manager is what did not answer.
    SettingsStore::instance().mutable_get().file_manager_command.clear();
    v.m_overlay = Overlay::None;
    click(5, 5, true);
    EXPECT_EQ(v.m_dialog_message, "No file manager answered. The folder is here:\n\n/nowhere/a/0");
}

// With nothing on the desktop to open links (here: no display at all), the website link says
// so and offers the address to copy.
TEST_F(input_test, a_link_nothing_opens_is_explained_with_the_address_to_copy) {
    ViewState& v = m_app.view();
    v.m_overlay = Overlay::About;
    targets({{rect_of(0, 0, 10, 10), Act::LinkWebsite, 0}});
    click(5, 5);
    ASSERT_EQ(v.m_overlay, Overlay::Dialog);
    EXPECT_EQ(v.m_dialog_title, "Could not open the link");
    EXPECT_EQ(v.m_dialog_message,
              std::string("No application on this desktop opens web links. The address is:\n\n") +
                  build_info::kWebsite);
    ASSERT_EQ(v.m_dialog_buttons.size(), 2u);
    EXPECT_EQ(v.m_dialog_buttons[0].id, kDialogCopyAddress);
    EXPECT_EQ(v.m_dialog_buttons[0].label, "Copy address");
    EXPECT_TRUE(v.m_dialog_buttons[1].cancel);
    // Copying closes the dialog (the clipboard itself is the desktop test's).
    targets({{rect_of(0, 0, 10, 10), Act::DialogButton, kDialogCopyAddress}});
    click(5, 5);
    EXPECT_EQ(v.m_overlay, Overlay::None);
}

}  // namespace
