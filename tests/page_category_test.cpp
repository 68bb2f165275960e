// The category page, its item cards, the remove-by-hand page and the footer, painted offscreen in
// both directions: what is registered where, what a user reads, and the colours of key elements.

#include "page_category.h"
#include "page_footer.h"
#include "page_manual.h"
#include "report.h"
#include "session_access.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <cstdint>
#include <ctime>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "format.h"
#include "i18n.h"
#include "page_frame.h"
#include "page_overview.h"
#include "render_support.h"

namespace {

using render_support::near;
using render_support::Rendered;
using render_support::rgb_of;

// At the default 1100 x 720 the content band is (268, 46, 832, 600), the page header starts at
// hx = 290, hy = 68 and is hw = 782 wide, and the list starts at top = 138.
constexpr int kW = 1100;
constexpr int kH = 720;
// The band ends at 46 + 600 = 646, where the footer begins and takes the remaining 74 pixels of
// the window.
constexpr double kContentY = 46, kContentBottom = 646;
constexpr double kHx = 290, kHw = 782, kHy = 68, kTop = 138;
constexpr double kFooterY = 646;

// The interface language for one test, back to English afterwards.
struct Language {
    // The language belongs to one shared I18n object, so it must be set before the page is painted
    // and stay set while the expected strings are looked up. Restoring it in the destructor also
    // covers a test that leaves early through a failed ASSERT.
    explicit Language(bool rtl) { I18n::instance().set_language(rtl ? "ar" : "en"); }
    ~Language() { I18n::instance().set_language("en"); }
};

const char* dir_name(bool rtl) {
    return rtl ? "rtl" : "ltr";
}

CategoryDef java_def(const std::string& id) {
    CategoryDef d;
    d.id = id;
    d.group = GroupKind::Java;  // "#FFB020"
    d.title = "Gradle caches";
    d.subtitle = "Downloaded dependencies and build outputs";
    d.glyph = Glyph::Cube;
    d.path = "/home/u/.gradle/caches";
    return d;
}
constexpr Rgb kJava = rgb_hex("#FFB020");

// Fills in only what most cards need. Detail, time, keep hint and safety stay at their defaults,
// and the tests that care about them set them afterwards. A negative size makes the item
// unmeasured.
Item item(const std::string& name, int64_t size, bool selected = false) {
    Item it;
    it.path = "/home/u/.gradle/caches/" + name;
    it.name = name;
    it.size = size;
    it.size_known = size >= 0;
    it.selected = selected;
    return it;
}

// Names run from item-0 upwards, so the text of a card gives away its index.
std::vector<Item> numbered(int n, int64_t size = 1000) {
    std::vector<Item> out;
    for (int i = 0; i < n; ++i)
        out.push_back(item("item-" + std::to_string(i), size));
    return out;
}

// A session whose third category is "page" (so its position in the list is 2) with these items.
struct Fixture {
    // The two categories before the shown one are scanned and empty, so they add nothing to the
    // footer's sums, while they make the position of the page, 2, differ from the 0 that a mix-up
    // of indices would likely give.
    ScanSession session;
    ViewState view;

