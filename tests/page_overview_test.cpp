// The overview page rendered offscreen: what a user can click (targets in both directions), the
// colours of the hero card and the ring, the ring's gaps and labels for a whole and a tiny area,
// the legend's percentages, the ranking's limit, the full-page states, and painting while a
// worker publishes.

#include "page_overview.h"
#include "session_access.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <cmath>
#include <cstdint>
#include <iterator>
#include <mutex>
#include <set>
#include <string>
#include <thread>
#include <vector>

#include "format.h"
#include "i18n.h"
#include "render_support.h"

namespace {

using render_support::contrast;
using render_support::near;
using render_support::Rendered;
using render_support::rgb_of;

constexpr int64_t MB = 1024 * 1024;
constexpr double kPi = 3.14159265358979323846;

// At 1100 x 720 the content band is (268, 46, 832, 600): the page starts at x 290, y 68 and is
// 782 wide; the chart card is (290, 216, 782, 268), its ring centred at (424, 350), radii 110
// and 63.8; the legend starts at x 562; the consumers card at y 504.
constexpr double kCx = 424, kCy = 350, kOuter = 110, kInner = 63.8;

Item item(const std::string& path, int64_t size, SafetyLevel safety = SafetyLevel::Safe,
          bool selected = false) {
    Item it;
    it.path = path;
    it.name = path;
    it.size = size;
    it.size_known = size >= 0;
    it.safety = safety;
    it.selected = selected;
    return it;
}

CatState cat(const std::string& id, GroupKind g, const std::vector<int64_t>& sizes) {
    CatState c;
    c.def.id = id;
    c.def.title = id;
    c.def.group = g;
    c.def.glyph = Glyph::Cube;
    c.did_scan = true;
    std::vector<Item> items;
    for (const int64_t s : sizes)
        items.push_back(item("/home/u/" + id + "/" + std::to_string(items.size()), s));
    c.set_items(std::move(items));
    return c;
}

// Three areas (IDEs 350 MB, JavaScript 200 MB, Java 100 MB) and four ranked categories; a
// category without items and one whose only item is empty take part in neither.
void fill_standard(ScanSession& s) {
    ScanSessionTestAccess::set_categories(s, {
                                                 cat("jetbrains", GroupKind::Ides, {300 * MB}),
                                                 cat("gradle", GroupKind::Java, {100 * MB}),
                                                 cat("vscode", GroupKind::Ides, {50 * MB, -1}),
                                                 cat("pip", GroupKind::Python, {}),
                                                 cat("logs", GroupKind::Logs, {0}),
                                                 cat("npm", GroupKind::JavaScript, {200 * MB}),
                                             });
}

// The content band as draw_all lays it out, the window filled, then the content page.
Rendered overview(const ViewState& v, const ScanSession& s, bool rtl = false, int h = 720,
                  const Palette& palette = Palette::light()) {
    return Rendered(
        v, s,
        [](Frame& f) {
            pages::compute_layout(f);
            f.p.fill_window(f.p.palette().window);
            return pages::draw_content(f);
        },
        1100, h, rtl, palette);
}

// Sets the interface to Arabic for one test and back to English after it.
struct Arabic {
    Arabic() { I18n::instance().set_language("ar"); }
    ~Arabic() { I18n::instance().set_language("en"); }
};

const Painter::DrawnText* find_text(const Rendered& r, const std::string& text, Font font) {
    for (const Painter::DrawnText& d : r.texts) {
        if (d.text == text && d.font == font) return &d;
    }
    return nullptr;
}

// `fg` over `bg` at `alpha`, channel by channel, as 0xRRGGBB.
uint32_t blend(uint32_t fg, uint32_t bg, double alpha) {
    uint32_t out = 0;
    for (int shift : {0, 8, 16}) {
        const double f = (fg >> shift) & 0xFF;
        const double b = (bg >> shift) & 0xFF;
        out |= static_cast<uint32_t>(std::lround(f * alpha + b * (1 - alpha))) << shift;
    }
    return out;
}

// The colour of the diagonal gradient `from` -> `to` over the rectangle (x, y, w, h) at the
// centre of pixel (px, py).
uint32_t gradient_at(uint32_t from, uint32_t to, double x, double y, double w, double h, int px,
                     int py) {
    const double t = ((px + 0.5 - x) * w + (py + 0.5 - y) * h) / (w * w + h * h);
    return blend(to, from, t);
}

// The pixel of the ring at `angle` (radians, clockwise from three o'clock) and `radius`.
uint32_t ring_at(const Rendered& r, double cx, double angle, double radius) {
    return r.at(static_cast<int>(std::floor(cx + std::cos(angle) * radius)),
                static_cast<int>(std::floor(kCy + std::sin(angle) * radius)));
}

// `s` as the painter protects it for reading left to right.
std::string wrapped(bool rtl, const std::string& s) {
    return rtl ? "\u2066" + s + "\u2069" : s;
}

// `inner` lies wholly inside `outer`.
bool inside(const RectF& inner, const RectF& outer) {
    return inner.x >= outer.x && inner.y >= outer.y && inner.x + inner.w <= outer.x + outer.w &&
           inner.y + inner.h <= outer.y + outer.h;
}

bool overlap(const RectF& a, const RectF& b) {
    return a.x < b.x + b.w && b.x < a.x + a.w && a.y < b.y + b.h && b.y < a.y + a.h;
}

TEST(page_overview_test, targets_in_both_directions_with_exact_mirrored_rectangles) {
    ScanSession s;
    fill_standard(s);
    ViewState v;
    struct Want {
        Act act;
        int32_t index;
        std::string label;  // the text its row shows
    };
    // Legend rows by area, largest first, indexed by their group; consumers by size, indexed by
    // their position in the category list.
    const std::vector<Want> want = {
        {Act::LegendEntry, static_cast<int32_t>(GroupKind::Ides),
         catalog::group_title(GroupKind::Ides)},
        {Act::LegendEntry, static_cast<int32_t>(GroupKind::JavaScript),
         catalog::group_title(GroupKind::JavaScript)},
        {Act::LegendEntry, static_cast<int32_t>(GroupKind::Java),
         catalog::group_title(GroupKind::Java)},
        {Act::TopConsumer, 0, "jetbrains"},
        {Act::TopConsumer, 5, "npm"},
        {Act::TopConsumer, 1, "gradle"},
        {Act::TopConsumer, 2, "vscode"},
    };
    const Rendered ltr = overview(v, s);
    ASSERT_EQ(ltr.targets.size(), want.size());
    for (size_t i = 0; i < want.size(); ++i) {
        SCOPED_TRACE(i);
        const HitTarget& t = ltr.targets[i];
        EXPECT_EQ(t.act, want[i].act);
        EXPECT_EQ(t.index, want[i].index);
        // The row shows what its action names, and lies in the page, clear of the scroll
        // indicator along the end edge.
        EXPECT_TRUE(std::any_of(ltr.texts.begin(), ltr.texts.end(),
                                [&](const Painter::DrawnText& d) {
                                    return d.text == want[i].label && inside(d.rect, t.rect);
                                }))
            << want[i].label;
        EXPECT_GE(t.rect.x, ltr.content.x);
        EXPECT_LE(t.rect.x + t.rect.w, ltr.content.x + ltr.content.w - 28);
        for (size_t k = 0; k < i; ++k)
            EXPECT_FALSE(overlap(t.rect, ltr.targets[k].rect)) << k;
        if (i == 0 || t.act != ltr.targets[i - 1].act) continue;
        // A list's rows share their column and follow one another down.
        const RectF& above = ltr.targets[i - 1].rect;
        EXPECT_EQ(t.rect.x, above.x);
        EXPECT_EQ(t.rect.w, above.w);
        EXPECT_GE(t.rect.y, above.y + above.h);
    }
    // The legend stands beside the ring, and the consumers below the chart.
    EXPECT_GE(ltr.targets[0].rect.x, kCx + kOuter);
    EXPECT_GT(ltr.targets[3].rect.y, kCy + kOuter);

    I18n::instance().set_language("ar");
    const Rendered rtl = overview(v, s, true);
    I18n::instance().set_language("en");
    ASSERT_EQ(rtl.targets.size(), want.size());
    for (size_t i = 0; i < want.size(); ++i) {
        SCOPED_TRACE(i);
        const HitTarget& t = rtl.targets[i];
        const RectF& w = ltr.targets[i].rect;
        EXPECT_EQ(t.act, want[i].act);
        EXPECT_EQ(t.index, want[i].index);
        EXPECT_EQ(t.rect.x, 1100 - w.x - w.w);
        EXPECT_EQ(t.rect.y, w.y);
        EXPECT_EQ(t.rect.w, w.w);
        EXPECT_EQ(t.rect.h, w.h);
    }
    EXPECT_EQ(rtl.content_height, ltr.content_height);

    // Scrolled as far as its height allows, the page shows its last row whole, with its margin
    // below it.
    ViewState end = v;
    end.m_scroll = ltr.content_height - ltr.content.h;
    const Rendered scrolled = overview(end, s);
    const RectF last = scrolled.targets.back().rect;
    EXPECT_GE(last.y, scrolled.content.y);
    EXPECT_LE(last.y + last.h, scrolled.content.y + scrolled.content.h - 22);
}

TEST(page_overview_test, scrolling_moves_the_page_but_not_its_height) {
    ScanSession s;
    fill_standard(s);
    ViewState v;
    const Rendered still = overview(v, s);
    v.m_scroll = 100;
    const Rendered scrolled = overview(v, s);
    EXPECT_EQ(scrolled.content_height, still.content_height);
    ASSERT_EQ(scrolled.targets.size(), still.targets.size());
    for (size_t i = 0; i < still.targets.size(); ++i)
        EXPECT_EQ(scrolled.targets[i].rect.y, still.targets[i].rect.y - 100) << i;
    // The hero card now starts 32 above the window's top; the content band's clip cuts it at 46.
    EXPECT_EQ(scrolled.at(681, 45), rgb_of(Palette::light().window));
    EXPECT_TRUE(
        near(scrolled.at(681, 47),
             gradient_at(rgb_of(kAccentFrom), rgb_of(kAccentTo), 290, -32, 782, 128, 681, 47), 3));
}

TEST(page_overview_test, hero_gradient_and_figures_in_both_directions) {
    ScanSession s;
    fill_standard(s);
    // 40 MB that are not safe, and two ticked items, one of them not measured yet.
    std::vector<Item> items = {item("/home/u/a", 40 * MB, SafetyLevel::Caution, true),
                               item("/home/u/b", -1, SafetyLevel::Safe, true)};
    ScanSessionTestAccess::edit_model(s, [&](std::vector<CatState>& cats, std::vector<Item>&) {
        cats[1].set_items(std::move(items));
    });
    ViewState v;
    const uint32_t from = rgb_of(kAccentFrom), to = rgb_of(kAccentTo);
    for (const bool rtl : {false, true}) {
        SCOPED_TRACE(rtl ? "right to left" : "left to right");
        if (rtl) I18n::instance().set_language("ar");
        const Rendered r = overview(v, s, rtl);
        // The card (290, 68, 782, 128) lands at x 28 when mirrored; the gradient still runs
        // from its top-left to its bottom-right corner. Sampled near the start corner, in the
        // middle and near the end corner, away from the texts.
        const double x = rtl ? 28 : 290;
        for (const auto& [px, py] :
             {std::pair{x + 10, 80.0}, std::pair{x + 391, 132.0}, std::pair{x + 770, 190.0}}) {
            const int ix = static_cast<int>(px), iy = static_cast<int>(py);
            EXPECT_TRUE(near(r.at(ix, iy), gradient_at(from, to, x, 68, 782, 128, ix, iy), 3))
                << ix << "," << iy << ": " << std::hex << r.at(ix, iy);
        }
        EXPECT_NE(find_text(r, wrapped(rtl, fmt::bytes(590 * MB)), Font::Hero), nullptr);
        EXPECT_NE(find_text(r, wrapped(rtl, fmt::bytes(550 * MB)), Font::MonoBold), nullptr);
        // The selected figure is what the ticked items free: the unmeasured one adds nothing.
        EXPECT_NE(find_text(r, wrapped(rtl, fmt::bytes(40 * MB)), Font::MonoBold), nullptr);
        if (!rtl) {
            // One sentence around the total: its words before the size are the caption above
            // it, the words after it the line below.
            EXPECT_NE(find_text(r, "You can reclaim", Font::Caption), nullptr);
            EXPECT_NE(find_text(r, "of developer leftovers found on this machine", Font::Caption),
                      nullptr);
        }
        I18n::instance().set_language("en");
    }
}

// One area of the chart as a test expects it, in the chart's order (largest first).
struct Area {
    GroupKind group;
    int64_t size;
};

// Where to sample area `i` on the ring: 15 % into its sweep, 6 pixels inside the outer edge,
// clear of the gaps and of the size label at the middle of the sweep.
double sample_angle(const std::vector<Area>& areas, size_t i, int64_t total) {
    double start = -kPi / 2;
    for (size_t k = 0; k < i; ++k)
        start += static_cast<double>(areas[k].size) / total * 2 * kPi;
    return start + 0.15 * static_cast<double>(areas[i].size) / total * 2 * kPi;
}

const std::vector<Area> kStandardAreas = {
    {GroupKind::Ides, 350 * MB}, {GroupKind::JavaScript, 200 * MB}, {GroupKind::Java, 100 * MB}};

TEST(page_overview_test, ring_colours_and_dimming_while_a_group_is_highlighted) {
    ScanSession s;
    fill_standard(s);
    const uint32_t white = rgb_of(Palette::light().bar);
    struct Case {
        int32_t highlight;
        std::vector<double> alpha;  // per area, in chart order
    };
    const Case cases[] = {
        {-1, {1, 1, 1}},
        {static_cast<int32_t>(GroupKind::JavaScript), {0.3, 1, 0.3}},
        // Not in the chart: every area is dimmed and no legend row is marked.
        {static_cast<int32_t>(GroupKind::Logs), {0.3, 0.3, 0.3}},
    };
    for (const Case& c : cases) {
        for (const bool rtl : {false, true}) {
            SCOPED_TRACE(testing::Message() << "highlight " << c.highlight << (rtl ? " rtl" : ""));
            ViewState v;
            v.m_highlight_group = c.highlight;
            if (rtl) I18n::instance().set_language("ar");
            const Rendered r = overview(v, s, rtl);
            I18n::instance().set_language("en");
            // The ring is not flipped: only its centre moves to the mirrored side.
            const double cx = rtl ? 1100 - kCx : kCx;
            for (size_t i = 0; i < kStandardAreas.size(); ++i) {
                const uint32_t colour = rgb_of(catalog::group_color(kStandardAreas[i].group));
                const uint32_t got =
                    ring_at(r, cx, sample_angle(kStandardAreas, i, 650 * MB), kOuter - 6);
                EXPECT_TRUE(near(got, blend(colour, white, c.alpha[i]), 3))
                    << "area " << i << ": " << std::hex << got;
                // The legend row's background, between its title and its percentage.
                const int row_y = 325 + 26 * static_cast<int>(i) + 12;
                const int row_x = rtl ? 1100 - 800 : 800;
                const bool marked = c.highlight == static_cast<int32_t>(kStandardAreas[i].group);
                EXPECT_TRUE(near(r.at(row_x, row_y), marked ? blend(colour, white, 0.16) : white))
                    << "legend row " << i << ": " << std::hex << r.at(row_x, row_y);
            }
        }
    }
}

TEST(page_overview_test, a_single_area_is_a_full_ring_with_one_gap_at_twelve) {
    ScanSession s;
    ScanSessionTestAccess::set_categories(s, {cat("projects", GroupKind::Projects, {1024 * MB})});
    ViewState v;
    const Rendered r = overview(v, s);
    const uint32_t colour = rgb_of(catalog::group_color(GroupKind::Projects));
    const uint32_t white = rgb_of(Palette::light().bar);
    // The gap is 2 x 0.022 rad wide: at radius 86 it spans x 422.1 to 425.9.
    EXPECT_EQ(r.at(423, static_cast<int>(kCy) - 86), white);
    EXPECT_EQ(r.at(424, static_cast<int>(kCy) - 86), white);
    EXPECT_TRUE(near(r.at(419, static_cast<int>(kCy) - 86), colour));
    EXPECT_TRUE(near(r.at(428, static_cast<int>(kCy) - 86), colour));
    // Everywhere else the ring is closed.
    for (int k = 1; k < 60; ++k) {
        const double angle = -kPi / 2 + 0.1 + k * (2 * kPi - 0.2) / 60;
        EXPECT_TRUE(near(ring_at(r, kCx, angle, kOuter - 6), colour)) << angle;
    }
    // Its size sits at six o'clock on the middle of the ring; the hole names the total and the
    // area.
    const Painter::DrawnText* size = find_text(r, fmt::bytes_short(1024 * MB), Font::CaptionBold);
    ASSERT_NE(size, nullptr);
    EXPECT_NEAR(size->rect.x + size->rect.w / 2, kCx, 1);
    EXPECT_NEAR(size->rect.y + size->rect.h / 2, kCy + (kOuter + kInner) / 2, 1);
    EXPECT_NE(find_text(r, "total", Font::Caption), nullptr);
    EXPECT_NE(find_text(r, fmt::bytes_short(1024 * MB), Font::Title), nullptr);
    const Painter::DrawnText* name = find_text(r, "Your projects", Font::CaptionBold);
    ASSERT_NE(name, nullptr);
    EXPECT_EQ(name->colour, Palette::light().group_text_of(GroupKind::Projects));
    EXPECT_NE(find_text(r, "100 %", Font::Caption), nullptr);
}

// How much of a pixel row the colour `fg` covers over white, in pixels, between columns x0 and
// x1, judged by the channel where `fg` differs most from white.
double ink(const Rendered& r, int y, int x0, int x1, uint32_t fg) {
    int shift = 0, lowest = 255;
    for (int sh : {0, 8, 16}) {
        const int ch = static_cast<int>((fg >> sh) & 0xFF);
        if (ch < lowest) lowest = ch, shift = sh;
    }
    double sum = 0;
    for (int x = x0; x <= x1; ++x)
        sum += (255.0 - ((r.at(x, y) >> shift) & 0xFF)) / (255.0 - lowest);
    return sum;
}

TEST(page_overview_test, tiny_areas_keep_a_third_of_their_sweep_and_round_their_share) {
    ScanSession s;
    // Of 1000 MB, Logs hold exactly half a percent and Java 0.4 %.
    ScanSessionTestAccess::set_categories(
        s, {cat("ides", GroupKind::Ides, {991 * MB}), cat("logs", GroupKind::Logs, {5 * MB}),
            cat("java", GroupKind::Java, {4 * MB})});
    ViewState v;
    const Rendered r = overview(v, s);
    EXPECT_NE(find_text(r, "99 %", Font::Caption), nullptr);
    EXPECT_NE(find_text(r, "1 %", Font::Caption), nullptr);  // the half rounds up
    EXPECT_NE(find_text(r, "0 %", Font::Caption), nullptr);
    // Only the large area carries its size on the ring; the legend lists all three.
    EXPECT_NE(find_text(r, fmt::bytes_short(991 * MB), Font::CaptionBold), nullptr);
    EXPECT_EQ(find_text(r, fmt::bytes_short(5 * MB), Font::CaptionBold), nullptr);
    EXPECT_EQ(find_text(r, fmt::bytes_short(4 * MB), Font::CaptionBold), nullptr);
    EXPECT_NE(find_text(r, fmt::bytes(5 * MB), Font::MonoBold), nullptr);
    EXPECT_NE(find_text(r, fmt::bytes(4 * MB), Font::MonoBold), nullptr);

    // Both end just before twelve o'clock, where the ring is nearly horizontal at the top: the
    // pixel row 99.5 above the centre crosses each drawn arc once. The drawn arc is the sweep
    // less a gap of a third at each end, about a pixel wide.
    const int row = static_cast<int>(kCy) - 100;
    const double dy = 99.5;
    const auto x_at = [&](double angle) { return kCx - dy * std::cos(angle) / std::sin(angle); };
    double start = -kPi / 2 + 0.991 * 2 * kPi;
    for (const auto& [share, group] :
         {std::pair{0.005, GroupKind::Logs}, std::pair{0.004, GroupKind::Java}}) {
        SCOPED_TRACE(catalog::group_title(group));
        const double a = share * 2 * kPi;
        const double x0 = x_at(start + a / 3), x1 = x_at(start + 2 * a / 3);
        const double got =
            ink(r, row, static_cast<int>(std::floor(x0)) - 1, static_cast<int>(std::floor(x1)) + 1,
                rgb_of(catalog::group_color(group)));
        EXPECT_NEAR(got, x1 - x0, 0.25);
        start += a;
    }
}

// A log folder inside a version folder of another category is counted once: by the version
// folder, in the hero's total, the ring's centre and the areas of the legend. The biggest
// consumers still rank each category by its own rows.
TEST(page_overview_test, an_item_inside_another_listed_item_is_counted_once) {
    ScanSession s;
    CatState caches = cat("caches", GroupKind::Ides, {});
    caches.set_items({item("/home/u/.cache/JetBrains/Idea2024.1", 300 * MB)});
    CatState logs = cat("logs", GroupKind::Logs, {});
    logs.set_items({item("/home/u/.cache/JetBrains/Idea2024.1/log", 100 * MB),
                    item("/home/u/.npm/_logs/a.log", 20 * MB)});
    std::vector<CatState> cats = {std::move(logs), std::move(caches)};
    model::link_nested(cats);
    s.replace_model(std::move(cats));
    ViewState v;
    const Rendered r = overview(v, s);
    EXPECT_NE(find_text(r, fmt::bytes(320 * MB), Font::Hero), nullptr);
    EXPECT_NE(find_text(r, fmt::bytes_short(320 * MB), Font::Title), nullptr);
    EXPECT_NE(find_text(r, fmt::bytes(300 * MB), Font::MonoBold), nullptr);
    EXPECT_NE(find_text(r, fmt::bytes(20 * MB), Font::MonoBold), nullptr);
    EXPECT_NE(find_text(r, "94 %", Font::Caption), nullptr);
    EXPECT_NE(find_text(r, "6 %", Font::Caption), nullptr);
}

TEST(page_overview_test, only_the_eight_largest_categories_are_ranked) {
    ScanSession s;
    const int64_t sizes[] = {30, 90, 10, 70, 50, 80, 20, 60, 40};
    for (size_t i = 0; i < std::size(sizes); ++i) {
        ScanSessionTestAccess::add_category(
            s, cat("c" + std::to_string(i), static_cast<GroupKind>(i % 8), {sizes[i] * MB}));
    }
    ViewState v;
    const Rendered r = overview(v, s, false, 1200);
    std::vector<int32_t> ranked;
    for (const HitTarget& t : r.find(Act::TopConsumer))
        ranked.push_back(t.index);
    EXPECT_EQ(ranked, (std::vector<int32_t>{1, 5, 3, 7, 4, 8, 0, 6}));  // 10 MB at 2 left out
    EXPECT_NE(find_text(r, "8", Font::CaptionBold), nullptr);
    EXPECT_EQ(find_text(r, "9", Font::CaptionBold), nullptr);
    // The card is 52 x 8 + 64 = 480 high, from y 504 to 984.
    const Palette pal = Palette::light();
    EXPECT_EQ(r.at(700, 982), rgb_of(pal.bar));
    EXPECT_EQ(r.at(700, 986), rgb_of(pal.window));
    EXPECT_EQ(r.content_height, 504 + 480 - 46 + 22);
}

TEST(page_overview_test, nothing_reclaimable_shows_the_scanning_or_the_empty_state) {
    ScanSession s;
    // Found but not measured yet: nothing counts.
    ScanSessionTestAccess::set_categories(
        s, {cat("gradle", GroupKind::Java, {-1, -1}), cat("pip", GroupKind::Python, {0})});
    const Palette pal = Palette::light();
    struct Case {
        bool scanning;
        const char* title;
        const char* line;
        int px, py;     // a pixel of the illustration
        uint32_t want;  // its colour
    };
    // Centred in the content band (268, 46, 832, 600): x 684; the scanning disc at y 298 (a
    // fifth of the gradient over the window), the box's lid at y 282.
    const Case cases[] = {
        {true, "Scanning your system…", "Measuring caches, SDKs and dependency folders…", 649, 298,
         blend(gradient_at(rgb_of(kAccentFrom), rgb_of(kAccentTo), 640, 254, 88, 88, 649, 298),
               rgb_of(pal.window), 0.2)},
        {false, "Nothing found", "No developer leftovers were found on this machine.", 670, 282,
         rgb_of(pal.secondary)},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.title);
        ScanSessionTestAccess::set_scanning(s, c.scanning);
        ViewState v;
        v.m_scroll = 50;  // left from a longer page: nothing scrolls now
        const Rendered r = overview(v, s);
        const Painter::DrawnText* title = find_text(r, c.title, Font::Title);
        ASSERT_NE(title, nullptr);
        EXPECT_NEAR(title->rect.x + title->rect.w / 2, 684, 1);
        EXPECT_NE(find_text(r, c.line, Font::Body), nullptr);
        EXPECT_TRUE(near(r.at(c.px, c.py), c.want, 3)) << std::hex << r.at(c.px, c.py);
        EXPECT_EQ(r.text("You can reclaim"), nullptr);
        EXPECT_TRUE(r.targets.empty());
        EXPECT_EQ(r.content_height, 600);
    }
    ScanSessionTestAccess::set_scanning(s, false);
}

