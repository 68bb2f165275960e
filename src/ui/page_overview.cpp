// The overview page: hero card, donut chart with its legend, the biggest consumers; and the
// scanning and empty states that stand in for a page while nothing reclaimable is known.
//
// Sections: page · hero card · donut · biggest consumers · states.

#include "page_overview.h"

#include <algorithm>
#include <cmath>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "format.h"
#include "i18n.h"
#include "metrics.h"

namespace pages {

using namespace metrics;

namespace {

constexpr double kPi = 3.14159265358979323846;
constexpr double kLabelStep = 0.05;  // radians between the places tried for a size on the ring

Rgb rgb(const std::string& hex) {
    Rgb c;
    hex_to_rgb(hex, c);
    return c;
}

// The share of `size` in `total` (both greater than 0) in whole percent, halves away from zero.
// Computed exactly, so that exactly half a percent shows 1 however large the sizes are.
int64_t percent_of(int64_t size, int64_t total) {
    const __int128 twice = static_cast<__int128>(size) * 200;
    return static_cast<int64_t>((twice + total) / (static_cast<__int128>(total) * 2));
}

// A statistic box of the hero card: `value` over `caption`, its end clear of the card's.
void draw_stat_box(Painter& p, const RectF& card, double top, const std::string& value,
                   const std::string& caption) {
    const double bw =
        std::max(p.measure_text(caption, Font::Caption), p.measure_text(value, Font::MonoBold)) +
        kStatBoxPadding;
    const RectF box = rect_of(card.x + card.w - bw - kStatBoxEnd, top, bw, kStatBoxHeight);
    p.fill_round_rect(box, kStatBoxRadius, kWhite, 0.18);
    p.draw_label_center(value, Font::MonoBold,
                        rect_of(box.x, top + kStatValueTop, bw, kBodyLineHeight), kWhite, 1);
    p.draw_label_center(caption, Font::Caption,
                        rect_of(box.x, top + kStatCaptionTop, bw, kCaptionLineHeight), kWhite,
                        0.85);
}

// `s` without the spaces at its ends: the space beside a placeholder belongs to neither line.
std::string_view trimmed(std::string_view s) {
    while (!s.empty() && s.front() == ' ')
        s.remove_prefix(1);
    while (!s.empty() && s.back() == ' ')
        s.remove_suffix(1);
    return s;
}

// A ring segment around (cx, cy) in window coordinates: radii `inner` to `outer`, angles `from`
// to `to` (radians, clockwise from three o'clock, `to` - `from` below 2 pi).
struct Sector {
    double cx = 0, cy = 0, inner = 0, outer = 0, from = 0, to = 0;
};

// The point lies inside `s` and at least `margin` pixels clear of each of its four edges.
bool point_inside(const Sector& s, double x, double y, double margin) {
    const double dx = x - s.cx, dy = y - s.cy;
    const double d = std::hypot(dx, dy);
    if (d < s.inner + margin || d > s.outer - margin) return false;
    double rel = std::fmod(std::atan2(dy, dx) - s.from, 2 * kPi);
    if (rel < 0) rel += 2 * kPi;
    const double slack = margin / d;
    return rel >= slack && rel <= s.to - s.from - slack;
}

// The distance from (cx, cy) to the nearest point of `box`.
double distance_to(const RectF& box, double cx, double cy) {
    const double dx = std::max({box.x - cx, 0.0, cx - (box.x + box.w)});
    const double dy = std::max({box.y - cy, 0.0, cy - (box.y + box.h)});
    return std::hypot(dx, dy);
}

// Every point of `box` lies inside `s`, `margin` pixels clear of its edges. The box lies within
// the outer circle when its corners do (a disc is convex), and clear of the inner one when its
// nearest point is. Within the two edges a segment of at most half a turn is convex, so the
// corners settle that too; a wider one has no holes, so there the box's outline is walked, at
// steps of at most half a pixel.
bool box_inside(const Sector& s, const RectF& box, double margin) {
    const double x1 = box.x + box.w, y1 = box.y + box.h;
    if (!point_inside(s, box.x, box.y, margin) || !point_inside(s, x1, box.y, margin) ||
        !point_inside(s, box.x, y1, margin) || !point_inside(s, x1, y1, margin))
        return false;
    if (distance_to(box, s.cx, s.cy) < s.inner + margin) return false;
    if (s.to - s.from <= kPi) return true;
    const int nx = static_cast<int>(std::ceil(box.w * 2)) + 1;
    const int ny = static_cast<int>(std::ceil(box.h * 2)) + 1;
    for (int i = 0; i <= nx; ++i) {
        const double x = box.x + box.w * i / nx;
        if (!point_inside(s, x, box.y, margin) || !point_inside(s, x, y1, margin)) return false;
    }
    for (int i = 0; i <= ny; ++i) {
        const double y = box.y + box.h * i / ny;
        if (!point_inside(s, box.x, y, margin) || !point_inside(s, x1, y, margin)) return false;
    }
    return true;
}

bool overlaps(const RectF& a, const RectF& b, double gap) {
    return a.x < b.x + b.w + gap && b.x < a.x + a.w + gap && a.y < b.y + b.h + gap &&
           b.y < a.y + a.h + gap;
}

bool contains(const RectF& outer, const RectF& box) {
    return box.x >= outer.x && box.y >= outer.y && box.x + box.w <= outer.x + outer.w &&
           box.y + box.h <= outer.y + outer.h;
}

}  // namespace

// [SECTION] page

Laid draw_overview(Frame& f) {
    Painter& p = f.p;
    const RectF content = f.bands.content;
    const int64_t total = f.snap.totals.reclaimable;
    if (total <= 0) {
        // Some category was left not scanned.
        const bool unfinished = std::any_of(f.snap.cats.begin(), f.snap.cats.end(),
                                            [](const CategorySummary& c) { return !c.did_scan; });
        if (f.snap.scanning) {
            draw_scanning_state(f, content);
        } else if (unfinished) {
            // "Nothing found" would claim what a cancelled scan never looked at.
            draw_not_scanned_state(
                f, content,
                tr("The scan was stopped before it finished. Rescan to measure everything."));
        } else {
            draw_empty_state(f, content);
        }
        return Laid{.content_height = content.h};  // nothing to scroll
    }

    // A wider margin on the end side, where the scroll indicator runs.
    const double x = content.x + kPageMargin;
    const double y = content.y + kPageMargin - f.view.m_scroll;
    const double w = content.w - kPageInset;
    const size_t from = p.elements().size();
    draw_hero_card(f, rect_of(x, y, w, kHeroHeight));
    const RectF chart = rect_of(x, y + kChartTop, w, kChartHeight);
    p.fill_round_rect(chart, kCardRadius, p.palette().bar, 1);
    draw_donut(f, chart);
    double bottom = y + kConsumersTop;
    draw_top_consumers(f, rect_of(x, y + kConsumersTop, w, 0), bottom);
    p.set_band(from, Scroller::Content, content.y, content.y + content.h);
    return Laid{.content_height = f.view.m_scroll + bottom - content.y + kPageMargin};
}

// [SECTION] hero card

void draw_hero_card(Frame& f, const RectF& r) {
    Painter& p = f.p;
    p.fill_round_rect_gradient(r, kHeroRadius, kAccentFrom, kAccentTo, 1);
    const Totals& totals = f.snap.totals;

    const double lw = 0.6 * r.w;
    // One sentence around the size, so that each language orders its own words: what comes
    // before the size is the caption above it, what comes after is the line below it.
    // %s: the size that can be reclaimed, such as 1.50 GB
    const char* sentence = tr("You can reclaim %s of developer leftovers found on this machine");
    const std::string_view whole(sentence);
    const size_t at = whole.find("%s");
    const std::string_view before = at == std::string_view::npos ? whole : whole.substr(0, at);
    const std::string_view after =
        at == std::string_view::npos ? std::string_view() : whole.substr(at + 2);
    p.draw_label(std::string(trimmed(before)), Font::Caption,
                 rect_of(r.x + kHeroInset, r.y + kHeroCaptionTop, lw, kCaptionLineHeight), kWhite,
                 0.88);
    const std::string total = p.ltr(fmt::bytes(totals.reclaimable));
    p.draw_label(total, Font::Hero,
                 rect_of(r.x + kHeroInset, r.y + kHeroTotalTop, lw, kHeroTotalHeight), kWhite, 1);
    p.draw_label(std::string(trimmed(after)), Font::Caption,
                 rect_of(r.x + kHeroInset, r.y + kHeroNoteTop, lw, kCaptionLineHeight), kWhite,
                 0.85);

    const std::string safe = p.ltr(fmt::bytes(totals.safe));
    const std::string ticked = p.ltr(fmt::bytes(totals.selected_frees));
    draw_stat_box(p, r, r.y + kStatBoxTop, safe, tr("safe to delete"));
    draw_stat_box(p, r, r.y + kStatBoxSecondTop, ticked, tr("ticked"));
    const I18n& i18n = I18n::instance();
    p.add_element(
        r,
        Element{
            .role = Role::Label,
            .part = Part::Cards,
            .name = i18n.trf("You can reclaim %s of developer leftovers found on this machine",
                             total.c_str()),
            // first %s: the size of the safe items, second %s: the count of ticked items
            .description = i18n.trf("%s safe to delete, %s ticked", safe.c_str(), ticked.c_str())});
}

// [SECTION] donut

void draw_donut(Frame& f, const RectF& card) {
    Painter& p = f.p;
    const Palette& pal = p.palette();
    const std::vector<DonutSlice>& slices = f.snap.slices;
    const int64_t total = f.snap.totals.reclaimable;
    if (total <= 0 || slices.empty()) return;

    double d = card.h - kDonutRoom;
    double outer = kDonutOuter;
    double inner = kDonutInner;
    if (d < kDonutDiameter) {
        outer = d / 2;
        inner = outer * 0.58;
    } else {
        d = kDonutDiameter;
    }
    const double cx = card.x + kDonutStart + outer;
    const double cy = card.y + card.h / 2;
    // The ring is drawn directly, so only its centre moves to the mirrored side; it still runs
    // clockwise from twelve o'clock.
    const double mcx = p.mirror_x(cx);
    cairo_t* cr = p.cr();
    const int32_t highlight = f.view.m_highlight_group;
    const double lx = card.x + kDonutStart + d + kLegendGap;
    const double lw = card.x + card.w - lx - kLegendEnd;
    // A size that does not fit inside its slice may stand beside the ring, within the card and
    // short of the legend, where no other label stands; otherwise it is left out, since the
    // legend gives every size anyway. A label is never cut.
    const RectF beside =
        p.mirror(rect_of(card.x + kBesideInset, card.y + kBesideInset,
                         lx - kBesideLegendGap - card.x, card.h - 2 * kBesideInset));
    const double label_h = p.font_height(Font::CaptionBold);
    std::vector<RectF> placed;  // in window coordinates

    double start = -kPi / 2;
    for (const DonutSlice& s : slices) {
        const double a = static_cast<double>(s.size) / static_cast<double>(total) * 2 * kPi;
        // A gap of 2g between neighbours, but a tiny area still shows a third of its sweep.
        const double g = std::min(kSliceGap, a / 3);
        const bool dimmed = highlight >= 0 && highlight != static_cast<int32_t>(s.group);
        const Rgb c = rgb(catalog::group_color(s.group));
        cairo_new_path(cr);
        cairo_arc(cr, mcx, cy, outer, start + g, start + a - g);
        cairo_arc_negative(cr, mcx, cy, inner, start + a - g, start + g);
        cairo_close_path(cr);
        cairo_set_source_rgba(cr, c.r, c.g, c.b, dimmed ? 0.3 : 1.0);
        cairo_fill(cr);

        if (a > kSliceLabelSweep) {
            const std::string label = p.ltr(fmt::bytes_short(s.size));
            const double tw = p.measure_text(label, Font::CaptionBold);
            const double mid = start + a / 2;
            const double mr = (outer + inner) / 2;
            const auto box_at = [&](double angle, double radius) {
                return rect_of(mcx + std::cos(angle) * radius - tw / 2,
                               cy + std::sin(angle) * radius - label_h / 2, tw, label_h);
            };
            const Sector slice{mcx, cy, inner, outer, start + g, start + a - g};
            // The middle of the slice first, then ever farther from it to either side: across the
            // ring at three or nine o'clock a size may not fit where along it at four it does.
            RectF box;
            bool inside = false;
            for (int k = 0; !inside && k * kLabelStep < a / 2 - g; ++k) {
                for (const int side : {1, -1}) {
                    box = box_at(mid + side * k * kLabelStep, mr);
                    inside = box_inside(slice, box, 1);
                    if (inside || k == 0) break;
                }
            }
            const Rgb* colour = nullptr;
            if (inside) {
                colour = &kWhite;
            } else {
                // Just clear of the ring along the slice's middle, where it is easiest to tell
                // whose size it is.
                double radius = outer + kRingLabelGap;
                box = box_at(mid, radius);
                while (distance_to(box, mcx, cy) < outer + kRingLabelGap) {
                    radius += 1;
                    box = box_at(mid, radius);
                }
                const bool clear = std::none_of(placed.begin(), placed.end(), [&](const RectF& o) {
                    return overlaps(o, box, kLabelGap);
                });
                if (contains(beside, box) && clear) colour = &pal.text;
            }
            if (colour != nullptr) {
                placed.push_back(box);
                // The box lies in window coordinates; the label wants it back in unmirrored
                // terms.
                p.draw_label_center(label, Font::CaptionBold, p.mirror(box), *colour, 1);
            }
        }
        start += a;
    }

    const double hole_x = cx - inner;
    const double hole_w = 2 * inner;
    p.draw_label_center(tr("total"), Font::Caption,
                        rect_of(hole_x, cy - kHoleCaptionRise, hole_w, kCaptionLineHeight),
                        pal.secondary, 1);
    p.draw_label_center(p.ltr(fmt::bytes_short(total)), Font::Title,
                        rect_of(hole_x, cy - kHoleTotalRise, hole_w, kHoleTotalHeight), pal.text,
                        1);
    const DonutSlice& largest = slices.front();
    p.draw_label_center(p.truncate_to_width(tr(catalog::group_title(largest.group)),
                                            Font::CaptionBold, 1.9 * inner),
                        Font::CaptionBold,
                        rect_of(hole_x, cy + kHoleAreaDrop, hole_w, kCaptionLineHeight),
                        pal.group_text_of(largest.group), 1);

    const double ly = cy - static_cast<double>(slices.size()) * kLegendHalfRow - kLegendHeadingRise;
    p.draw_label(tr("Usage by area"), Font::BodyBold, rect_of(lx, ly, lw, kBodyLineHeight),
                 pal.text, 1);
    double ry = ly + kLegendRowPitch;
    for (const DonutSlice& s : slices) {
        const RectF row =
            rect_of(lx - kLegendRowOutdent, ry, lw + kLegendRowOutdent, kLegendRowHeight);
        const Rgb c = rgb(catalog::group_color(s.group));
        if (highlight == static_cast<int32_t>(s.group))
            p.fill_round_rect(row, kLegendRowRadius, c, 0.16);
        cairo_new_path(cr);
        cairo_arc(cr, p.mirror_x(row.x + kLegendDotX), ry + kLegendDotX, kLegendDotRadius, 0,
                  2 * kPi);
        cairo_set_source_rgba(cr, c.r, c.g, c.b, 1);
        cairo_fill(cr);
        p.draw_label(p.truncate_to_width(tr(catalog::group_title(s.group)), Font::Body,
                                         lw - kLegendTextRoom),
                     Font::Body,
                     rect_of(row.x + kLegendTextX, ry, lw - kLegendTextRoom, kLegendRowHeight),
                     pal.text, 1);
        const std::string share = p.ltr(fmt::count(percent_of(s.size, total)) + " %");
        p.draw_label_right(share, Font::Caption,
                           rect_of(row.x, ry, row.w - kLegendShareEnd, kLegendRowHeight),
                           pal.secondary, 1);
        const std::string size = p.ltr(fmt::bytes(s.size));
        p.draw_label_right(size, Font::MonoBold,
                           rect_of(row.x, ry, row.w - kLegendSizeEnd, kLegendRowHeight), pal.text,
                           1);
        p.add_target(row, Act::LegendEntry, static_cast<int32_t>(s.group),
                     Element{.role = Role::ListItem,
                             .part = Part::Cards,
                             .name = std::string(tr(catalog::group_title(s.group))) + ", " + share +
                                     ", " + size,
                             .selected = highlight == static_cast<int32_t>(s.group),
                             .list = kListLegend});
        ry += kLegendRowPitch;
    }
}

// [SECTION] biggest consumers

void draw_top_consumers(Frame& f, const RectF& r, double& y) {
    Painter& p = f.p;
    const Palette& pal = p.palette();
    const std::vector<Consumer>& ranked = f.snap.ranking;
    if (ranked.empty()) return;

    const double card_h = kConsumerPitch * static_cast<double>(ranked.size()) + kConsumersChrome;
    p.fill_round_rect(rect_of(r.x, r.y, r.w, card_h), kCardRadius, pal.bar, 1);
    p.draw_label(tr("Biggest consumers"), Font::BodyBold,
                 rect_of(r.x + kConsumersInset, r.y + kConsumersTitleTop, r.w - 2 * kConsumersInset,
                         kConsumersTitleHeight),
                 pal.text, 1);

    const int64_t reference = ranked.front().size;
    double ry = r.y + kConsumersFirstRow;
    int64_t rank = 1;
    for (const Consumer& entry : ranked) {
        const CategorySummary& c = f.snap.cats[static_cast<size_t>(entry.index)];
        const int32_t index = entry.index;
        const int64_t sum = entry.size;
        const Rgb colour = rgb(catalog::group_color(c.group));
        const RectF row =
            rect_of(r.x + kConsumerRowInset, ry, r.w - 2 * kConsumerRowInset, kConsumerRowHeight);
        if (f.view.m_hover_act == Act::TopConsumer && f.view.m_hover_index == index) {
            p.fill_round_rect(row, kRowRadius, pal.text, 0.05);
        }
        p.draw_label(fmt::count(rank), Font::CaptionBold,
                     rect_of(row.x + kRankX, ry, kRankWidth, kConsumerRowHeight), pal.secondary, 1);
        p.draw_icon_chip(
            c.glyph,
            rect_of(row.x + kConsumerChipX, ry + kConsumerChipTop, kRowChipSize, kRowChipSize),
            colour);
        p.draw_label(
            p.truncate_to_width(tr(c.title.c_str()), Font::Body, row.w - kConsumerTextRoom),
            Font::Body,
            rect_of(row.x + kConsumerTextX, ry + kConsumerTextTop, row.w - kConsumerTextRoom,
                    kConsumerTextHeight),
            pal.text, 1);
        const std::string size = p.ltr(fmt::bytes(sum));
        p.draw_label_right(
            size, Font::MonoBold,
            rect_of(row.x, ry + kConsumerTextTop, row.w - kConsumerSizeEnd, kConsumerTextHeight),
            pal.text, 1);
        const double fraction =
            reference > 0 ? static_cast<double>(sum) / static_cast<double>(reference) : 0;
        p.draw_bar(rect_of(row.x + kConsumerTextX, ry + kConsumerBarTop, row.w - kConsumerBarRoom,
                           kBarHeight),
                   fraction, colour);
        p.add_target(row, Act::TopConsumer, index,
                     Element{.role = Role::ListItem,
                             .part = Part::Cards,
                             .name = std::string(tr(c.title.c_str())) + ", " + size,
                             .list = kListConsumers});
        ry += kConsumerPitch;
        ++rank;
    }
    y = r.y + card_h;
}

// [SECTION] states

void draw_scanning_state(Frame& f, const RectF& r) {
    Painter& p = f.p;
    const Palette& pal = p.palette();
    const double cx = r.x + r.w / 2;
    const double cy = r.y + 0.42 * r.h;
    p.fill_round_rect_gradient(
        rect_of(cx - kHaloRadius, cy - kHaloRadius, 2 * kHaloRadius, 2 * kHaloRadius), kHaloRadius,
        kAccentFrom, kAccentTo, 0.2);
    p.draw_glyph(
        Glyph::Gear,
        rect_of(cx - kScanGlyphSize / 2, cy - kScanGlyphSize / 2, kScanGlyphSize, kScanGlyphSize),
        kAccentFrom);
    p.draw_label_center(tr("Scanning your system…"), Font::Title,
                        rect_of(r.x, cy + kScanTitleTop, r.w, kTitleLineHeight), pal.text, 1);
    p.add_element(rect_of(r.x, cy + kScanTitleTop, r.w, kStateTextHeight),
                  Element{.role = Role::Label,
                          .part = Part::Cards,
                          .name = tr("Scanning your system…"),
                          .description = tr("Measuring caches, SDKs and dependency folders…")});
    p.draw_label_center(p.truncate_to_width(tr("Measuring caches, SDKs and dependency folders…"),
                                            Font::Body, r.w - kStateTextRoom),
                        Font::Body, rect_of(r.x, cy + kScanBodyTop, r.w, kBodyLineHeight),
                        pal.secondary, 1);
}

namespace {

// A state in place of a page: a glyph, a title and what it means, centred a little above the
// middle of `r`. The body is cut to one line, or `wrapped` when its end is the way on.
void draw_state(Frame& f, const RectF& r, Glyph glyph, const char* title, const std::string& body,
                bool wrapped) {
    Painter& p = f.p;
    const Palette& pal = p.palette();
    const double cy = r.y + 0.4 * r.h;
    p.draw_glyph(glyph,
                 rect_of(r.x + r.w / 2 - kStateGlyphSize / 2, cy - kStateGlyphSize / 2,
                         kStateGlyphSize, kStateGlyphSize),
                 pal.secondary);
    p.draw_label_center(title, Font::Title,
                        rect_of(r.x, cy + kStateTitleTop, r.w, kTitleLineHeight), pal.text, 1);
    p.add_element(
        rect_of(r.x, cy + kStateTitleTop, r.w, kStateTextHeight),
        Element{.role = Role::Label, .part = Part::Cards, .name = title, .description = body});
    const double room = r.w - kStateTextRoom;
    if (!wrapped) {
        p.draw_label_center(p.truncate_to_width(body, Font::Body, room), Font::Body,
                            rect_of(r.x, cy + kStateBodyTop, r.w, kBodyLineHeight), pal.secondary,
                            1);
        return;
    }
    double y = cy + kStateBodyTop;
    for (const std::string& line : p.wrap_text(body, Font::Body, room)) {
        p.draw_label_center(line, Font::Body, rect_of(r.x, y, r.w, kBodyLineHeight), pal.secondary,
                            1);
        y += kBodyLineHeight;
    }
}

}  // namespace

void draw_empty_state(Frame& f, const RectF& r) {
    draw_state(f, r, Glyph::Box, tr("Nothing found"),
               tr("No developer leftovers were found on this machine."), false);
}

void draw_not_scanned_state(Frame& f, const RectF& r, const std::string& message) {
    // Wrapped rather than cut: the way on, Rescan, comes last in the sentence.
    draw_state(f, r, Glyph::Clock, tr("Not scanned"), message, true);
}

}  // namespace pages
