// The window by keyboard alone, on frames painted offscreen by the App itself: the reading order
// in both directions, Tab that never traps the focus and never leaves an open overlay, Enter,
// Space and the Menu key doing what clicks do, the arrows in lists with scrolling into view,
// where the focus goes when its element is gone, the ring, and the shortcuts.

#include <gtest/gtest.h>

#include <cstdlib>
#include <ctime>
#include <mutex>

#include "app.h"
#include "focus.h"
#include "i18n.h"
#include "input.h"
#include "metrics.h"
#include "render_support.h"
#include "session_access.h"
#include "settings.h"
#include "test_support.h"

using render_support::near;
using render_support::rgb_of;
using test_support::TempDir;

namespace {

using render_support::category;

constexpr int kW = 1100;
constexpr int kH = 720;

// One element of the reading order: what it does and where it is, unmirrored.
struct Stop {
    Act act;
    int32_t index;
};

bool operator==(const Stop& a, const Stop& b) {
    return a.act == b.act && a.index == b.index;
}

std::ostream& operator<<(std::ostream& os, const Stop& s) {
    return os << "(" << static_cast<int>(s.act) << ", " << s.index << ")";
}

class keyboard_test : public ::testing::Test {
  protected:
    void SetUp() override {
        setenv("XDG_CONFIG_HOME", m_config.path().c_str(), 1);
        I18n::instance().set_language("en");
        SettingsStore::instance().mutable_get() = Settings{};
        m_app.use_pango_context(render_support::offscreen_pango());
        ScanSession& s = m_app.session();
        // Sidebar: Java (gradle, 800 MB) above Python (pip, 3 items).
        ScanSessionTestAccess::set_categories(
            s, {category("pipCache", GroupKind::Python, "pip cache", {300, 200, 100}),
                category("gradleCaches", GroupKind::Java, "Gradle caches", {800000000})});
    }
    void TearDown() override {
        SettingsStore::instance().mutable_get() = Settings{};
        I18n::instance().set_language("en");
    }

    // Paints a frame as the window does and keeps its pixels.
    void paint() {
        m_surface.reset(cairo_image_surface_create(CAIRO_FORMAT_ARGB32, kW, kH));
        CairoPtr cr(cairo_create(m_surface.get()));
        m_app.paint(cr.get(), kW, kH);
        cairo_surface_flush(m_surface.get());
    }
    uint32_t at(int x, int y) const {
        const unsigned char* data = cairo_image_surface_get_data(m_surface.get());
        const int stride = cairo_image_surface_get_stride(m_surface.get());
        return *reinterpret_cast<const uint32_t*>(data + y * stride + x * 4) & 0xFFFFFF;
    }
    std::string bytes() const {
        const unsigned char* data = cairo_image_surface_get_data(m_surface.get());
        return std::string(
            reinterpret_cast<const char*>(data),
            static_cast<size_t>(cairo_image_surface_get_stride(m_surface.get())) * kH);
    }
    // One key press, then the paint the window would make after it.
    void key(guint keyval, guint state = 0, guint latin = 0) {
        input::on_key(m_app, input::Key{keyval, state, latin ? latin : keyval});
        paint();
    }
    void tab(int n = 1) {
        for (int i = 0; i < n; ++i)
            key(GDK_KEY_Tab);
    }
    void shift_tab() { key(GDK_KEY_ISO_Left_Tab, GDK_SHIFT_MASK); }
    Stop focus() const { return {m_app.view().m_focus_act, m_app.view().m_focus_index}; }
    const Element* focused() const {
        const int i = focus::focused_element(m_app.view());
        return i < 0 ? nullptr : &m_app.view().m_elements[static_cast<size_t>(i)];
    }
    // The focusable elements of the last paint in reading order.
    std::vector<Stop> order() const {
        std::vector<Stop> out;
        for (const Element& e : m_app.view().m_elements) {
            if (e.act != Act::None && e.enabled) out.push_back({e.act, e.index});
        }
        return out;
    }
    // Tabs from the focus shown on the first element until it comes back; the stops visited.
    std::vector<Stop> tab_round() {
        std::vector<Stop> seen = {focus()};
        for (int i = 0; i < 200; ++i) {
            tab();
            if (focus() == seen.front()) return seen;
            seen.push_back(focus());
        }
        ADD_FAILURE() << "Tab never came back to where it started";
        return seen;
    }
    void show_category(const char* id) {
        m_app.view().m_selection = id;
        paint();
    }
    bool selected(size_t cat, size_t item) {
        return m_app.session().categories()[cat].items()[item].selected;
    }