TEST(page_overview_test, right_to_left_puts_the_chart_right_and_the_legend_left) {
    ScanSession s;
    fill_standard(s);
    ViewState v;
    const Arabic arabic;
    const Rendered r = overview(v, s, true);
    // The ring's centre at 1100 - 424 = 676, the legend rows mirrored to x 48 ... 544: each
    // dot 12 from the row's right edge.
    for (size_t i = 0; i < kStandardAreas.size(); ++i) {
        SCOPED_TRACE(i);
        const int dot_y = 325 + 26 * static_cast<int>(i) + 12;
        const uint32_t colour = rgb_of(catalog::group_color(kStandardAreas[i].group));
        EXPECT_TRUE(near(r.at(531, dot_y - 1), colour)) << std::hex << r.at(531, dot_y - 1);
        EXPECT_TRUE(near(r.at(532, dot_y), colour));
    }
    // The heading hugs the legend's right edge; percentages and sizes end on the rows' left
    // side, 94 and 6 pixels from it.
    const Painter::DrawnText* heading =
        find_text(r, I18n::instance().tr("Usage by area"), Font::BodyBold);
    ASSERT_NE(heading, nullptr);
    EXPECT_EQ(heading->rect.x + heading->rect.w, 1100 - 562);
    const Painter::DrawnText* share = find_text(r, wrapped(true, "54 %"), Font::Caption);
    ASSERT_NE(share, nullptr);
    EXPECT_EQ(share->rect.x, 48 + 94);
    const Painter::DrawnText* size =
        find_text(r, wrapped(true, fmt::bytes(350 * MB)), Font::MonoBold);
    ASSERT_NE(size, nullptr);
    EXPECT_EQ(size->rect.x, 48 + 6);
    // A size stands within its area's sweep around the mirrored centre, on the ring or beside
    // it: the ring itself runs clockwise as in left to right. Java's 100 MB lies between about
    // ten and twelve o'clock.
    const double from = -kPi / 2 + 550.0 / 650 * 2 * kPi, to = 3 * kPi / 2;
    const Painter::DrawnText* on_ring =
        find_text(r, wrapped(true, fmt::bytes_short(100 * MB)), Font::CaptionBold);
    ASSERT_NE(on_ring, nullptr);
    double angle = std::atan2(on_ring->rect.y + on_ring->rect.h / 2 - kCy,
                              on_ring->rect.x + on_ring->rect.w / 2 - (1100 - kCx));
    if (angle < from) angle += 2 * kPi;
    EXPECT_GT(angle, from);
    EXPECT_LT(angle, to);
    // The hole's texts are centred on the mirrored centre.
    const Painter::DrawnText* total =
        find_text(r, wrapped(true, fmt::bytes_short(650 * MB)), Font::Title);
    ASSERT_NE(total, nullptr);
    EXPECT_NEAR(total->rect.x + total->rect.w / 2, 1100 - kCx, 1);
}