    explicit Fixture(std::vector<Item> items, bool did_scan = true, bool scanning = false) {
        std::vector<CatState> cats;
        for (const char* id : {"other1", "other2", "page"}) {
            cats.emplace_back(java_def(id));
            cats.back().did_scan = true;
        }
        CatState& c = cats.back();
        c.set_items(std::move(items));
        c.did_scan = did_scan;
        c.scanning = scanning;
        session.replace_model(std::move(cats));
        view.m_selection = "page";
    }
};

Laid content_page(Frame& f) {
    pages::compute_layout(f);
    return pages::draw_content(f);
}

// Paints the footer alone, which lets the footer tests expect exactly one target, or none.
void footer_only(Frame& f) {
    pages::compute_layout(f);
    pages::draw_footer(f);
}

// `ltr` as the window shows it: mirrored in right to left (x' = W - x - w).
RectF placed(const RectF& ltr, bool rtl, double width = kW) {
    // A box at x = 306 that is 18 wide lands at 1100 - 306 - 18 = 776. Applying it twice gives the
    // first rectangle back, so the tests use it both to mirror an expected place and to turn a
    // painted one back to left to right.
    return rtl ? rect_of(width - ltr.x - ltr.w, ltr.y, ltr.w, ltr.h) : ltr;
}

void expect_rect(const RectF& got, const RectF& want, const std::string& what) {
    EXPECT_NEAR(got.x, want.x, 1e-3) << what;
    EXPECT_NEAR(got.y, want.y, 1e-3) << what;
    EXPECT_NEAR(got.w, want.w, 1e-3) << what;
    EXPECT_NEAR(got.h, want.h, 1e-3) << what;
}

// Returns the single target of this kind, or null after reporting a failure when there are none or
// several, so callers have to check the result. A negative index accepts any index.
const HitTarget* only(const Rendered& r, Act act, int32_t index = -1) {
    const std::vector<HitTarget> found = r.find(act, index);
    EXPECT_EQ(found.size(), 1u) << "act " << static_cast<int>(act) << " index " << index;
    if (found.size() != 1) return nullptr;
    // The search is repeated over r.targets because found is a local copy: a pointer into it would
    // dangle after the return. The pointer handed out lives as long as r does.
    for (const HitTarget& t : r.targets) {
        if (t.act == act && (index < 0 || t.index == index)) return &t;
    }
    return nullptr;
}

// Some pixel inside `rect` is within `tol` of `colour`: the label left ink of that colour.
bool has_ink(const Rendered& r, const RectF& rect, uint32_t colour, int tol = 24) {
    // One matching pixel is enough, so this shows that something was painted in the colour, not
    // what shape it has. The bounds are cut down to whole pixels, and the right and bottom edges
    // are left out.
    for (int y = static_cast<int>(rect.y); y < static_cast<int>(rect.y + rect.h); ++y) {
        for (int x = static_cast<int>(rect.x); x < static_cast<int>(rect.x + rect.w); ++x) {
            if (near(r.at(x, y), colour, tol)) return true;
        }
    }
    return false;
}

uint32_t hex(const std::string& s) {
    return rgb_of(s);
}

uint32_t hex(const Rgb& c) {
    return rgb_of(c);
}

uint32_t over(const Rgb& fg, const Rgb& bg, double alpha) {
    return rgb_of(mix(fg, bg, alpha));
}

// [category page]

TEST(page_category_test, cards_overlapping_the_content_band_are_drawn_and_registered) {
    // Card i spans y = 138 - scroll + 104 i to 96 below. A card counts while its bottom is at or
    // below the band's top (46) and its top at or above the band's bottom (646), including cards
    // wholly hidden under the page header.
    struct Case {
        double scroll;
        int first, last;
    };
    // The last row is the end of the scroll range: ten cards make the content 138 + 1040 - 46 + 22
    // = 1154 high, which is 554 more than the band's 600. Card 4 then spans y 0 to 96 and is kept,
    // while card 3 ends at -8.
    const Case cases[] = {
        {0, 0, 4},    // card 5 would start at 658
        {11, 0, 4},   // card 5 starts at 647, one pixel below the band
        {12, 0, 5},   // card 5 starts exactly on the band's bottom edge
        {100, 0, 5},  // card 0 lies behind the header, still registered
        {188, 0, 6},  // card 0 ends exactly on the band's top edge
        {189, 1, 6},  // card 0 ends one pixel above the band
        {250, 1, 7},  // card 1 lies wholly under the header, card 2 partly
        {554, 4, 9},  // scrolled to the end
    };
    for (const bool rtl : {false, true}) {
        Language lang(rtl);
        for (const Case& c : cases) {
            Fixture fx(numbered(10));
            fx.view.m_scroll = c.scroll;
            Rendered r(fx.view, fx.session, content_page, kW, kH, rtl);
            const std::string what =
                std::string(dir_name(rtl)) + " scroll " + std::to_string(c.scroll);

            // Comparing the whole list also catches a card registered twice or out of order, which
            // a count for each index would describe less clearly.
            std::vector<int32_t> registered;
            for (const HitTarget& t : r.find(Act::ToggleItem))
                registered.push_back(t.index);
            std::vector<int32_t> want;
            for (int i = c.first; i <= c.last; ++i)
                want.push_back(i);
            EXPECT_EQ(registered, want) << what;

            for (int i = 0; i < 10; ++i) {
                // Painting and registering must agree: a card out of the band has neither a name
                // on the screen nor a target to click.
                const bool shown = i >= c.first && i <= c.last;
                EXPECT_EQ(r.text("item-" + std::to_string(i)) != nullptr, shown)
                    << what << " card " << i;
                const std::vector<HitTarget> t = r.find(Act::ToggleItem, i);
                // A card outside the band has no target to measure. One that is missing by mistake
                // has already failed the comparison of the lists above.
                if (t.size() != 1) continue;
                expect_rect(t[0].rect,
                            placed(rect_of(kHx, kTop - c.scroll + 104 * i, kHw, 96), rtl),
                            what + " card " + std::to_string(i));
            }
        }
    }
}

TEST(page_category_test, header_buttons_line_up_at_the_end_edge_and_win_over_cards_under_them) {
    for (const bool rtl : {false, true}) {
        Language lang(rtl);
        Fixture fx(numbered(10));
        fx.view.m_scroll = 100;  // card 0 lies at y 38 to 134, behind the three buttons
        Rendered r(fx.view, fx.session, content_page, kW, kH, rtl);
        const HitTarget* open = only(r, Act::RevealCategory, 2);
        const HitTarget* none = only(r, Act::SelectNone, 0);
        const HitTarget* safe = only(r, Act::SelectAllSafe, 0);
        ASSERT_TRUE(open && none && safe) << dir_name(rtl);

        // Unmirror and check the row: Open folder ends at hx + hw, each next one 8 before.
        const RectF o = placed(open->rect, rtl), n = placed(none->rect, rtl),
                    s = placed(safe->rect, rtl);
        EXPECT_NEAR(o.x + o.w, kHx + kHw, 1e-3) << dir_name(rtl);
        EXPECT_NEAR(n.x + n.w, o.x - 8, 1e-3) << dir_name(rtl);
        EXPECT_NEAR(s.x + s.w, n.x - 8, 1e-3) << dir_name(rtl);
        for (const RectF& b : {o, n, s}) {
            EXPECT_FLOAT_EQ(b.y, kHy + 8);
            EXPECT_FLOAT_EQ(b.h, 30);
        }

        // A click on a button does what the button says, not what the hidden card does.
        ViewState clicked;
        clicked.m_targets = r.targets;
        for (const HitTarget* t : {open, none, safe}) {
            const HitTarget hit = clicked.hit_test(t->rect.x + t->rect.w / 2, t->rect.y + 15);
            EXPECT_EQ(hit.act, t->act) << dir_name(rtl);
        }
        // Beside the buttons the header hides the card, and a click there leaves it alone; below
        // the header the next card, partly shown, takes a click on what shows of it.
        const RectF beside = placed(rect_of(kHx + 100, 90, 1, 1), rtl);
        EXPECT_EQ(clicked.hit_test(beside.x, beside.y).act, Act::None) << dir_name(rtl);
        const RectF below = placed(rect_of(kHx + 100, kTop + 6, 1, 1), rtl);
        const HitTarget shown = clicked.hit_test(below.x, below.y);
        EXPECT_EQ(shown.act, Act::ToggleItem) << dir_name(rtl);
        EXPECT_EQ(shown.index, 1) << dir_name(rtl);
    }
}

// One ticked and one unticked card on the same page give both looks of the box in a single
// painting. The box moves with the mirrored card, but the tick inside it keeps its shape.
TEST(page_category_test, a_ticked_card_has_its_tick_in_the_mirrored_box_and_not_flipped) {
    const Palette pal = Palette::light();
    for (const bool rtl : {false, true}) {
        Language lang(rtl);
        std::vector<Item> items = numbered(2);
        items[0].selected = true;
        Fixture fx(items);
        Rendered r(fx.view, fx.session, content_page, kW, kH, rtl);

        // Card 0 at (290, 138); its box at (306, 177), 18 x 18.
        const RectF box0 = placed(rect_of(kHx + 16, kTop + 39, 18, 18), rtl);
        // Reads a pixel by its offset from the box's left top corner. Only the box has been
        // mirrored, not the offset, so the same offsets serve both directions.
        const auto px = [&](const RectF& box, int u, int v) {
            return r.at(static_cast<int>(box.x) + u, static_cast<int>(box.y) + v);
        };
        // The tick's three points: (4.5, 9.5), (7.5, 12.5), (13.5, 5.5) from the box's top-left
        // corner, the same in both directions. A flipped tick would run from (13.5, 9.5) to
        // (4.5, 5.5) instead, and leave (13.5, 5.5) in the box colour.
        EXPECT_TRUE(near(px(box0, 4, 9), 0xFFFFFF, 40)) << dir_name(rtl);
        EXPECT_TRUE(near(px(box0, 7, 12), 0xFFFFFF, 40)) << dir_name(rtl);
        EXPECT_TRUE(near(px(box0, 13, 5), 0xFFFFFF, 40)) << dir_name(rtl);
        // These two points lie in the box but off the tick. The first is the one that tells a
        // flipped tick apart, since its short arm would end there and turn the pixel white.
        EXPECT_TRUE(near(px(box0, 4, 5), hex(kJava))) << dir_name(rtl);
        EXPECT_TRUE(near(px(box0, 9, 3), hex(kJava))) << dir_name(rtl);

        // The card itself: the group colour at 0.1 over the bar when ticked, the bar otherwise.
        const RectF blank0 = placed(rect_of(kHx + 30, kTop + 88, 1, 1), rtl);
        // The point is 30 across and 88 down in the card, in the strip near its bottom edge where
        // no text, box or bar is painted, so the pixel shows the card's own fill.
        EXPECT_TRUE(near(r.at(static_cast<int>(blank0.x), static_cast<int>(blank0.y)),
                         over(kJava, pal.bar, 0.1)))
            << dir_name(rtl);
        const RectF blank1 = placed(rect_of(kHx + 30, kTop + 104 + 88, 1, 1), rtl);
        EXPECT_TRUE(
            near(r.at(static_cast<int>(blank1.x), static_cast<int>(blank1.y)), hex(pal.bar)))
            << dir_name(rtl);

        // An unticked box is the control colour: no accent and no tick.
        const RectF box1 = placed(rect_of(kHx + 16, kTop + 104 + 39, 18, 18), rtl);
        for (const auto& [u, v] : {std::pair{4, 5}, {9, 3}, {7, 12}, {13, 5}})
            EXPECT_TRUE(near(px(box1, u, v), hex(pal.control))) << dir_name(rtl) << u << v;
    }
}

TEST(page_category_test, the_entries_line_and_the_buttons_follow_the_scan_state) {
    struct Case {
        const char* what;
        bool did_scan, scanning;
        int items;
        bool entries;
    };
    // The entries line needs a finished scan and at least one item. A rescan hides it although
    // did_scan is still true, because the sum would be changing.
    const Case cases[] = {
        {"waiting", false, false, 3, false},    {"scanning", false, true, 3, false},
        {"rescanning", true, true, 3, false},   {"done", true, false, 3, true},
        {"done, empty", true, false, 0, false}, {"waiting, empty", false, false, 0, false},
    };
    for (const Case& c : cases) {
        // Three items of 512 bytes make 1536, which the entries line below shows rounded as 2 KB.
        Fixture fx(numbered(c.items, 512), c.did_scan, c.scanning);
        Rendered r(fx.view, fx.session, content_page);
        bool any_entries = false;
        // The word is looked for in all the texts, so the line is found in whatever form it
        // appears. It works on the English wording, the language the tests return to.
        for (const Painter::DrawnText& t : r.texts)
            any_entries |= t.text.find("entries") != std::string::npos;
        EXPECT_EQ(any_entries, c.entries) << c.what;
        if (c.entries) {
            EXPECT_NE(r.text("3 entries · 2 KB in total"), nullptr) << c.what;
        }
        // Items can be ticked in every state, also while a scan is still running. The two
        // selection buttons depend only on there being items, and Open folder is offered even
        // without any.
        EXPECT_EQ(r.find(Act::ToggleItem).size(), static_cast<size_t>(c.items)) << c.what;
        EXPECT_EQ(r.find(Act::RevealCategory, 2).size(), 1u) << c.what;
        EXPECT_EQ(r.find(Act::SelectNone).size(), c.items > 0 ? 1u : 0u) << c.what;
        EXPECT_EQ(r.find(Act::SelectAllSafe).size(), c.items > 0 ? 1u : 0u) << c.what;
        EXPECT_NE(r.text("Gradle caches"), nullptr) << c.what;

        // Scanned and found empty: the page says so, centred below the header.
        const Painter::DrawnText* nothing = r.text("Nothing found");
        const Painter::DrawnText* empty = r.text("This folder is empty or does not exist.");
        // A category that is still waiting has no items either, but it must not be called empty
        // before it has been looked at.
        const bool says_empty = c.items == 0 && c.did_scan && !c.scanning;
        EXPECT_EQ(nothing != nullptr, says_empty) << c.what;
        EXPECT_EQ(empty != nullptr, says_empty) << c.what;
        if (nothing && empty) {
            // The content band begins at 268 and is 832 wide, so its middle is 684. Vertically,
            // 0.35 * 508 = 177.8, which puts the middle of the title at 328.8 and that of the line
            // below it at 355.8.
            const double centre = 268 + 832 / 2.0;
            EXPECT_NEAR(nothing->rect.x + nothing->rect.w / 2, centre, 0.5);
            EXPECT_NEAR(empty->rect.x + empty->rect.w / 2, centre, 0.5);
            // 35 % down the 508 pixels below the header.
            EXPECT_NEAR(nothing->rect.y + nothing->rect.h / 2, kTop + 0.35 * 508 + 13, 0.5);
            EXPECT_NEAR(empty->rect.y + empty->rect.h / 2, kTop + 0.35 * 508 + 40, 0.5);
        }
        // An empty page reports exactly the height of the band, so there is nothing to scroll.
        if (c.items == 0) {
            EXPECT_EQ(r.content_height, 600) << c.what;
        }
    }
}

TEST(page_category_test, the_entries_line_counts_and_sums_the_measured_items) {
    for (const bool rtl : {false, true}) {
        Language lang(rtl);
        std::vector<Item> items = {item("a", 1 << 20), item("b", 1 << 19), item("c", -1)};
        Fixture fx(items);
        Rendered r(fx.view, fx.session, content_page, kW, kH, rtl);
        const std::string count = rtl ? "\u2066"
                                        "3"
                                        "\u2069"
                                      : "3";
        const std::string sum = rtl ? "\u2066"
                                      "1.50 MB"
                                      "\u2069"
                                    : "1.50 MB";
        const std::string line =
            I18n::instance().trn("%s entry · %s in total", 3, count.c_str(), sum.c_str());
        EXPECT_NE(r.text(line), nullptr) << dir_name(rtl) << " " << line;
    }
    // One entry is one entry, not "1 entries".
    Fixture one({item("a", 1 << 20)});
    Rendered r(one.view, one.session, content_page);
    EXPECT_NE(r.text("1 entry · 1.00 MB in total"), nullptr);
    EXPECT_EQ(r.text("1 entries · 1.00 MB in total"), nullptr);
}

// The scroll offset must cancel out, or the scroll range would change while the user scrolls. One
// card gives 138 + 104 - 46 + 22 = 218, which is not raised to the band's 600, and seven give 842.
TEST(page_category_test, content_height_is_the_whole_list_whatever_the_scroll) {
    for (const int n : {1, 7, 40}) {
        for (const double scroll : {0.0, 300.0}) {
            Fixture fx(numbered(n));
            fx.view.m_scroll = scroll;
            Rendered r(fx.view, fx.session, content_page);
            // (top - scroll + 104 n) + scroll - content.y + 22
            EXPECT_DOUBLE_EQ(r.content_height, kTop + 104.0 * n - kContentY + 22)
                << n << " items, scroll " << scroll;
        }
    }
}

// The work of a paint must follow the number of visible cards, not the length of the list, while
// the content height still covers all 2000.
TEST(page_category_test, two_thousand_long_paths_build_only_the_visible_cards) {
    std::vector<Item> items;
    for (int i = 0; i < 2000; ++i) {
        Item it = item("item-" + std::to_string(i), 2000 - i);
        // The path is far too long for its column, so each card that gets built has to have it
        // cut.
        it.path =
            "/home/u/projects/" + std::string(300, 'p') + "/node_modules-" + std::to_string(i);
        items.push_back(it);
    }
    Fixture fx(items);
    // Card 1000 starts at 138, so card 999 spans 34 to 130 and still reaches the band. Card 1004
    // starts at 554, and card 1005 would start at 658, past the edge at 646.
    fx.view.m_scroll = 104.0 * 1000;  // card 1000 at the top of the list
    Rendered r(fx.view, fx.session, content_page);
    std::vector<int32_t> registered;
    for (const HitTarget& t : r.find(Act::ToggleItem))
        registered.push_back(t.index);
    // Cards 999 (under the header) to 1004 overlap the band.
    EXPECT_EQ(registered, (std::vector<int32_t>{999, 1000, 1001, 1002, 1003, 1004}));
    // A card paints one text in the Mono font, its path, so counting them shows that no path was
    // laid out for a card that is not on the screen.
    size_t paths = 0;
    for (const Painter::DrawnText& t : r.texts)
        paths += t.font == Font::Mono;
    EXPECT_EQ(paths, registered.size());
    EXPECT_DOUBLE_EQ(r.content_height, kTop + 104.0 * 2000 - kContentY + 22);
}

TEST(page_category_test, a_selection_naming_a_vanished_category_shows_the_overview) {
    Fixture fx(numbered(3));
    fx.view.m_selection = "goneAfterRescan";
    Rendered page(fx.view, fx.session, content_page);
    Rendered overview(fx.view, fx.session, [](Frame& f) {
        pages::compute_layout(f);
        return pages::draw_overview(f);
    });
    // Nothing of a category page, and exactly what the overview draws.
    EXPECT_TRUE(page.find(Act::RevealCategory).empty());
    EXPECT_TRUE(page.find(Act::ToggleItem).empty());
    EXPECT_EQ(page.text("Open folder"), nullptr);
    ASSERT_EQ(page.targets.size(), overview.targets.size());
    for (size_t i = 0; i < page.targets.size(); ++i) {
        EXPECT_EQ(page.targets[i].act, overview.targets[i].act);
        EXPECT_EQ(page.targets[i].index, overview.targets[i].index);
        expect_rect(page.targets[i].rect, overview.targets[i].rect, "overview target");
    }
    ASSERT_EQ(page.texts.size(), overview.texts.size());
    for (size_t i = 0; i < page.texts.size(); ++i)
        EXPECT_EQ(page.texts[i].text, overview.texts[i].text);
    EXPECT_EQ(page.content_height, overview.content_height);
}

// [item card]

TEST(page_category_test, unmeasured_items_show_an_ellipsis_while_scanning_then_no_size) {
    const Palette pal = Palette::light();
    const uint32_t track = over(pal.text, pal.bar, 0.09);
    const uint32_t safe = hex(catalog::safety_color(SafetyLevel::Safe));
    struct Case {
        const char* what;
        std::vector<Item> items;
        std::vector<const char*> sizes;            // the size label of each card
        std::vector<std::pair<bool, bool>> fills;  // filled at a quarter, at three quarters
        bool scan_running = true;                  // false: a cancelled scan left them unmeasured
    };
    const Case cases[] = {
        {"none measured",
         {item("a", -1), item("b", -1)},
         {"…", "…"},
         {{false, false}, {false, false}}},
        {"mixed",
         {item("a", 4096), item("b", 2048), item("c", -1), item("d", 0)},
         {"4 KB", "2 KB", "…", "0 B"},
         {{true, true}, {true, false}, {false, false}, {false, false}}},
        {"none measured, the scan cancelled",
         {item("a", -1), item("b", -1)},
         {},
         {{false, false}, {false, false}},
         false},
        {"mixed, the scan cancelled",
         {item("a", 4096), item("b", 2048), item("c", -1), item("d", 0)},
         {"4 KB", "2 KB", "0 B"},
         {{true, true}, {true, false}, {false, false}, {false, false}},
         false},
    };
    for (const bool rtl : {false, true}) {
        Language lang(rtl);
        for (const Case& c : cases) {
            Fixture fx(c.items);
            ScanSessionTestAccess::set_scanning(fx.session, c.scan_running);
            Rendered r(fx.view, fx.session, content_page, kW, kH, rtl);
            const std::string what = std::string(dir_name(rtl)) + " " + c.what;
            std::vector<std::string> sizes;
            for (const Painter::DrawnText& t : r.texts) {
                if (t.font == Font::MonoBold && !t.text.empty()) sizes.push_back(t.text);
            }
            std::vector<std::string> want;
            for (const char* s : c.sizes)
                want.push_back(
                    std::string(s) == "…" ? s : (rtl ? "\u2066" + std::string(s) + "\u2069" : s));
            EXPECT_EQ(sizes, want) << what;

            // The bar runs from x0 = hx + 46 for bw pixels, bw ending 12 before the safety pill,
            // whose label sits 7 inside it.
            const std::string level = I18n::instance().tr("Safe");
            std::vector<const Painter::DrawnText*> pills;
            for (const Painter::DrawnText& t : r.texts) {
                if (t.text == level) pills.push_back(&t);
            }
            ASSERT_EQ(pills.size(), c.items.size()) << what;
            for (size_t i = 0; i < c.items.size(); ++i) {
                const RectF pill = placed(pills[i]->rect, rtl);
                const double x0 = kHx + 46;
                const double bw = pill.x - 7 - 12 - x0;
                const double y = kTop + 104.0 * static_cast<double>(i) + 53;
                for (const auto& [at, filled] :
                     {std::pair{0.25, c.fills[i].first}, {0.75, c.fills[i].second}}) {
                    const RectF p = placed(rect_of(x0 + at * bw, y, 1, 1), rtl);
                    EXPECT_TRUE(near(r.at(static_cast<int>(p.x), static_cast<int>(p.y)),
                                     filled ? safe : track))
                        << what << " card " << i << " at " << at;
                }
            }
        }
    }
}

TEST(page_category_test, the_card_shows_detail_or_path_keep_hint_and_age) {
    const int64_t three_days_ago = static_cast<int64_t>(std::time(nullptr)) - 3 * 86400;
    const std::string long_path = "/home/u/projects/" + std::string(200, 'x') + "/build";
    for (const bool rtl : {false, true}) {
        Language lang(rtl);
        Item with_detail = item("with-detail", 10);
        with_detail.detail = "~/projects/app";
        with_detail.modified = three_days_ago;
        Item long_one = item("long-path", 5);
        long_one.path = long_path;
        Item kept = item("kept-newest", 1);
        kept.keep = KeepReason::Newest;
        kept.safety = SafetyLevel::Risky;
        Fixture fx({with_detail, long_one, kept});
        Rendered r(fx.view, fx.session, content_page, kW, kH, rtl);
        const std::string what = dir_name(rtl);
        const auto wrapped = [&](const std::string& s) {
            return rtl ? "\u2066" + s + "\u2069" : s;
        };

        // The detail when there is one, else the path, cut in the middle to the column.
        const Painter::DrawnText* detail = r.text(wrapped("~/projects/app"));
        ASSERT_NE(detail, nullptr) << what;
        EXPECT_EQ(detail->font, Font::Mono);
        std::vector<const Painter::DrawnText*> monos;
        for (const Painter::DrawnText& t : r.texts) {
            if (t.font == Font::Mono) monos.push_back(&t);
        }
        ASSERT_EQ(monos.size(), 3u) << what;
        const std::string cut = monos[1]->text;
        EXPECT_NE(cut.find("…"), std::string::npos) << what;
        EXPECT_LE(monos[1]->rect.w, kHw - 62) << what;
        EXPECT_EQ(cut.rfind(std::string(rtl ? "\u2066" : "") + "/home/u/", 0), 0u) << what;
        EXPECT_EQ(monos[2]->text, wrapped(kept.path)) << what;

        // The age only where a time is known, with its clock.
        const std::string age =
            I18n::instance().trf("last changed %s", fmt::relative(three_days_ago).c_str());
        const Painter::DrawnText* age_label = r.text(age);
        ASSERT_NE(age_label, nullptr) << what;
        EXPECT_NEAR(age_label->rect.y + age_label->rect.h / 2, kTop + 74, 0.5);
        size_t ages = 0;  // captions on the cards; the entries line sits in the header
        for (const Painter::DrawnText& t : r.texts)
            ages += t.font == Font::Caption && t.rect.y > kTop;
        EXPECT_EQ(ages, 1u) << what;
        const RectF clock = placed(rect_of(kHx + 46, kTop + 70, 11, 11), rtl);
        EXPECT_TRUE(has_ink(r, clock, hex(Palette::light().secondary), 40)) << what;
        const RectF no_clock = placed(rect_of(kHx + 46, kTop + 104 + 70, 11, 11), rtl);
        EXPECT_FALSE(has_ink(r, no_clock, hex(Palette::light().secondary), 40)) << what;

        // The kept newest: the red pill between its name and its size.
        const Painter::DrawnText* hint = r.text(I18n::instance().tr("newest — keep"));
        ASSERT_NE(hint, nullptr) << what;
        EXPECT_EQ(hint->font, Font::CaptionBold);
        EXPECT_EQ(hint->colour, kManualRed) << what;
        const Painter::DrawnText* name = r.text("kept-newest");
        const Painter::DrawnText* size = r.text(wrapped("1 B"));
        ASSERT_TRUE(name && size) << what;
        const RectF h = placed(hint->rect, rtl), n = placed(name->rect, rtl),
                    s = placed(size->rect, rtl);
        EXPECT_GT(h.x, n.x + n.w) << what;
        EXPECT_LT(h.x + h.w, s.x) << what;
        EXPECT_TRUE(has_ink(r, hint->rect, 0xE5484D, 60)) << what;
        size_t hints = 0;
        for (const Painter::DrawnText& t : r.texts)
            hints += t.text == hint->text;
        EXPECT_EQ(hints, 1u) << what;
    }
}

// A page of project items: "Stale ones" between "Safe ones" and "None", the bytes in stale
// projects on the entries line, each card's project activity beside its own age (in its spoken
// name too), and the pills of what is pinned or in use. A page of another kind has none of it.
TEST(page_category_test, a_project_page_offers_stale_ones_and_tells_the_projects_activity) {
    const int64_t now = static_cast<int64_t>(std::time(nullptr));
    constexpr int64_t kDay = 86400, MB = 1000 * 1000;
    for (const bool rtl : {false, true}) {
        Language lang(rtl);
        const std::string what = dir_name(rtl);
        const I18n& i18n = I18n::instance();
        const auto wrapped = [&](const std::string& s) { return I18n::ltr(s, rtl); };

        Item stale = item("stale", 3 * MB);
        stale.project = "/home/u/old";
        stale.project_active = now - 400 * kDay;
        stale.activity = ActivitySource::Git;
        stale.modified = now - 500 * kDay;
        Item fresh = item("fresh", 2 * MB);
        fresh.project = "/home/u/new";
        fresh.project_active = now - 3 * kDay;
        fresh.activity = ActivitySource::JetBrains;
        Item pinned = item("pinned-by-one", MB);
        pinned.keep = KeepReason::Pinned;
        pinned.kept_by = "android-app";
        pinned.safety = SafetyLevel::Risky;
        Item pinned3 = item("pinned-by-three", MB / 2);
        pinned3.keep = KeepReason::Pinned;
        pinned3.kept_by = "a\nb\nc";
        pinned3.safety = SafetyLevel::Risky;
        Item in_use = item("in-use", MB / 4);
        in_use.keep = KeepReason::InUse;
        in_use.safety = SafetyLevel::Risky;
        Fixture fx({stale, fresh, pinned, pinned3, in_use});
        {
            std::vector<CatState> cats = fx.session.categories();
            cats[2].def.listing = ListingKind::Recursive;
            fx.session.replace_model(std::move(cats));
        }
        Rendered r(fx.view, fx.session, content_page, kW, kH, rtl);

        // The row from the end edge: Open folder, None, Stale ones, Safe ones, 8 apart.
        const HitTarget* open = only(r, Act::RevealCategory, 2);
        const HitTarget* none = only(r, Act::SelectNone, 0);
        const HitTarget* stale_b = only(r, Act::SelectStale, 0);
        const HitTarget* safe = only(r, Act::SelectAllSafe, 0);
        ASSERT_TRUE(open && none && stale_b && safe) << what;
        const RectF o = placed(open->rect, rtl), n = placed(none->rect, rtl),
                    st = placed(stale_b->rect, rtl), sa = placed(safe->rect, rtl);
        EXPECT_NEAR(o.x + o.w, kHx + kHw, 1e-3) << what;
        EXPECT_NEAR(n.x + n.w, o.x - 8, 1e-3) << what;
        EXPECT_NEAR(st.x + st.w, n.x - 8, 1e-3) << what;
        EXPECT_NEAR(sa.x + sa.w, st.x - 8, 1e-3) << what;
        EXPECT_FLOAT_EQ(st.y, kHy + 8);
        EXPECT_NE(r.text(i18n.tr("Stale ones")), nullptr) << what;
        ViewState clicked;
        clicked.m_targets = r.targets;
        EXPECT_EQ(clicked.hit_test(stale_b->rect.x + 4, stale_b->rect.y + 15).act, Act::SelectStale)
            << what;
        bool spoken_button = false;
        for (const Element& e : r.elements)
            spoken_button |= e.act == Act::SelectStale && e.role == Role::PushButton &&
                             e.name == i18n.tr("Stale ones") && e.part == Part::PageButtons;
        EXPECT_TRUE(spoken_button) << what;

        // The entries line: only the stale project's 3 MB, not the recent one's.
        const std::string entries =
            i18n.trn("%s entry · %s in total", 5, wrapped(fmt::count(5)).c_str(),
                     wrapped(fmt::bytes(3 * MB + 2 * MB + MB + MB / 2 + MB / 4)).c_str()) +
            " · " + i18n.trf("%s in stale projects", wrapped(fmt::bytes(3 * MB)).c_str());
        const Painter::DrawnText* line = r.text(entries);
        ASSERT_NE(line, nullptr) << what << " " << entries;
        EXPECT_NEAR(line->rect.y + line->rect.h / 2, kHy + 45 + 9, 1) << what;
        // Below the buttons it may run past where they start.
        EXPECT_EQ(line->font, Font::Caption);

        // The stale card: its age, then after a gap its project's activity, on the age's line.
        const std::string age =
            i18n.trf("last changed %s", fmt::relative(stale.modified, now).c_str());
        const std::string active =
            i18n.trf("project active %s", fmt::relative(stale.project_active, now).c_str());
        const Painter::DrawnText* age_t = r.text(age);
        const Painter::DrawnText* active_t = r.text(active);
        ASSERT_TRUE(age_t && active_t) << what;
        const RectF a = placed(age_t->rect, rtl), ac = placed(active_t->rect, rtl);
        EXPECT_NEAR(ac.x, a.x + a.w + 15, 0.5) << what;
        EXPECT_NEAR(ac.y, a.y, 0.01) << what;
        EXPECT_EQ(active_t->font, Font::Caption);
        // The fresh card has no age of its own: its activity takes the age's place.
        const Painter::DrawnText* fresh_t =
            r.text(i18n.trf("project active %s", fmt::relative(fresh.project_active, now).c_str()));
        ASSERT_NE(fresh_t, nullptr) << what;
        EXPECT_NEAR(placed(fresh_t->rect, rtl).x, kHx + 46, 0.5) << what;
        // The spoken names say the same, after the age.
        std::vector<std::string> names;
        for (const Element& e : r.elements) {
            if (e.act == Act::ToggleItem) names.push_back(e.name);
        }
        ASSERT_EQ(names.size(), 5u) << what;
        EXPECT_NE(names[0].find(age + ", " + active), std::string::npos) << names[0];
        EXPECT_NE(names[1].find(", " + i18n.trf("project active %s",
                                                fmt::relative(fresh.project_active, now).c_str())),
                  std::string::npos)
            << names[1];
        EXPECT_EQ(names[2].find("project active"), std::string::npos) << names[2];

        // The pills: the one pinning project by name, three by their count, an IDE in use.
        for (const std::string& pill :
             {i18n.trf("used by %s", wrapped("android-app").c_str()),
              i18n.trn("used by %s project", 3, wrapped(fmt::count(3)).c_str()),
              std::string(i18n.tr("in use"))}) {
            const Painter::DrawnText* t = r.text(pill);
            ASSERT_NE(t, nullptr) << what << " " << pill;
            EXPECT_EQ(t->font, Font::CaptionBold) << pill;
            EXPECT_EQ(t->colour, kManualRed) << pill;
        }
        EXPECT_EQ(r.text(i18n.tr("newest — keep")), nullptr) << what;
    }

    // The same items on a page of another kind: no button, no stale figure.
    Item stale = item("stale", 100);
    stale.project = "/home/u/old";
    stale.project_active = now - 400 * kDay;
    Fixture plain({stale});
    Rendered r(plain.view, plain.session, content_page);
    EXPECT_TRUE(r.find(Act::SelectStale).empty());
    for (const Painter::DrawnText& t : r.texts)
        EXPECT_EQ(t.text.find("stale projects"), std::string::npos) << t.text;
}

// The keep pin at the end of each card's first line, mirrored with the card; a click on it
// keeps rather than ticks. A kept item wears its hint where the newest wears "newest — keep",
// and its check box fades.
TEST(page_category_test, every_card_has_a_keep_pin_and_a_kept_one_says_who_keeps_it) {
    for (const bool rtl : {false, true}) {
        Language lang(rtl);
        const std::string what = dir_name(rtl);
        Item mine = item("mine", 30);
        model::set_user_keep(mine, true);
        Item marked = item("marked", 20);
        marked.keep = KeepReason::Marker;
        marked.kept_by = "/home/u/.gradle";
        Fixture fx({mine, marked, item("free", 10)});
        Rendered r(fx.view, fx.session, content_page, kW, kH, rtl);
        for (int32_t i = 0; i < 3; ++i) {
            const HitTarget* pin = only(r, Act::ToggleKeep, i);
            ASSERT_NE(pin, nullptr) << what << " " << i;
            // 16 pixels at the end of the 720-pixel text column, in a 26-pixel square.
            const double y = kTop + 104 * i + 8 + (20 - 16) / 2 - 5;
            expect_rect(pin->rect, placed(rect_of(kHx + 46 + 720 - 16 - 5, y, 26, 26), rtl),
                        what + " pin " + std::to_string(i));
            ViewState v;
            v.m_targets = r.targets;
            EXPECT_EQ(v.hit_test(pin->rect.x + 13, pin->rect.y + 13).act, Act::ToggleKeep);
            EXPECT_EQ(v.hit_test(pin->rect.x + 13, pin->rect.y + 13).index, i);
            EXPECT_EQ(v.hit_test(pin->rect.x + 13, pin->rect.y + 40).act, Act::ToggleItem);
        }
        // The user's pin is filled with the accent; a pin not kept by the user is outlined.
        const HitTarget* mine_pin = only(r, Act::ToggleKeep, 0);
        const HitTarget* marked_pin = only(r, Act::ToggleKeep, 1);
        ASSERT_TRUE(mine_pin && marked_pin);
        const uint32_t accent = hex(Palette::light().accent);
        EXPECT_TRUE(has_ink(r, mine_pin->rect, accent, 30)) << what;
        EXPECT_FALSE(has_ink(r, marked_pin->rect, accent, 30)) << what;
        // The pin is tilted towards the end edge: its needle ends at the start side below.
        const RectF glyph = rect_of(mine_pin->rect.x + 5, mine_pin->rect.y + 5, 16, 16);
        const RectF start_low =
            rtl ? rect_of(glyph.x + 11, glyph.y + 12, 5, 4) : rect_of(glyph.x, glyph.y + 12, 5, 4);
        const RectF end_low =
            rtl ? rect_of(glyph.x, glyph.y + 12, 5, 4) : rect_of(glyph.x + 11, glyph.y + 12, 5, 4);
        EXPECT_TRUE(has_ink(r, start_low, accent, 60)) << what;
        EXPECT_FALSE(has_ink(r, end_low, accent, 60)) << what;

        const Painter::DrawnText* by_you = r.text(I18n::instance().tr("kept by you"));
        const Painter::DrawnText* by_marker = r.text(I18n::instance().tr("kept by .dustwren-keep"));
        ASSERT_TRUE(by_you && by_marker) << what;
        EXPECT_EQ(by_you->font, Font::CaptionBold);
        EXPECT_EQ(by_you->colour, kManualRed) << what;
        EXPECT_NEAR(by_you->rect.y + by_you->rect.h / 2, kTop + 10 + by_you->rect.h / 2, 4);
        EXPECT_NEAR(by_marker->rect.y, by_you->rect.y + 104, 0.5);
        EXPECT_EQ(r.text(I18n::instance().tr("newest — keep")), nullptr) << what;

        // The kept card's empty box fades towards the card; the free one's edge stays.
        const RectF box0 = placed(rect_of(kHx + 16, kTop + 48 - 9, 18, 18), rtl);
        const RectF box2 = placed(rect_of(kHx + 16, kTop + 208 + 48 - 9, 18, 18), rtl);
        const uint32_t edge = hex(Palette::light().control_edge);
        EXPECT_FALSE(has_ink(r, box0, edge, 8)) << what;
        EXPECT_TRUE(has_ink(r, box2, edge, 8)) << what;
    }
}

// [remove-by-hand page]

TEST(page_category_test, the_remove_by_hand_page_lists_each_item_with_its_button_and_reason) {
    const std::string long_reason(400, 'r');
    for (const int width : {1100, 1800}) {
        for (const bool rtl : {false, true}) {
            Language lang(rtl);
            Fixture fx({});
            Item sized = item("sized", 2048);
            sized.detail = "Permission denied";
            Item unmeasured = item("unmeasured", -1);
            Item wordy = item("wordy", 10);
            wordy.detail = long_reason;
            ScanSessionTestAccess::set_manual(fx.session, {sized, unmeasured, wordy});
            fx.view.m_selection = kManualPage;
            Rendered r(fx.view, fx.session, content_page, width, kH, rtl);
            const std::string what = std::string(dir_name(rtl)) + " " + std::to_string(width);

            const double content_w = width - 268;
            const double hw = content_w - 50;
            ASSERT_NE(r.text(I18n::instance().tr("Remove manually")), nullptr) << what;

            // The explanation's lines are 18 apart from hy + 26; the list starts 14 below them,
            // but never above hy + 70.
            const std::string explanation = I18n::instance().tr(
                "These are outside this app's reach — usually because it runs in a sandbox. "
                "Your "
                "file manager has full access: one click opens the location with the item "
                "selected.");
            int lines = 0;
            for (const Painter::DrawnText& t : r.texts)
                lines += t.font == Font::Body && explanation.find(t.text) != std::string::npos;
            ASSERT_GE(lines, 1) << what;
            const double top = std::max(kHy + 70, kHy + 26 + 18.0 * lines + 14);

            const Painter::DrawnText* show = r.text(I18n::instance().tr("Show in file manager"));
            ASSERT_NE(show, nullptr) << what;
            const double bw = show->rect.w + 30;
            for (int i = 0; i < 3; ++i) {
                const HitTarget* t = only(r, Act::OpenManualItem, i);
                if (!t) continue;
                const double card_y = top + 74.0 * i;
                expect_rect(t->rect,
                            placed(rect_of(kHx + hw - bw - 14, card_y + 18, bw, 30), rtl, width),
                            what + " button " + std::to_string(i));
            }
            EXPECT_EQ(r.targets.size(), 3u) << what;

            // Reasons as red pills, cut to the text column; none for an item without one.
            const double text_w = hw - 34 - bw - 20;
            std::vector<const Painter::DrawnText*> pills;
            for (const Painter::DrawnText& t : r.texts) {
                if (t.font == Font::CaptionBold) pills.push_back(&t);
            }
            ASSERT_EQ(pills.size(), 2u) << what;
            EXPECT_EQ(pills[0]->text, "Permission denied") << what;
            EXPECT_NEAR(placed(pills[0]->rect, rtl, width).x, kHx + 20 + 7, 1e-3) << what;
            EXPECT_NEAR(pills[0]->rect.y + pills[0]->rect.h / 2,
                        top + 46 + (pills[0]->rect.h + 5) / 2, 0.5)
                << what;
            EXPECT_EQ(pills[0]->colour, kManualRed) << what;
            EXPECT_TRUE(has_ink(r, pills[0]->rect, 0xE5484D, 60)) << what;
            EXPECT_EQ(pills[1]->text.rfind("rrrr", 0), 0u) << what;
            EXPECT_NE(pills[1]->text.find("…"), std::string::npos) << what;
            EXPECT_LE(pills[1]->rect.w, text_w - 10) << what;
            EXPECT_NEAR(pills[1]->rect.y + pills[1]->rect.h / 2,
                        top + 148 + 46 + (pills[1]->rect.h + 5) / 2, 0.5)
                << what;

            // A size only where it was measured.
            const auto wrapped = [&](const std::string& s) {
                return rtl ? "\u2066" + s + "\u2069" : s;
            };
            EXPECT_NE(r.text(wrapped("2 KB")), nullptr) << what;
            EXPECT_NE(r.text(wrapped("10 B")), nullptr) << what;
            size_t sizes = 0;
            for (const Painter::DrawnText& t : r.texts)
                sizes += t.font == Font::MonoBold;
            EXPECT_EQ(sizes, 2u) << what;
            EXPECT_NE(r.text(wrapped(unmeasured.path)), nullptr) << what;
            // No pill at all where there is no reason: the card is bare where one would start.
            const RectF bare = placed(rect_of(kHx + 27, top + 74 + 55, 1, 1), rtl, width);
            EXPECT_EQ(r.at(static_cast<int>(bare.x), static_cast<int>(bare.y)),
                      hex(Palette::light().bar))
                << what;

            EXPECT_DOUBLE_EQ(r.content_height, top + 74.0 * 3 - kContentY + 22) << what;
        }
    }
}

TEST(page_category_test, remove_by_hand_cards_outside_the_band_are_not_registered) {
    Fixture fx({});
    for (int i = 0; i < 30; ++i)
        ScanSessionTestAccess::add_manual(fx.session, item("m" + std::to_string(i), 1));
    fx.view.m_selection = kManualPage;
    fx.view.m_scroll = 74 * 10;
    Rendered r(fx.view, fx.session, content_page);
    std::vector<int32_t> registered;
    for (const HitTarget& t : r.find(Act::OpenManualItem))
        registered.push_back(t.index);
    ASSERT_FALSE(registered.empty());
    // Contiguous, and each registered card overlaps the band while its neighbours do not.
    const HitTarget first = r.find(Act::OpenManualItem, registered.front())[0];
    const double top = first.rect.y - 18 - 74.0 * registered.front() + fx.view.m_scroll;
    for (size_t k = 0; k < registered.size(); ++k)
        EXPECT_EQ(registered[k], registered.front() + static_cast<int32_t>(k));
    const auto overlaps = [&](int i) {
        const double y = top - fx.view.m_scroll + 74.0 * i;
        return y + 66 >= kContentY && y <= kContentBottom;
    };
    EXPECT_TRUE(overlaps(registered.front()));
    EXPECT_TRUE(overlaps(registered.back()));
    EXPECT_FALSE(overlaps(registered.front() - 1));
    EXPECT_FALSE(overlaps(registered.back() + 1));
    EXPECT_EQ(r.text("m" + std::to_string(registered.front() - 1)), nullptr);
    EXPECT_EQ(r.text("m" + std::to_string(registered.back() + 1)), nullptr);
    EXPECT_DOUBLE_EQ(r.content_height, top + 74.0 * 30 - kContentY + 22);
}

// [footer]

TEST(page_category_test, the_footer_shows_the_selection_and_enables_deletion_only_for_it) {
    struct Case {
        const char* what;
        int64_t size;  // of the one item; -1 unmeasured
        bool ticked;
        const char* amount;  // as shown before any direction marks
        bool wide;           // pushes the divider beyond 222
    };
    const int64_t pb = int64_t{1} << 50;
    const Case cases[] = {
        {"nothing ticked", 1, false, "—", false},
        {"one byte", 1, true, "1 B", false},
        {"unmeasured", -1, true, "0 B", false},
        {"very wide", 4000 * pb, true, "4,000.00 PB", true},
    };
    for (const bool dark : {false, true}) {
        const Palette pal = dark ? Palette::dark_() : Palette::light();
        for (const bool rtl : {false, true}) {
            Language lang(rtl);
            for (const Case& c : cases) {
                Fixture fx({item("x", c.size, c.ticked), item("y", 1024)});
                Rendered r(fx.view, fx.session, footer_only, kW, kH, rtl, pal);
                const std::string what =
                    std::string(dark ? "dark " : "light ") + dir_name(rtl) + " " + c.what;
                const auto wrapped = [&](const std::string& s) {
                    return rtl ? "\u2066" + s + "\u2069" : s;
                };

                // The amount: the accent colour when something is ticked, a faded dash else.
                const std::string shown = c.ticked ? wrapped(c.amount) : c.amount;
                const Painter::DrawnText* amount = r.text(shown);
                ASSERT_NE(amount, nullptr) << what;
                EXPECT_EQ(amount->font, Font::Hero);
                EXPECT_EQ(rgb_of(rgb_to_hex(amount->colour)),
                          hex(c.ticked ? pal.accent : pal.secondary))
                    << what;
                EXPECT_DOUBLE_EQ(amount->alpha, c.ticked ? 1.0 : 0.5) << what;
                EXPECT_NEAR(placed(amount->rect, rtl).x, 22, 1e-3) << what;
                if (c.ticked) {
                    EXPECT_TRUE(has_ink(r, amount->rect, hex(pal.accent), 12)) << what;
                }

                // The divider: at 222, or the amount's width + 52 once that width + 30 passes
                // 200.
                const double aw = amount->rect.w;
                EXPECT_EQ(aw + 30 > 200, c.wide) << what << " width " << aw;
                const double d = c.wide ? aw + 52 : 222;
                const RectF column = placed(rect_of(d, kFooterY + 16, 1, 42), rtl);
                EXPECT_EQ(r.at(static_cast<int>(column.x), kFooterY + 37), hex(pal.divider))
                    << what;
                EXPECT_NE(r.at(static_cast<int>(column.x) + (rtl ? -2 : 2), kFooterY + 37),
                          hex(pal.divider))
                    << what;

                const std::string count = I18n::instance().trn(
                    "%s item ticked", c.ticked ? 1 : 0, wrapped(c.ticked ? "1" : "0").c_str());
                const Painter::DrawnText* selected = r.text(count);
                ASSERT_NE(selected, nullptr) << what << " " << count;
                EXPECT_NEAR(placed(selected->rect, rtl).x, d + 18, 1e-3) << what;
                const std::string total = I18n::instance().trf(
                    "found in total: %s",
                    wrapped(fmt::bytes(c.size > 0 ? c.size + 1024 : 1024)).c_str());
                const Painter::DrawnText* found = r.text(total);
                ASSERT_NE(found, nullptr) << what << " " << total;
                EXPECT_EQ(rgb_of(rgb_to_hex(found->colour)), hex(pal.secondary)) << what;
                EXPECT_NEAR(placed(found->rect, rtl).x, d + 18, 1e-3) << what;

                // The deletion button, 22 from the end edge, centred in the footer.
                const Painter::DrawnText* label = r.text(I18n::instance().tr("Delete permanently"));
                ASSERT_NE(label, nullptr) << what;
                const double bw = label->rect.w + 40;
                const RectF button_ltr = rect_of(kW - 22 - bw, kFooterY + 19, bw, 36);
                const RectF button = placed(button_ltr, rtl);
                const int bx = static_cast<int>(button.x) + 6, by = kFooterY + 37;
                if (c.ticked) {
                    const HitTarget* clean = only(r, Act::Clean, 0);
                    if (clean) expect_rect(clean->rect, button, what);
                    EXPECT_EQ(rgb_of(rgb_to_hex(label->colour)), 0xFFFFFFu) << what;
                    EXPECT_DOUBLE_EQ(label->alpha, 1.0) << what;
                    // Near the start of the gradient from #FF599E.
                    EXPECT_TRUE(near(r.at(bx, by), 0xFF5FA0, 24)) << what;
                } else {
                    EXPECT_TRUE(r.find(Act::Clean).empty()) << what;
                    EXPECT_EQ(rgb_of(rgb_to_hex(label->colour)), hex(pal.secondary)) << what;
                    EXPECT_DOUBLE_EQ(label->alpha, 0.6) << what;
                    EXPECT_TRUE(near(r.at(bx, by), over(pal.control, pal.bar, 0.55))) << what;
                }
                EXPECT_EQ(r.targets.size(), c.ticked ? 1u : 0u) << what;

                // "deletes immediately" ends 16 before the button, in both states.
                const Painter::DrawnText* note = r.text(I18n::instance().tr("deletes immediately"));
                ASSERT_NE(note, nullptr) << what;
                const RectF n = placed(note->rect, rtl);
                EXPECT_NEAR(n.x + n.w, button_ltr.x - 16, 1e-3) << what;
            }
        }
    }
}

// The selection count takes the noun form the number needs in the language.
TEST(page_category_test, the_footer_counts_with_the_languages_plural_forms) {
    struct Case {
        const char* lang;
        int ticked;
        const char* line;
    };
    const Case cases[] = {
        {"ru", 1, "Отмечен 1 элемент"},    {"ru", 3, "Отмечено 3 элемента"},
        {"ru", 5, "Отмечено 5 элементов"}, {"en", 0, "0 items ticked"},
        {"en", 1, "1 item ticked"},        {"en", 2, "2 items ticked"},
        {"de", 1, "1 Element angehakt"},   {"de", 2, "2 Elemente angehakt"},
    };
    for (const Case& c : cases) {
        I18n::instance().set_language(c.lang);
        std::vector<Item> items;
        for (int i = 0; i < 6; ++i)
            items.push_back(item("i" + std::to_string(i), 100, i < c.ticked));
        Fixture fx(items);
        Rendered r(fx.view, fx.session, footer_only);
        EXPECT_NE(r.text(c.line), nullptr) << c.lang << " " << c.ticked;
    }
    I18n::instance().set_language("en");
}

TEST(page_category_test, the_footer_status_line_is_the_last_deletion_or_the_total) {
    const Palette pal = Palette::light();
    struct Case {
        std::string message;
        bool failure;
        bool shown;  // the message, else the total
    };
    const Case cases[] = {
        {"", false, false},
        {"12 KB freed", false, true},
        {"Could not delete: " + std::string(200, 'z'), true, true},
    };
    for (const Case& c : cases) {
        Fixture fx({item("x", 4096)});
        ScanSessionTestAccess::set_outcome(fx.session, c.message, c.failure);
        Rendered r(fx.view, fx.session, footer_only);
        const Painter::DrawnText* total = r.text("found in total: 4 KB");
        EXPECT_EQ(total != nullptr, !c.shown) << c.message;
        if (!c.shown) continue;
        const Painter::DrawnText* status = nullptr;
        for (const Painter::DrawnText& t : r.texts) {
            if (t.font == Font::Caption && t.text.rfind(c.message.substr(0, 10), 0) == 0)
                status = &t;
        }
        ASSERT_NE(status, nullptr) << c.message;
        // Success in the colour of success, a failure in the colour of danger.
        EXPECT_EQ(rgb_of(rgb_to_hex(status->colour)), hex(c.failure ? pal.danger_fg : pal.ok_fg));
        EXPECT_LE(status->rect.w, 340);
        EXPECT_EQ(status->text == c.message, c.message.size() < 50) << status->text;
        EXPECT_NEAR(status->rect.x, 222 + 18, 1e-3);
    }
}

// [snapshot window]

TEST(page_category_test, the_items_a_paint_copies_cover_every_card_that_shows) {
    // The window copies a screenful around the scroll offset; a page drawn from it must equal
    // the page drawn from all the items, at either end, in between and in a tall window.
    Fixture fx(numbered(300));
    struct Case {
        double scroll;
        int h;
    };
    const Case cases[] = {
        {0, 720},         {52, 720},        {104 * 3 + 1, 720}, {104 * 150 - 7, 720},
        {104 * 297, 720}, {104 * 40, 1600}, {-20, 400}};
    for (const Case& c : cases) {
        fx.view.m_scroll = c.scroll;
        const Rendered windowed(
            fx.view, fx.session.snapshot("page", pages::category_item_window(c.scroll, c.h)),
            content_page, kW, c.h);
        const Rendered whole(fx.view, fx.session.snapshot("page"), content_page, kW, c.h);
        EXPECT_EQ(windowed.bytes(), whole.bytes()) << c.scroll << " in " << c.h;
        EXPECT_EQ(windowed.find(Act::ToggleItem).size(), whole.find(Act::ToggleItem).size())
            << c.scroll;
        EXPECT_FALSE(windowed.find(Act::ToggleItem).empty()) << c.scroll;
    }
}

// [locking]

TEST(page_category_test, the_pages_and_the_footer_read_the_model_under_the_sessions_lock) {
    // A worker keeps publishing as a scan and a deletion do; a read without the lock meets
    // items being freed, which the address sanitizer reports.
    Fixture fx(numbered(30));
    ScanSessionTestAccess::set_manual(fx.session, numbered(5));
    std::atomic<bool> stop{false};
    std::thread worker([&] {
        for (int round = 0; !stop.load(); ++round) {
            ScanSessionTestAccess::edit_model(
                fx.session, [&](std::vector<CatState>& cats, std::vector<Item>& manual) {
                    CatState& c = cats.back();
                    c.set_items(numbered(20 + round % 15, round));
                    c.toggle(round % 7);
                    c.scanning = round % 3 == 0;
                    manual = numbered(1 + round % 6);
                });
            ScanSessionTestAccess::set_outcome(fx.session, round % 2 ? "1 KB freed" : "", false);
            // Room for the painter to take the lock between two publications.
            std::this_thread::sleep_for(std::chrono::microseconds(50));
        }
    });
    for (const char* page : {"page", kManualPage, "goneAfterRescan"}) {
        fx.view.m_selection = page;
        for (int i = 0; i < 10; ++i) {
            Rendered r(fx.view, fx.session, [](Frame& f) {
                pages::compute_layout(f);
                pages::draw_content(f);
                pages::draw_footer(f);
            });
            EXPECT_FALSE(r.texts.empty()) << page;
        }
    }
    stop = true;
    worker.join();
}

// The line sits on the card's last row, at its end, clear of the age at its start.
TEST(page_category_test, the_frees_line_ends_the_cards_last_row) {
    const int64_t an_hour_ago = static_cast<int64_t>(std::time(nullptr)) - 3600;
    for (const bool rtl : {false, true}) {
        Language lang(rtl);
        Item linked = item("linked", 40960);
        linked.frees = 4096;
        linked.modified = an_hour_ago;
        Fixture fx({linked, item("plain", 300)});
        Rendered r(fx.view, fx.session, content_page, kW, kH, rtl);
        const std::string what = dir_name(rtl);
        const std::string line = report::frees_line(linked);
        ASSERT_FALSE(line.empty());
        const Painter::DrawnText* t = r.text(line);
        ASSERT_NE(t, nullptr) << what;
        EXPECT_EQ(t->font, Font::Caption);
        const RectF at = placed(t->rect, rtl);
        EXPECT_NEAR(at.y + at.h / 2, kTop + 74, 0.5) << what;
        EXPECT_NEAR(at.x + at.w, kHx + kHw - 16, 1) << what;
        const Painter::DrawnText* age =
            r.text(I18n::instance().trf("last changed %s", fmt::relative(an_hour_ago).c_str()));
        ASSERT_NE(age, nullptr) << what;
        EXPECT_LT(placed(age->rect, rtl).x + placed(age->rect, rtl).w, at.x) << what;
        size_t lines = 0;
        for (const Painter::DrawnText& d : r.texts)
            lines += d.text == line;
        EXPECT_EQ(lines, 1u) << what;
    }
}

}  // namespace