    TempDir m_config;
    App m_app;
    CairoSurfacePtr m_surface;
};

TEST_F(keyboard_test, the_reading_order_in_both_directions) {
    {
        // So that the footer's button is there.
        m_app.session().toggle_item(m_app.session().category_id(0), 1);
    }
    const std::vector<Stop> want = {
        {Act::Rescan, 0},         {Act::AppMenu, 0},        {Act::About, 0},
        {Act::SelectOverview, 0}, {Act::SelectCategory, 1}, {Act::SelectCategory, 0},
        {Act::SelectAllSafe, 0},  {Act::SelectNone, 0},     {Act::RevealCategory, 0},
        {Act::ToggleItem, 0},     {Act::ToggleKeep, 0},     {Act::ToggleItem, 1},
        {Act::ToggleKeep, 1},     {Act::ToggleItem, 2},     {Act::ToggleKeep, 2},
        {Act::Clean, 0},
    };
    show_category("pipCache");
    EXPECT_EQ(order(), want);
    const std::vector<Element> ltr = m_app.view().m_elements;

    // Right to left reads the same elements in the same order, from the other side: rows and
    // cards, whose size no label decides, are the mirror images of their left-to-right ones,
    // and the toolbar's buttons, Arabic labels and all, still read from the start edge (the
    // right) onwards.
    I18n::instance().set_language("ar");
    paint();
    EXPECT_EQ(order(), want);
    const std::vector<Element>& rtl = m_app.view().m_elements;
    ASSERT_EQ(rtl.size(), ltr.size());
    for (size_t i = 0; i < rtl.size(); ++i) {
        EXPECT_EQ(rtl[i].act, ltr[i].act) << i;
        EXPECT_EQ(rtl[i].rect.y, ltr[i].rect.y) << i;
        if (rtl[i].role == Role::ListItem || rtl[i].role == Role::CheckBox) {
            EXPECT_NEAR(rtl[i].rect.x, kW - ltr[i].rect.x - ltr[i].rect.w, 1e-3) << i;
        }
    }
    EXPECT_GT(rtl[0].rect.x, rtl[1].rect.x);  // Rescan right of Settings
    EXPECT_GT(rtl[1].rect.x, rtl[2].rect.x);  // Settings right of About
    // The texts that are only read sit in the order too: the page's header before its
    // buttons, the footer's amount before its button.
    const auto position = [&](Role role, Part part) {
        for (size_t i = 0; i < rtl.size(); ++i) {
            if (rtl[i].role == role && rtl[i].part == part && rtl[i].act == Act::None) return i;
        }
        return rtl.size();
    };
    const auto position_of = [&](Act act) {
        for (size_t i = 0; i < rtl.size(); ++i) {
            if (rtl[i].act == act) return i;
        }
        return rtl.size();
    };
    EXPECT_LT(position(Role::Label, Part::PageButtons), position_of(Act::SelectAllSafe));
    EXPECT_LT(position(Role::Label, Part::Footer), position_of(Act::Clean));
}

TEST_F(keyboard_test, tab_never_traps_and_never_leaves_an_open_overlay) {
    show_category("pipCache");
    // The first Tab shows the focus on the first element; from there Tab visits every element
    // once and wraps; Shift+Tab walks the same round backwards.
    tab();
    EXPECT_TRUE(m_app.view().m_focus_visible);
    EXPECT_EQ(focus(), (Stop{Act::Rescan, 0}));
    const std::vector<Stop> round = tab_round();
    EXPECT_EQ(round, order());
    shift_tab();
    EXPECT_EQ(focus(), round.back());
    shift_tab();
    EXPECT_EQ(focus(), round[round.size() - 2]);

    // Delete with something ticked opens the confirmation: the focus goes to its Cancel, and
    // no number of Tabs reaches anything behind the dialog.
    while (focus() != Stop{Act::ToggleItem, 0})
        tab();
    key(GDK_KEY_space);
    ASSERT_TRUE(selected(0, 0));
    const Stop before = focus();
    key(GDK_KEY_Delete);
    ASSERT_EQ(m_app.view().m_overlay, Overlay::Dialog);
    EXPECT_EQ(focus(), (Stop{Act::DialogButton, kDialogDismiss}));
    for (int i = 0; i < 5; ++i) {
        tab();
        EXPECT_EQ(focus().act, Act::DialogButton);
        ASSERT_TRUE(focused());
        EXPECT_EQ(focused()->part, Part::Overlay);
    }
    // Escape closes it, and the focus is back where it was.
    key(GDK_KEY_Escape);
    EXPECT_EQ(focus(), before);

    // Every overlay keeps the focus to itself; the settings card starts on its first choice.
    for (const guint k : {GDK_KEY_F1, GDK_KEY_comma}) {
        key(k, k == GDK_KEY_comma ? GDK_CONTROL_MASK : 0);
        ASSERT_NE(m_app.view().m_overlay, Overlay::None);
        for (int i = 0; i < 40; ++i) {
            tab();
            ASSERT_TRUE(focused());
            EXPECT_EQ(focused()->part, Part::Overlay) << i;
        }
        key(GDK_KEY_Escape);
        EXPECT_EQ(focus(), before);
    }
}

TEST_F(keyboard_test, enter_space_and_menu_do_what_clicks_do) {
    paint();
    // Before the first Tab the focus is not shown, and Enter does nothing.
    key(GDK_KEY_Return);
    EXPECT_EQ(m_app.view().m_selection, "");
    tab(6);  // the pip cache row
    EXPECT_EQ(focus(), (Stop{Act::SelectCategory, 0}));
    key(GDK_KEY_Return);
    EXPECT_EQ(m_app.view().m_selection, "pipCache");
    // The row keeps the focus on the page it opened; Tab goes on to the page's buttons.
    EXPECT_EQ(focus(), (Stop{Act::SelectCategory, 0}));
    tab();
    EXPECT_EQ(focus(), (Stop{Act::SelectAllSafe, 0}));
    tab(3);
    EXPECT_EQ(focus(), (Stop{Act::ToggleItem, 0}));
    key(GDK_KEY_space);
    EXPECT_TRUE(selected(0, 0));
    key(GDK_KEY_KP_Enter);
    EXPECT_FALSE(selected(0, 0));
    // The Menu key and Shift+F10 reveal the item, as a secondary click does, and never tick it.
    key(GDK_KEY_Menu);
    EXPECT_FALSE(selected(0, 0));
    ASSERT_EQ(m_app.view().m_overlay, Overlay::Dialog);
    EXPECT_EQ(m_app.view().m_dialog_message,
              "No file manager answered. The folder is here:\n\n/nowhere/pipCache/0");
    key(GDK_KEY_Return);  // on the dialog's Close
    EXPECT_EQ(m_app.view().m_overlay, Overlay::None);
    EXPECT_EQ(focus(), (Stop{Act::ToggleItem, 0}));
    key(GDK_KEY_F10, GDK_SHIFT_MASK);
    EXPECT_EQ(m_app.view().m_overlay, Overlay::Dialog);
    key(GDK_KEY_Escape);
    key(GDK_KEY_F10);  // without Shift it is no shortcut
    EXPECT_EQ(m_app.view().m_overlay, Overlay::None);
}

TEST_F(keyboard_test, keys_act_on_the_frame_about_to_show) {
    // Keys typed faster than the window repaints: each acts on what the last one changed, not
    // on the frame painted before it.
    paint();
    const auto press = [&](guint k, guint state = 0) {
        input::on_key(m_app, input::Key{k, state, k});
    };
    for (int i = 0; i < 6; ++i)
        press(GDK_KEY_Tab);
    EXPECT_EQ(focus(), (Stop{Act::SelectCategory, 0}));
    press(GDK_KEY_Return);
    press(GDK_KEY_Tab);
    EXPECT_EQ(focus(), (Stop{Act::SelectAllSafe, 0}));
    press(GDK_KEY_a, GDK_CONTROL_MASK);
    press(GDK_KEY_Delete);
    press(GDK_KEY_Tab);
    EXPECT_EQ(focus().act, Act::DialogButton);
    EXPECT_EQ(focus().index, kDialogStartDeletion);
}

TEST_F(keyboard_test, the_ring_shows_only_after_the_first_tab) {
    paint();
    const std::string plain = bytes();
    // A pointer user's click moves the focus but draws nothing.
    const std::vector<HitTarget>& t = m_app.view().m_targets;
    const auto about =
        std::find_if(t.begin(), t.end(), [](const HitTarget& h) { return h.act == Act::About; });
    ASSERT_NE(about, t.end());
    const RectF r = about->rect;
    input::on_click(m_app, r.x + 5, r.y + 5, false);
    m_app.view().m_overlay = Overlay::None;
    paint();
    EXPECT_EQ(focus(), (Stop{Act::About, 0}));
    EXPECT_EQ(bytes(), plain);
    // The first Tab shows it there, in the accent colour just outside the button.
    tab();
    EXPECT_EQ(focus(), (Stop{Act::About, 0}));
    const uint32_t accent = rgb_of(m_app.palette().accent);
    const int mid_x = static_cast<int>(r.x + r.w / 2);
    const int mid_y = static_cast<int>(r.y + r.h / 2);
    EXPECT_TRUE(near(at(mid_x, static_cast<int>(r.y) - 3), accent, 40))
        << std::hex << at(mid_x, static_cast<int>(r.y) - 3);
    EXPECT_TRUE(near(at(static_cast<int>(r.x + r.w) + 3, mid_y), accent, 40))
        << std::hex << at(static_cast<int>(r.x + r.w) + 3, mid_y);
    EXPECT_NE(bytes(), plain);
}

TEST_F(keyboard_test, arrows_move_within_lists_and_scroll_into_view) {
    ScanSession& s = m_app.session();
    for (int i = 0; i < 30; ++i) {
        const std::string id = "log" + std::to_string(i);
        ScanSessionTestAccess::add_category(
            s, category(id.c_str(), GroupKind::Logs, "A log", {1000 - i}));
    }
    std::vector<int64_t> sizes(20, 5000);
    ScanSessionTestAccess::add_category(s, category("many", GroupKind::Logs, "Many", sizes));
    paint();
    tab(4);
    EXPECT_EQ(focus(), (Stop{Act::SelectOverview, 0}));
    // Down walks the sidebar beyond what shows; each row scrolls into the sidebar.
    for (int i = 0; i < 20; ++i)
        key(GDK_KEY_Down);
    const Element* row = focused();
    ASSERT_TRUE(row);
    EXPECT_EQ(row->act, Act::SelectCategory);
    EXPECT_TRUE(row->shown);
    EXPECT_GT(m_app.view().m_sidebar_scroll, 0);
    EXPECT_GE(row->rect.y, m_app.view().m_r_sidebar.y);
    EXPECT_LE(row->rect.y + row->rect.h, m_app.view().m_r_sidebar.y + m_app.view().m_r_sidebar.h);
    // Left and right do nothing in a column; Up comes back.
    const Stop here = focus();
    key(GDK_KEY_Right);
    EXPECT_EQ(focus(), here);
    for (int i = 0; i < 20; ++i)
        key(GDK_KEY_Up);
    EXPECT_EQ(focus(), (Stop{Act::SelectOverview, 0}));
    // Just far enough back that the row shows whole: its top at the sidebar's.
    EXPECT_EQ(m_app.view().m_sidebar_scroll, 8);
    key(GDK_KEY_Up);  // the list's first: it stays, and nothing scrolls
    EXPECT_EQ(focus(), (Stop{Act::SelectOverview, 0}));

    // Cards: Shift+Tab from the footer enters the list at its last card, scrolled far below.
    m_app.view().m_selection = "many";
    m_app.view().m_focus_visible = false;
    paint();
    {
        ScanSessionTestAccess::edit_model(s, [&](std::vector<CatState>& cats, std::vector<Item>&) {
            model::find(cats, "many")->toggle(0);
        });
    }
    paint();
    m_app.view().m_focus_act = Act::Clean;
    m_app.view().m_focus_index = 0;
    m_app.view().m_focus_part = Part::Footer;
    key(GDK_KEY_Tab);  // shows the focus on Clean
    shift_tab();
    EXPECT_EQ(focus(), (Stop{Act::ToggleItem, 19}));
    const Element* card = focused();
    ASSERT_TRUE(card);
    EXPECT_TRUE(card->shown);
    EXPECT_LE(card->rect.y + card->rect.h,
              m_app.view().m_r_content.y + m_app.view().m_r_content.h + 1e-3);
    EXPECT_GT(m_app.view().m_scroll, 1000);
    // Up walks back, and the cards come out from under the header in turn.
    for (int i = 0; i < 19; ++i)
        key(GDK_KEY_Up);
    EXPECT_EQ(focus(), (Stop{Act::ToggleItem, 0}));
    EXPECT_EQ(m_app.view().m_scroll, 0);
    key(GDK_KEY_space);
    EXPECT_FALSE(selected(s.categories().size() - 1, 0));

    // The language grid: Right is the next language, Down the one a row further on; right to
    // left, Right is the previous one.
    key(GDK_KEY_comma, GDK_CONTROL_MASK);
    while (focus().act != Act::SettingsLang)
        tab();
    EXPECT_EQ(focus(), (Stop{Act::SettingsLang, kSettingsLanguageAuto}));
    key(GDK_KEY_Right);
    EXPECT_EQ(focus(), (Stop{Act::SettingsLang, kSettingsLanguage}));
    key(GDK_KEY_Down);
    EXPECT_EQ(focus(), (Stop{Act::SettingsLang, kSettingsLanguage + metrics::kLanguageColumns}));
    I18n::instance().set_language("he");
    paint();
    key(GDK_KEY_Right);
    EXPECT_EQ(focus(),
              (Stop{Act::SettingsLang, kSettingsLanguage + metrics::kLanguageColumns - 1}));
    key(GDK_KEY_Left);
    EXPECT_EQ(focus(), (Stop{Act::SettingsLang, kSettingsLanguage + metrics::kLanguageColumns}));
}

// The wheel may carry the focused card out of sight, under the header or the footer, or far
// away; Space, Enter and the Menu key then bring it back into view rather than act on what the
// user cannot see. Once it shows, they act as before.
TEST_F(keyboard_test, a_key_on_a_focused_card_out_of_sight_only_brings_it_back) {
    ScanSession& s = m_app.session();
    std::vector<int64_t> sizes(20, 5000);
    ScanSessionTestAccess::add_category(s, category("many", GroupKind::Logs, "Many", sizes));
    const size_t many = s.categories().size() - 1;
    show_category("many");
    key(GDK_KEY_Tab);  // shows the focus
    // Card i spans 138 + 104 i - scroll to 96 below; the list shows from 138 to 646.
    struct Case {
        const char* where;
        int32_t card;
        double scroll;
    };
    const Case cases[] = {
        {"under the header, painted but clipped away", 1, 200},  // 42 to 138
        {"just above the list, not painted", 1, 350},            // -108 to -12
        {"under the footer, not painted", 5, 0},                 // 658 to 754
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.where);
        for (const guint k : {GDK_KEY_space, GDK_KEY_Return, GDK_KEY_Menu}) {
            m_app.view().m_focus_act = Act::ToggleItem;
            m_app.view().m_focus_index = c.card;
            m_app.view().m_focus_part = Part::Cards;
            input::on_scroll(m_app, 600, 300, c.scroll - m_app.view().m_scroll);
            paint();
            ASSERT_EQ(m_app.view().m_scroll, c.scroll);
            ASSERT_EQ(focus(), (Stop{Act::ToggleItem, c.card}));
            key(k);
            EXPECT_FALSE(selected(many, static_cast<size_t>(c.card))) << k;
            EXPECT_EQ(m_app.view().m_overlay, Overlay::None) << k;
            const Element* card = focused();
            ASSERT_TRUE(card);
            EXPECT_TRUE(card->shown);
            EXPECT_GE(card->rect.y, 138 - 1e-3) << k;
            EXPECT_LE(card->rect.y + card->rect.h, 646 + 1e-3) << k;
            // In view, Space ticks it, and ticks it off again.
            key(GDK_KEY_space);
            EXPECT_TRUE(selected(many, static_cast<size_t>(c.card))) << k;
            key(GDK_KEY_space);
        }
    }
}