uint32_t hex_of(const Rgb& c) {
    return rgb_of(rgb_to_hex(c));
}

// Sizes on the ring, in a range of charts whose slices leave a label too little room: two equal
// halves put theirs across the ring at three and nine o'clock, eight areas crowd the labels, a
// long size stands at the bottom of a full ring where it fits. Every size that is shown is shown
// whole; it lies inside its own slice (no pixel of its box shows the card) or wholly beside the
// ring within the card, short of the legend; no two overlap each other, the hole's texts or the
// legend.
TEST(page_overview_test, sizes_on_the_ring_stay_inside_their_slice_or_clear_of_the_ring) {
    const int64_t big = static_cast<int64_t>(311.5 * MB);
    const std::vector<std::vector<std::pair<GroupKind, int64_t>>> charts = {
        {{GroupKind::Ides, big}, {GroupKind::Logs, big}},
        {{GroupKind::Ides, big},
         {GroupKind::JavaScript, 250 * MB},
         {GroupKind::Java, 180 * MB},
         {GroupKind::Python, 120 * MB},
         {GroupKind::Logs, 90 * MB}},
        {{GroupKind::Ides, 311 * MB},
         {GroupKind::Android, 302 * MB},
         {GroupKind::Java, 293 * MB},
         {GroupKind::JavaScript, 284 * MB},
         {GroupKind::Python, 275 * MB},
         {GroupKind::OtherLangs, 266 * MB},
         {GroupKind::Projects, 257 * MB},
         {GroupKind::Logs, 248 * MB}},
        {{GroupKind::Projects, big}},
    };
    size_t shown_inside = 0;
    for (size_t k = 0; k < charts.size(); ++k) {
        ScanSession s;
        for (const auto& [group, size] : charts[k])
            ScanSessionTestAccess::add_category(s, cat(catalog::group_title(group), group, {size}));
        for (const bool rtl : {false, true}) {
            for (const bool dark : {false, true}) {
                SCOPED_TRACE(testing::Message()
                             << "chart " << k << (rtl ? " rtl" : "") << (dark ? " dark" : ""));
                const Palette pal = dark ? Palette::dark_() : Palette::light();
                if (rtl) I18n::instance().set_language("ar");
                const Rendered r = overview(ViewState{}, s, rtl, 720, pal);
                I18n::instance().set_language("en");
                const double cx = rtl ? 1100 - kCx : kCx;
                const RectF card =
                    rtl ? rect_of(1100 - 290 - 782, 216, 782, 268) : rect_of(290, 216, 782, 268);
                std::vector<RectF> others;  // the hole's texts and the legend rows
                for (const HitTarget& t : r.find(Act::LegendEntry))
                    others.push_back(t.rect);
                for (const Painter::DrawnText& d : r.texts) {
                    const double dx = d.rect.x + d.rect.w / 2 - cx;
                    const double dy = d.rect.y + d.rect.h / 2 - kCy;
                    if (std::hypot(dx, dy) < kInner) others.push_back(d.rect);
                }
                std::vector<RectF> labels;
                std::set<std::string> sizes;
                for (const auto& [group, size] : charts[k])
                    sizes.insert(wrapped(rtl, fmt::bytes_short(size)));
                for (const Painter::DrawnText& d : r.texts) {
                    if (d.font != Font::CaptionBold || !sizes.count(d.text)) continue;
                    labels.push_back(d.rect);
                    const RectF b = d.rect;
                    EXPECT_TRUE(b.x >= card.x && b.x + b.w <= card.x + card.w && b.y >= card.y &&
                                b.y + b.h <= card.y + card.h)
                        << d.text << " leaves the card";
                    const double nearest =
                        std::hypot(std::max({b.x - cx, 0.0, cx - (b.x + b.w)}),
                                   std::max({b.y - kCy, 0.0, kCy - (b.y + b.h)}));
                    const bool inside = hex_of(d.colour) == 0xFFFFFF;
                    if (inside) {
                        ++shown_inside;
                        // Not one pixel of the box shows the card: the box lies within the
                        // ring and clear of the gaps beside its slice.
                        for (int y = static_cast<int>(std::ceil(b.y));
                             y < static_cast<int>(b.y + b.h); ++y) {
                            for (int x = static_cast<int>(std::ceil(b.x));
                                 x < static_cast<int>(b.x + b.w); ++x) {
                                if (dark) {
                                    ASSERT_FALSE(near(r.at(x, y), rgb_of(pal.bar), 8))
                                        << d.text << " shows the card at " << x << "," << y;
                                } else {
                                    const double dist = std::hypot(x + 0.5 - cx, y + 0.5 - kCy);
                                    ASSERT_TRUE(dist > kInner && dist < kOuter)
                                        << d.text << " leaves the ring at " << x << "," << y;
                                }
                            }
                        }
                    } else {
                        EXPECT_GE(nearest, kOuter + 1) << d.text << " touches the ring";
                        EXPECT_GE(contrast(hex_of(d.colour), rgb_of(pal.bar)), 4.5);
                        // Short of the legend, which starts 6 before x 562.
                        if (rtl) {
                            EXPECT_GE(b.x, 1100 - 556) << d.text;
                        } else {
                            EXPECT_LE(b.x + b.w, 556) << d.text;
                        }
                    }
                }
                for (size_t i = 0; i < labels.size(); ++i) {
                    for (size_t j = i + 1; j < labels.size(); ++j)
                        EXPECT_FALSE(overlap(labels[i], labels[j])) << i << " and " << j;
                    for (const RectF& o : others)
                        EXPECT_FALSE(overlap(labels[i], o)) << "label " << i;
                }
                if (HasFailure()) r.save("sizes_on_the_ring_" + std::to_string(k) + ".out.png");
            }
        }
    }
    // Not all of them were left out: the ring still carries the sizes that fit.
    EXPECT_GE(shown_inside, 8u);
}

