// The frame drawn offscreen: its bands, the toolbar's buttons and the sidebar's rows with their
// targets in both directions, scrolling, and the colours that mark state.

#include "page_frame.h"
#include "session_access.h"

#include <glib.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>

#include "i18n.h"
#include "render_support.h"

using render_support::contrast;
using render_support::near;
using render_support::Rendered;
using render_support::rgb_of;

namespace {

using render_support::category;

// Three groups: IDEs (two categories), Java (one), JavaScript (one still waiting).
void fill(ScanSession& s) {
    ScanSessionTestAccess::add_category(
        s, category("jetbrainsCaches", GroupKind::Ides, "JetBrains caches", {3000000000, 20000}));
    ScanSessionTestAccess::add_category(
        s, category("vscodeCache", GroupKind::Ides, "VS Code — Cache", {5000}));
    ScanSessionTestAccess::add_category(
        s, category("gradleCaches", GroupKind::Java, "Gradle caches", {800000000}));
    ScanSessionTestAccess::add_category(
        s, category("npmCache", GroupKind::JavaScript, "npm cache", {}, false));
}

struct Expected {
    Act act;
    int32_t index;
    RectF rect;
};

void expect_targets(const Rendered& r, const std::vector<Expected>& want) {
    for (const Expected& e : want) {
        const std::vector<HitTarget> found = r.find(e.act, e.index);
        ASSERT_EQ(found.size(), 1u) << static_cast<int>(e.act) << "/" << e.index;
        EXPECT_NEAR(found[0].rect.x, e.rect.x, 1e-3) << static_cast<int>(e.act) << "/" << e.index;
        EXPECT_NEAR(found[0].rect.y, e.rect.y, 1e-3) << static_cast<int>(e.act) << "/" << e.index;
        EXPECT_NEAR(found[0].rect.w, e.rect.w, 1e-3) << static_cast<int>(e.act) << "/" << e.index;
        EXPECT_NEAR(found[0].rect.h, e.rect.h, 1e-3) << static_cast<int>(e.act) << "/" << e.index;
    }
}

class page_frame_test : public ::testing::Test {
  protected:
    void SetUp() override { I18n::instance().set_language("en"); }
    void TearDown() override { I18n::instance().set_language("en"); }
};

TEST_F(page_frame_test, bands_at_the_minimum_size_and_in_a_narrow_area) {
    ViewState v;
    ScanSession s;
    const Rendered min(v, s, 1100, 720);
    EXPECT_FLOAT_EQ(min.sidebar.w, 268);  // 0.34 x 1100 = 374 is capped
    EXPECT_FLOAT_EQ(min.sidebar.h, 600);
    EXPECT_FLOAT_EQ(min.content.x, 268);
    EXPECT_FLOAT_EQ(min.content.w, 832);
    EXPECT_FLOAT_EQ(min.footer.y, 646);
    EXPECT_FLOAT_EQ(min.toolbar.h, 46);
    const Rendered narrow(v, s, 600, 150);
    EXPECT_FLOAT_EQ(narrow.sidebar.w, 204);  // 0.34 x 600
    EXPECT_FLOAT_EQ(narrow.sidebar.h, 30);
    const Rendered tiny(v, s, 600, 100);
    EXPECT_FLOAT_EQ(tiny.sidebar.h, 0);  // no room between toolbar and footer
}

TEST_F(page_frame_test, toolbar_and_sidebar_targets_in_both_directions) {
    ScanSession s;
    fill(s);
    ViewState v;
    for (const bool rtl : {false, true}) {
        I18n::instance().set_language(rtl ? "ar" : "en");
        // Button widths come from the translated labels; the expected rectangles are built from
        // the same measurements and then mirrored by hand.
        const Rendered r(v, s, 1100, 720, rtl);
        const auto m = [&](RectF x) { return rtl ? RectF{1100 - x.x - x.w, x.y, x.w, x.h} : x; };
        const std::vector<HitTarget> about = r.find(Act::About);
        ASSERT_EQ(about.size(), 1u);
        const float about_w = about[0].rect.w;
        const RectF about_l = rect_of(1100 - 13.2 - about_w, 8, about_w, 30);
        const float settings_w = r.find(Act::AppMenu).at(0).rect.w;
        const RectF settings_l = rect_of(about_l.x - 8 - settings_w, 8, settings_w, 30);
        const float rescan_w = r.find(Act::Rescan).at(0).rect.w;
        const RectF rescan_l = rect_of(settings_l.x - 8 - rescan_w, 8, rescan_w, 30);
        // Rows: Overview, then IDEs (jetbrains 3 GB, then vscode), Java, JavaScript.
        expect_targets(r, {
                              {Act::About, 0, m(about_l)},
                              {Act::AppMenu, 0, m(settings_l)},
                              {Act::Rescan, 0, m(rescan_l)},
                              {Act::SelectOverview, 0, m(rect_of(8, 54, 248, 46))},
                              {Act::SelectCategory, 0, m(rect_of(8, 130, 248, 46))},
                              {Act::SelectCategory, 1, m(rect_of(8, 176, 248, 46))},
                              {Act::SelectCategory, 2, m(rect_of(8, 254, 248, 46))},
                              {Act::SelectCategory, 3, m(rect_of(8, 332, 248, 46))},
                          });
        EXPECT_TRUE(r.find(Act::SelectManual).empty());
        EXPECT_TRUE(r.find(Act::CancelScan).empty());
        // 8 + 50 + three groups of 26 + rows x 46 + 6, and the 10 of the margin.
        EXPECT_DOUBLE_EQ(r.sidebar_height,
                         8 + 50 + (26 + 92 + 6) + (26 + 46 + 6) + (26 + 46 + 6) + 10);
        // The border column stands on the content's side of the sidebar.
        const int border_x = rtl ? 1100 - 268 : 267;
        EXPECT_EQ(r.at(border_x, 400), rgb_of(Palette::light().divider));
    }
}

TEST_F(page_frame_test, the_remove_by_hand_row_appears_with_its_badge) {
    ScanSession s;
    fill(s);
    ScanSessionTestAccess::add_manual(s, Item{"/h/a", "a", "reason", 0, 10, true});
    ScanSessionTestAccess::add_manual(s, Item{"/h/b", "b", "reason", 0, 10, true});
    ViewState v;
    v.m_selection = kManualPage;
    const Rendered r(v, s);
    expect_targets(r, {{Act::SelectManual, 0, rect_of(8, 104, 248, 46)},
                       {Act::SelectCategory, 0, rect_of(8, 180, 248, 46)}});
    const Painter::DrawnText* badge = r.text("2");
    ASSERT_TRUE(badge);
    EXPECT_TRUE(near(r.at(static_cast<int>(badge->rect.x) - 3, 104 + 23), rgb_of(kManualRed), 4));
    // The selected remove-by-hand row is tinted red, the Overview row is not tinted.
    EXPECT_TRUE(near(r.at(150, 104 + 40), 0xFCE9EAu, 4)) << std::hex << r.at(150, 144);
    EXPECT_EQ(r.at(150, 54 + 40), 0xFFFFFFu);
}

TEST_F(page_frame_test, rows_show_status_badges_and_the_selection_colour) {
    ScanSession s;
    fill(s);
    s.toggle_item(s.category_id(0), 0);
    s.toggle_item(s.category_id(0), 1);
    ScanSessionTestAccess::set_scanning(s, true);
    ViewState v;
    v.m_selection = "gradleCaches";
    const Rendered r(v, s);
    // The Overview row while a scan runs: three of the four categories are done.
    bool overview_status = false;
    for (const Painter::DrawnText& t : r.texts) {
        overview_status = overview_status || (t.text.rfind("scanning 3 of 4 · ", 0) == 0 &&
                                              t.text.ends_with(" so far") && t.rect.y < 100);
    }
    EXPECT_TRUE(overview_status);
    EXPECT_TRUE(r.text("scanning…"));  // the waiting category's row
    EXPECT_TRUE(r.text("2.79 GB"));    // jetbrains: its items' sizes
    EXPECT_TRUE(r.text("IDES & EDITORS"));
    EXPECT_TRUE(r.text("2"));  // the badge of two ticked items
    // While scanning, the third button reads Cancel and is enabled.
    EXPECT_EQ(r.find(Act::CancelScan).size(), 1u);
    EXPECT_TRUE(r.find(Act::Rescan).empty());
    // The selected row is tinted with its group's colour at 16 %.
    const uint32_t java = rgb_of("#FFB020");
    const uint32_t tint = (0xFF << 16) |
                          (static_cast<uint32_t>(255 - (255 - ((java >> 8) & 0xFF)) * 0.16) << 8) |
                          static_cast<uint32_t>(255 - (255 - (java & 0xFF)) * 0.16);
    EXPECT_TRUE(near(r.at(200, 254 + 40), tint, 3)) << std::hex << r.at(200, 294);
    // A category found empty disappears with its group; one waiting shows "scanning…".
    ScanSessionTestAccess::set_scanning(s, false);
    ScanSessionTestAccess::edit_model(
        s, [&](std::vector<CatState>& cats, std::vector<Item>&) { cats[3].did_scan = true; });
    const Rendered done(v, s);
    EXPECT_FALSE(done.find(Act::SelectCategory, 3).size());
    EXPECT_FALSE(done.text("JAVASCRIPT & NODE"));
}

TEST_F(page_frame_test, a_deletion_shows_cancel_disabled_with_its_target_kept) {
    ScanSession s;
    ScanSessionTestAccess::set_cleaning(s, true);
    ViewState v;
    const Rendered r(v, s);
    const std::vector<HitTarget> cancel = r.find(Act::CancelScan);
    ASSERT_EQ(cancel.size(), 1u);
    const Painter::DrawnText* label = r.text("Cancel");
    ASSERT_TRUE(label);
    EXPECT_DOUBLE_EQ(label->alpha, 0.45);
}

TEST_F(page_frame_test, scrolled_rows_register_only_while_they_show) {
    ScanSession s;
    for (int i = 0; i < 30; ++i) {
        const std::string id = "c" + std::to_string(i);
        ScanSessionTestAccess::add_category(
            s, category(id.c_str(), GroupKind::Logs, "A log", {1000 - i}));
    }
    ViewState v;
    // The Overview row at 54, the Logs heading, rows from 130 every 46. Scrolled by 90, the
    // Overview row lies wholly above the sidebar (54 - 90 + 46 < 46), row 0 is cut by the edge.
    v.m_sidebar_scroll = 90;
    const Rendered r(v, s);
    EXPECT_TRUE(r.find(Act::SelectOverview).empty());
    const std::vector<HitTarget> first = r.find(Act::SelectCategory, 0);
    ASSERT_EQ(first.size(), 1u);
    EXPECT_FLOAT_EQ(first[0].rect.y, 130 - 90);  // still clickable where the clip hides it
    EXPECT_TRUE(r.find(Act::SelectCategory, 29).empty());  // far below the bottom
    // The list's height does not depend on the scrolling.
    const Rendered top(ViewState{}, s);
    EXPECT_DOUBLE_EQ(r.sidebar_height, top.sidebar_height);
    EXPECT_DOUBLE_EQ(top.sidebar_height, 8 + 50 + 26 + 30 * 46 + 6 + 10);
}

// Scrolled so that a card's hidden part reaches up over the toolbar, a click on a toolbar button
// still reaches the button, not the card under it.
TEST_F(page_frame_test, toolbar_buttons_win_over_cards_scrolled_under_them) {
    ScanSession s;
    std::vector<int64_t> sizes(20, 1000);
    ScanSessionTestAccess::add_category(
        s, category("gradleCaches", GroupKind::Java, "Gradle caches", sizes));
    ViewState v;
    v.m_selection = "gradleCaches";
    v.m_scroll = 120;  // card 1 now spans the toolbar's height
    const Rendered r(v, s);
    ViewState hit;
    hit.m_targets = r.targets;
    for (const Act button : {Act::About, Act::AppMenu, Act::Rescan}) {
        const std::vector<HitTarget> t = r.find(button);
        ASSERT_EQ(t.size(), 1u);
        const RectF b = t[0].rect;
        EXPECT_EQ(hit.hit_test(b.x + b.w / 2, b.y + b.h / 2).act, button);
    }
    // The card is still registered: where nothing of the toolbar lies above it, it is reached.
    bool card_over_toolbar = false;
    for (const HitTarget& t : r.find(Act::ToggleItem))
        card_over_toolbar = card_over_toolbar || t.rect.y < 46;
    EXPECT_TRUE(card_over_toolbar);
}

// After a cancelled scan nothing reads as if the scan still ran: the categories it never reached
// and the one it was at read "not scanned" in the sidebar, the overview and their pages say so,
// and an item it never measured shows no size. While the scan runs they read "scanning…".
TEST_F(page_frame_test, a_cancelled_scan_leaves_not_scanned_where_it_did_not_finish) {
    ScanSession s;
    ScanSessionTestAccess::add_category(
        s, category("pipCache", GroupKind::Python, "pip cache", {0}));  // done, 0 B
    CatState cut = category("gradleCaches", GroupKind::Java, "Gradle caches", {}, false);
    Item unmeasured;
    unmeasured.path = "/nowhere/gradleCaches/0";
    unmeasured.name = "modules-2";
    cut.set_items({unmeasured});
    ScanSessionTestAccess::add_category(s, cut);  // the one the cancel caught: listed, not measured
    ScanSessionTestAccess::add_category(
        s, category("npmCache", GroupKind::JavaScript, "npm cache", {}, false));
    struct Case {
        const char* selection;
        const char* title;  // what the page says, "" for a list of cards
    };
    const Case cases[] = {
        {"", "Not scanned"},
        {"npmCache", "Not scanned"},
        {"gradleCaches", ""},
    };
    for (const bool scanning : {true, false}) {
        ScanSessionTestAccess::set_scanning(s, scanning);
        for (const Case& c : cases) {
            const std::string what = std::string(c.selection) + (scanning ? " scanning" : "");
            ViewState v;
            v.m_selection = c.selection;
            const Rendered r(v, s);
            int scanning_rows = 0, not_scanned_rows = 0, zero_rows = 0;
            for (const Painter::DrawnText& t : r.texts) {
                // The category rows; the Overview row above them sums what was found.
                if (t.rect.x >= r.sidebar.x + r.sidebar.w || t.rect.y < 100) continue;
                scanning_rows += t.text == "scanning…";
                not_scanned_rows += t.text == "not scanned";
                zero_rows += t.text == "0 B";
            }
            EXPECT_EQ(scanning_rows, scanning ? 2 : 0) << what;
            EXPECT_EQ(not_scanned_rows, scanning ? 0 : 2) << what;
            EXPECT_EQ(zero_rows, 1) << what;  // pip's, which was measured
            if (scanning && *c.title) {
                EXPECT_TRUE(r.text("Scanning your system…")) << what;
            } else if (*c.title) {
                EXPECT_TRUE(r.text(c.title)) << what;
                EXPECT_FALSE(r.text("Nothing found")) << what;
                EXPECT_FALSE(r.text("Scanning your system…")) << what;
            }
            if (!*c.title) {
                ASSERT_TRUE(r.text("modules-2")) << what;
                EXPECT_EQ(r.text("\u2026") != nullptr, scanning) << what;
            }
        }
    }
}

// The band a target belongs to: where it is drawn, and the only place a click may take it.
enum class Band { Toolbar, Sidebar, Content, Footer };

Band band_of(Act act) {
    switch (act) {
        case Act::About:
        case Act::AppMenu:
        case Act::Rescan:
        case Act::CancelScan:
            return Band::Toolbar;
        case Act::SelectOverview:
        case Act::SelectCategory:
        case Act::SelectManual:
            return Band::Sidebar;
        case Act::Clean:
            return Band::Footer;
        default:
            return Band::Content;
    }
}

// Whatever lies scrolled under the footer, the toolbar, a page's header or the sidebar's edges,
// a click anywhere in the window takes only a target of the band under the pointer: on the
// overview a consumer row under the disabled "Delete permanently" button, on a long page a card
// under the footer or the header, in a long sidebar a row under the footer.
TEST_F(page_frame_test, no_click_reaches_a_target_outside_the_band_it_shows_in) {
    ScanSession s;
    for (int i = 0; i < 8; ++i) {
        const std::string id = "c" + std::to_string(i);
        ScanSessionTestAccess::add_category(
            s, category(id.c_str(), static_cast<GroupKind>(i % 8), "A category", {9000000 - i}));
    }
    std::vector<int64_t> sizes(20, 1000);
    ScanSessionTestAccess::add_category(s, category("many", GroupKind::Java, "Many items", sizes));
    struct Case {
        const char* what;
        const char* selection;
        double scroll;
        double sidebar_scroll;
        Act hidden;  // registered, and reaching under the footer or a header
    };
    const Case cases[] = {
        {"overview, nothing ticked", "", 0, 0, Act::TopConsumer},
        {"overview, scrolled", "", 60, 0, Act::TopConsumer},
        {"a long page", "many", 0, 0, Act::ToggleItem},
        {"a long page, scrolled", "many", 150, 0, Act::ToggleItem},
        {"a long sidebar, scrolled", "many", 40, 120, Act::SelectCategory},
    };
    for (const bool rtl : {false, true}) {
        I18n::instance().set_language(rtl ? "ar" : "en");
        for (const Case& c : cases) {
            const std::string what = std::string(c.what) + (rtl ? ", rtl" : "");
            ViewState v;
            v.m_selection = c.selection;
            v.m_scroll = c.scroll;
            v.m_sidebar_scroll = c.sidebar_scroll;
            const Rendered r(v, s, 1100, 720, rtl);
            const auto on_screen = [&](RectF b) {
                return rtl ? RectF{1100 - b.x - b.w, b.y, b.w, b.h} : b;
            };
            const RectF toolbar = on_screen(r.toolbar), sidebar = on_screen(r.sidebar),
                        content = on_screen(r.content), footer = on_screen(r.footer);
            // The case shows what it means to: a target drawn partly outside its band.
            bool reaches_out = false;
            for (const HitTarget& t : r.find(c.hidden)) {
                const RectF band = band_of(c.hidden) == Band::Sidebar ? sidebar : content;
                reaches_out = reaches_out || t.rect.y + t.rect.h > band.y + band.h ||
                              t.rect.y < band.y + (c.hidden == Act::ToggleItem ? 92 : 0);
            }
            EXPECT_TRUE(reaches_out) << what;
            ViewState hit;
            hit.m_targets = r.targets;
            int wrong = 0;
            for (int y = 1; y < 720; y += 3) {
                for (int x = 1; x < 1100; x += 7) {
                    const HitTarget t = hit.hit_test(x, y);
                    if (t.act == Act::None) continue;
                    // Pixels on the line two bands share belong to either.
                    const auto in = [&](const RectF& b) { return b.contains(x, y); };
                    bool right = false;
                    switch (band_of(t.act)) {
                        case Band::Toolbar:
                            right = in(toolbar);
                            break;
                        case Band::Sidebar:
                            right = in(sidebar);
                            break;
                        case Band::Footer:
                            right = in(footer);
                            break;
                        case Band::Content:
                            // A card only below the page's fixed header (138 = 46 + 22 + 70).
                            right = in(content) && (t.act != Act::ToggleItem || y >= 138);
                            break;
                    }
                    if (!right && ++wrong <= 3) {
                        ADD_FAILURE() << what << ": act " << static_cast<int>(t.act) << "/"
                                      << t.index << " at " << x << "," << y;
                    }
                }
            }
            EXPECT_EQ(wrong, 0) << what;
        }
    }
}

// The window draws each frame from what the last ones kept (laid-out text, gradient shapes).
// Whole frames of every page, in both directions and while scrolling, are byte for byte the
// frames drawn afresh.
TEST_F(page_frame_test, frames_drawn_from_the_cache_are_the_frames_drawn_afresh) {
    ScanSession s;
    fill(s);
    s.toggle_item(s.category_id(0), 0);
    ScanSessionTestAccess::add_manual(
        s, Item{"/h/a", "a", "The item could not be deleted", 0, 10, true});
    const auto all = [](Frame& f) { return pages::draw_all(f); };
    for (const bool rtl : {false, true}) {
        I18n::instance().set_language(rtl ? "ar" : "en");
        PaintCache cache;
        for (const char* page : {"", "jetbrainsCaches", kManualPage, "", "jetbrainsCaches"}) {
            for (const double scroll : {0.0, 37.5, 0.0}) {
                ViewState v;
                v.m_selection = page;
                v.m_scroll = scroll;
                v.m_sidebar_scroll = scroll / 2;
                const Rendered fresh(v, s, all, 1100, 720, rtl);
                const Rendered kept(v, s, all, 1100, 720, rtl, Palette::light(), &cache);
                ASSERT_TRUE(fresh.bytes() == kept.bytes())
                    << "page '" << page << "' scrolled " << scroll << (rtl ? " rtl" : "");
            }
        }
        for (const Overlay o : {Overlay::Settings, Overlay::About}) {
            ViewState v;
            v.m_overlay = o;
            const Rendered fresh(v, s, all, 1100, 720, rtl, Palette::dark_());
            const Rendered kept(v, s, all, 1100, 720, rtl, Palette::dark_(), &cache);
            ASSERT_TRUE(fresh.bytes() == kept.bytes()) << static_cast<int>(o);
        }
    }
}

// Every group heading is written in a shade of its group's colour that reads at least 3 : 1
// against the sidebar behind it, in both palettes and both directions; its glyph keeps the
// group's own colour.
TEST_F(page_frame_test, group_headings_reach_three_to_one_against_the_sidebar) {
    ScanSession s;
    for (int32_t g = 0; g < static_cast<int32_t>(GroupKind::_Count); ++g) {
        const std::string id = "c" + std::to_string(g);
        ScanSessionTestAccess::add_category(
            s, category(id.c_str(), static_cast<GroupKind>(g), "A category", {1000000 * (g + 1)}));
    }
    for (const bool dark : {false, true}) {
        for (const bool rtl : {false, true}) {
            SCOPED_TRACE(testing::Message() << (dark ? "dark" : "light") << (rtl ? " rtl" : ""));
            const Palette pal = dark ? Palette::dark_() : Palette::light();
            if (rtl) I18n::instance().set_language("ar");
            const Rendered r(ViewState{}, s, 1100, 900, rtl, pal);
            for (int32_t g = 0; g < static_cast<int32_t>(GroupKind::_Count); ++g) {
                const auto group = static_cast<GroupKind>(g);
                const char* title = I18n::instance().tr(catalog::group_title(group));
                GCharPtr up(g_utf8_strup(title, -1));
                const Painter::DrawnText* heading = r.text(up.get());
                ASSERT_NE(heading, nullptr) << catalog::group_title(group);
                const uint32_t text = rgb_of(rgb_to_hex(heading->colour));
                // Just past the heading's end, clear of its glyphs.
                const int bx = static_cast<int>(rtl ? heading->rect.x - 4
                                                    : heading->rect.x + heading->rect.w + 4);
                const uint32_t behind =
                    r.at(bx, static_cast<int>(heading->rect.y + heading->rect.h / 2));
                EXPECT_EQ(behind, rgb_of(pal.bar)) << catalog::group_title(group);
                EXPECT_GE(contrast(text, behind), 3.0)
                    << catalog::group_title(group) << ": " << std::hex << text << " on " << behind;
            }
            I18n::instance().set_language("en");
        }
    }
    // The glyph still shows the group's own colour: the Logs heading's page glyph, in yellow.
    const Rendered r(ViewState{}, s, 1100, 900);
    const std::string logs = I18n::instance().tr(catalog::group_title(GroupKind::Logs));
    GCharPtr up(g_utf8_strup(logs.c_str(), -1));
    const Painter::DrawnText* heading = r.text(up.get());
    ASSERT_NE(heading, nullptr);
    const int hy = static_cast<int>(heading->rect.y + heading->rect.h / 2);
    bool yellow = false;
    for (int x = 16; x < 29 && !yellow; ++x) {
        for (int y = hy - 7; y < hy + 7 && !yellow; ++y)
            yellow = near(r.at(x, y), rgb_of(catalog::group_color(GroupKind::Logs)), 6);
    }
    EXPECT_TRUE(yellow);
}

// The sidebar shows where its list stands as the content does: a thumb at its end edge, only
// while the list is longer than the sidebar, at the top when scrolled to the top and at the
// bottom when scrolled to the end.
TEST_F(page_frame_test, the_sidebar_shows_a_scroll_thumb_only_when_its_list_overflows) {
    ScanSession longer;
    for (int i = 0; i < 30; ++i) {
        const std::string id = "c" + std::to_string(i);
        ScanSessionTestAccess::add_category(
            longer, category(id.c_str(), GroupKind::Logs, "A log", {1000 - i}));
    }
    ScanSession shorter;
    fill(shorter);
    for (const bool dark : {false, true}) {
        for (const bool rtl : {false, true}) {
            SCOPED_TRACE(testing::Message() << (dark ? "dark" : "light") << (rtl ? " rtl" : ""));
            const Palette pal = dark ? Palette::dark_() : Palette::light();
            const uint32_t bar = rgb_of(pal.bar);
            // 0.22 of the text colour over the bar, channel by channel.
            uint32_t thumb = 0;
            for (const int shift : {0, 8, 16}) {
                const double t = (rgb_of(pal.text) >> shift) & 0xFF, b = (bar >> shift) & 0xFF;
                thumb |= static_cast<uint32_t>(std::lround(t * 0.22 + b * 0.78)) << shift;
            }
            // The thumb runs 4 wide from 8 before the sidebar's end edge: x 260 to 264, or
            // 836 to 840 mirrored.
            const int x = rtl ? 838 : 262;
            if (rtl) I18n::instance().set_language("ar");
            const Rendered top(ViewState{}, longer, 1100, 720, rtl, pal);
            ASSERT_GT(top.sidebar_height, top.sidebar.h);
            EXPECT_TRUE(near(top.at(x, 60), thumb, 3)) << std::hex << top.at(x, 60);
            EXPECT_EQ(top.at(x, 630), bar);
            ViewState end;
            end.m_sidebar_scroll = top.sidebar_height - top.sidebar.h;
            const Rendered bottom(end, longer, 1100, 720, rtl, pal);
            EXPECT_EQ(bottom.at(x, 60), bar);
            EXPECT_TRUE(near(bottom.at(x, 630), thumb, 3)) << std::hex << bottom.at(x, 630);
            // A list that fits shows none.
            const Rendered fits(ViewState{}, shorter, 1100, 720, rtl, pal);
            ASSERT_LE(fits.sidebar_height, fits.sidebar.h);
            for (int y = 52; y < 640; y += 4)
                ASSERT_EQ(fits.at(x, y), bar) << y;
            I18n::instance().set_language("en");
        }
    }
}

TEST_F(page_frame_test, the_dark_palette_paints_the_window_and_bars) {
    ScanSession s;
    ViewState v;
    const Palette dark = Palette::dark_();
    const Rendered r(v, s, 1100, 720, false, dark);
    EXPECT_EQ(r.at(272, 50), rgb_of(dark.window));
    EXPECT_EQ(r.at(600, 30), rgb_of(dark.bar));      // toolbar
    EXPECT_EQ(r.at(100, 600), rgb_of(dark.bar));     // sidebar
    EXPECT_EQ(r.at(600, 46), rgb_of(dark.divider));  // the toolbar's hairline
}

}  // namespace