TEST_F(keyboard_test, a_focus_whose_element_is_gone_goes_to_the_nearest) {
    ScanSession& s = m_app.session();
    show_category("pipCache");
    // Rescan turns into Cancel when a scan starts: the focus keeps its place in the toolbar.
    tab();
    EXPECT_EQ(focus(), (Stop{Act::Rescan, 0}));
    ScanSessionTestAccess::set_scanning(s, true);
    paint();
    EXPECT_EQ(focus(), (Stop{Act::CancelScan, 0}));
    ScanSessionTestAccess::set_scanning(s, false);
    paint();
    EXPECT_EQ(focus(), (Stop{Act::Rescan, 0}));

    // The third card's item goes: the card before it takes the focus.
    while (focus() != Stop{Act::ToggleItem, 2})
        tab();
    ScanSessionTestAccess::edit_model(s, [&](std::vector<CatState>& cats, std::vector<Item>&) {
        model::apply_deletion(cats, {"/nowhere/pipCache/2"});
    });
    paint();
    EXPECT_EQ(focus(), (Stop{Act::ToggleItem, 1}));
    // The footer's button goes with the last tick: the last card's keep pin before it takes the
    // focus.
    key(GDK_KEY_space);
    tab();
    EXPECT_EQ(focus(), (Stop{Act::ToggleKeep, 1}));
    tab();
    EXPECT_EQ(focus(), (Stop{Act::Clean, 0}));
    key(GDK_KEY_a, GDK_CONTROL_MASK | GDK_SHIFT_MASK, GDK_KEY_A);
    EXPECT_FALSE(selected(0, 1));
    paint();
    EXPECT_EQ(focus(), (Stop{Act::ToggleKeep, 1}));
    // A page left without cards: the page's last button.
    ScanSessionTestAccess::edit_model(s, [&](std::vector<CatState>& cats, std::vector<Item>&) {
        model::apply_deletion(cats, {"/nowhere/pipCache/0", "/nowhere/pipCache/1"});
    });
    paint();
    EXPECT_EQ(focus(), (Stop{Act::RevealCategory, 0}));
}