// The hole names the largest area in a shade of its colour that reads at least 3 : 1 against
// the card, whichever area it is, in both palettes.
TEST(page_overview_test, the_largest_area_is_named_at_three_to_one_against_the_card) {
    for (int32_t g = 0; g < static_cast<int32_t>(GroupKind::_Count); ++g) {
        const auto group = static_cast<GroupKind>(g);
        const GroupKind other = group == GroupKind::Ides ? GroupKind::Logs : GroupKind::Ides;
        ScanSession s;
        ScanSessionTestAccess::set_categories(
            s, {cat("largest", group, {900 * MB}), cat("other", other, {100 * MB})});
        for (const bool dark : {false, true}) {
            SCOPED_TRACE(testing::Message()
                         << catalog::group_title(group) << (dark ? " dark" : ""));
            const Palette pal = dark ? Palette::dark_() : Palette::light();
            const Rendered r = overview(ViewState{}, s, false, 720, pal);
            const Painter::DrawnText* name =
                find_text(r, catalog::group_title(group), Font::CaptionBold);
            ASSERT_NE(name, nullptr);
            const uint32_t behind = r.at(static_cast<int>(kCx), static_cast<int>(kCy) + 36);
            EXPECT_EQ(behind, rgb_of(pal.bar));
            EXPECT_GE(contrast(hex_of(name->colour), behind), 3.0)
                << std::hex << hex_of(name->colour) << " on " << behind;
        }
    }
}

TEST(page_overview_test, painting_while_a_worker_publishes_reads_under_the_lock) {
    ScanSession s;
    fill_standard(s);
    ViewState v;
    std::atomic<bool> stop{false};
    // The worker republishes a category's items as a scan does; a frame that read the model
    // without the lock would race with it (ThreadSanitizer) or read freed items (AddressSanitizer).
    std::thread worker([&] {
        int64_t n = 1;
        while (!stop.load()) {
            std::vector<Item> items;
            for (int64_t k = 0; k < 1 + n % 5; ++k)
                items.push_back(item("/home/u/w/" + std::to_string(k), (n % 7) * MB));
            ScanSessionTestAccess::edit_model(s,
                                              [&](std::vector<CatState>& cats, std::vector<Item>&) {
                                                  cats[3].set_items(std::move(items));
                                              });
            ++n;
        }
    });
    for (int i = 0; i < 20; ++i) {
        const Rendered r = overview(v, s);
        EXPECT_GE(r.find(Act::TopConsumer).size(), 4u);
    }
    stop.store(true);
    worker.join();
}

}  // namespace