TEST_F(keyboard_test, shortcuts_with_their_latin_fallback) {
    ScanSession& s = m_app.session();
    show_category("pipCache");
    // Control+A ticks the safe ones, Control+Shift+A none; the Cyrillic key of a does the same.
    key(GDK_KEY_a, GDK_CONTROL_MASK);
    EXPECT_TRUE(selected(0, 0) && selected(0, 1) && selected(0, 2));
    key(GDK_KEY_Cyrillic_EF, GDK_CONTROL_MASK | GDK_SHIFT_MASK, GDK_KEY_a);
    EXPECT_FALSE(selected(0, 0) || selected(0, 1) || selected(0, 2));
    key(GDK_KEY_Cyrillic_ef, GDK_CONTROL_MASK, GDK_KEY_a);
    EXPECT_TRUE(selected(0, 2));
    // Delete opens the confirmation for what is ticked.
    key(GDK_KEY_Delete);
    EXPECT_EQ(m_app.view().m_overlay, Overlay::Dialog);
    EXPECT_EQ(m_app.view().m_dialog_title, "Delete permanently?");
    // Over an overlay the page's shortcuts do nothing.
    key(GDK_KEY_a, GDK_CONTROL_MASK | GDK_SHIFT_MASK, GDK_KEY_A);
    EXPECT_TRUE(selected(0, 2));
    key(GDK_KEY_Escape);
    // Control+, opens the settings, by the comma the Cyrillic be key carries too.
    const guint be_key[] = {GDK_KEY_Cyrillic_be, GDK_KEY_Cyrillic_BE, GDK_KEY_comma, GDK_KEY_less};
    const guint comma = input::latin_keyval(GDK_KEY_Cyrillic_be, be_key, 4);
    EXPECT_EQ(comma, static_cast<guint>(GDK_KEY_comma));
    key(GDK_KEY_Cyrillic_be, GDK_CONTROL_MASK, comma);
    EXPECT_EQ(m_app.view().m_overlay, Overlay::Settings);
    // F1 shows the shortcuts on a card of their own.
    key(GDK_KEY_F1);
    EXPECT_EQ(m_app.view().m_overlay, Overlay::Shortcuts);
    EXPECT_EQ(focus(), (Stop{Act::CloseOverlay, 0}));
    key(GDK_KEY_Escape);
    // While the field is edited Control+Q still quits rather than typing a letter, and Tab
    // ends the editing and moves on.
    key(GDK_KEY_comma, GDK_CONTROL_MASK);
    m_app.view().m_fm_editing = true;
    m_app.view().m_fm_text = "nemo";
    m_app.view().m_fm_caret = 4;
    key(GDK_KEY_Tab);
    EXPECT_FALSE(m_app.view().m_fm_editing);
    EXPECT_EQ(SettingsStore::instance().get().file_manager_command, "nemo");
    m_app.view().m_fm_editing = true;
    EXPECT_FALSE(m_app.quitting());
    key(GDK_KEY_Cyrillic_shorti, GDK_CONTROL_MASK, GDK_KEY_q);
    EXPECT_TRUE(m_app.quitting());
    EXPECT_EQ(m_app.view().m_fm_text, "nemo");
    EXPECT_FALSE(s.scanning());
}

// The keep pin by keyboard: Tab reaches it after its card, Space on it keeps, K on a focused card
// or pin toggles the keep, and no tick reaches a kept item, by Space or by Control+A; each change
// is saved at once.
TEST_F(keyboard_test, tab_reaches_the_keep_pin_and_k_toggles_it) {
    show_category("pipCache");
    const auto kept = [&](size_t item) {
        return m_app.session().categories()[0].items()[item].keep == KeepReason::User;
    };
    const std::string settings_file = SettingsStore::instance().path();
    while (focus() != Stop{Act::ToggleItem, 0})
        tab();
    tab();
    ASSERT_EQ(focus(), (Stop{Act::ToggleKeep, 0}));
    ASSERT_NE(focused(), nullptr);
    EXPECT_EQ(focused()->role, Role::ToggleButton);
    EXPECT_EQ(focused()->checked, 0);
    EXPECT_EQ(focused()->description, "not kept");
    key(GDK_KEY_space);
    EXPECT_TRUE(kept(0));
    EXPECT_EQ(focused()->checked, 1);
    EXPECT_EQ(focused()->description, "kept");
    EXPECT_EQ(SettingsStore::instance().get().kept,
              std::vector<std::string>{"/nowhere/pipCache/0"});
    EXPECT_NE(test_support::read_file(settings_file).find("/nowhere/pipCache/0"),
              std::string::npos);

    // K on the next card keeps it too; a kept card refuses Space's tick.
    tab();
    ASSERT_EQ(focus(), (Stop{Act::ToggleItem, 1}));
    key(GDK_KEY_k);
    EXPECT_TRUE(kept(1));
    key(GDK_KEY_space);
    EXPECT_FALSE(selected(0, 1));
    key(GDK_KEY_a, GDK_CONTROL_MASK, GDK_KEY_a);
    EXPECT_FALSE(selected(0, 0));
    EXPECT_FALSE(selected(0, 1));
    EXPECT_TRUE(selected(0, 2));

    // K again gives the check box back; with Control it is no keep key at all.
    key(GDK_KEY_K, GDK_SHIFT_MASK, GDK_KEY_K);
    EXPECT_FALSE(kept(1));
    key(GDK_KEY_k, GDK_CONTROL_MASK, GDK_KEY_k);
    EXPECT_FALSE(kept(1));
    key(GDK_KEY_space);
    EXPECT_TRUE(selected(0, 1));
    EXPECT_EQ(SettingsStore::instance().get().kept,
              std::vector<std::string>{"/nowhere/pipCache/0"});
    // Elsewhere K does nothing.
    while (focus() != Stop{Act::Rescan, 0})
        tab();
    key(GDK_KEY_k);
    EXPECT_TRUE(kept(0));
    EXPECT_FALSE(kept(1));
}

// The Settings card's × stops keeping its path: the list, the file and the items follow at once,
// and a path that no item has is listed all the same.
TEST_F(keyboard_test, the_settings_card_removes_a_kept_path_and_saves_the_list) {
    ScanSession& s = m_app.session();
    show_category("pipCache");
    while (focus() != Stop{Act::ToggleKeep, 1})
        tab();
    key(GDK_KEY_space);
    SettingsStore::instance().mutable_get().kept.insert(
        SettingsStore::instance().mutable_get().kept.begin(), "/gone/since/long");
    SettingsStore::instance().save();
    key(GDK_KEY_comma, GDK_CONTROL_MASK, GDK_KEY_comma);
    ASSERT_EQ(m_app.view().m_overlay, Overlay::Settings);
    std::vector<const Element*> removers;
    for (const Element& e : m_app.view().m_elements) {
        if (e.act == Act::Unkeep) removers.push_back(&e);
    }
    ASSERT_EQ(removers.size(), 2u);
    EXPECT_EQ(removers[0]->name, "Stop keeping");
    EXPECT_EQ(removers[0]->description, "/gone/since/long");
    EXPECT_EQ(removers[1]->description, "/nowhere/pipCache/1");
    while (focus() != Stop{Act::Unkeep, 1})
        tab();
    key(GDK_KEY_Return);
    EXPECT_EQ(SettingsStore::instance().get().kept, std::vector<std::string>{"/gone/since/long"});
    const std::string saved = test_support::read_file(SettingsStore::instance().path());
    EXPECT_EQ(saved.find("/nowhere/pipCache/1"), std::string::npos);
    EXPECT_NE(saved.find("/gone/since/long"), std::string::npos);
    EXPECT_EQ(s.categories()[0].items()[1].keep, KeepReason::None);
    EXPECT_EQ(s.kept_paths(), std::vector<std::string>{});
    // The focus goes to the row that is left; Enter takes that one off too.
    while (focus() != Stop{Act::Unkeep, 0})
        tab();
    key(GDK_KEY_Return);
    EXPECT_TRUE(SettingsStore::instance().get().kept.empty());
    bool nothing = false;
    for (const Element& e : m_app.view().m_elements)
        nothing = nothing || e.act == Act::Unkeep;
    EXPECT_FALSE(nothing);
}

}  // namespace

// On a page of project items "Stale ones" stands between "Safe ones" and "None" in the reading
// order, in both directions; Enter on it ticks what its click ticks, and a screen reader finds
// it as a button by its label.
TEST_F(keyboard_test, stale_ones_is_reached_by_tab_and_acts_on_enter) {
    const int64_t now = static_cast<int64_t>(std::time(nullptr));
    const CatState node = render_support::stale_and_fresh_projects(now);
    ScanSessionTestAccess::set_categories(m_app.session(), {node});
    const std::vector<Stop> want = {
        {Act::Rescan, 0},         {Act::AppMenu, 0},        {Act::About, 0},
        {Act::SelectOverview, 0}, {Act::SelectCategory, 0}, {Act::SelectAllSafe, 0},
        {Act::SelectStale, 0},    {Act::SelectNone, 0},     {Act::RevealCategory, 0},
        {Act::ToggleItem, 0},     {Act::ToggleKeep, 0},     {Act::ToggleItem, 1},
        {Act::ToggleKeep, 1},
    };
    for (const char* lang : {"en", "ar"}) {
        I18n::instance().set_language(lang);
        show_category("nodeModules");
        EXPECT_EQ(order(), want) << lang;
        bool named = false;
        for (const Element& e : m_app.view().m_elements)
            named |= e.act == Act::SelectStale && e.role == Role::PushButton &&
                     e.name == I18n::instance().tr("Stale ones");
        EXPECT_TRUE(named) << lang;
    }
    I18n::instance().set_language("en");
    paint();
    tab(6);
    ASSERT_EQ(focus(), (Stop{Act::SelectAllSafe, 0}));
    tab();
    ASSERT_EQ(focus(), (Stop{Act::SelectStale, 0}));
    key(GDK_KEY_Return);
    EXPECT_TRUE(selected(0, 0));
    EXPECT_FALSE(selected(0, 1));
}
