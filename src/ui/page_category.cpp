// A category's page: its fixed header and its scrolling item cards.

#include "page_category.h"

#include <algorithm>
#include <cassert>
#include <cmath>

#include "format.h"
#include "i18n.h"
#include "metrics.h"
#include "model.h"
#include "page_cards.h"
#include "page_overview.h"
#include "report.h"

namespace pages {

using namespace metrics;

namespace {

// The white tick of a ticked check box. It is stroked directly rather than through the painter,
// so it places itself in the mirrored box; its shape reads the same in either direction.
void draw_tick(Painter& p, const RectF& box) {
    const RectF m = p.mirror(box);
    cairo_t* cr = p.cr();
    cairo_save(cr);
    cairo_new_path(cr);
    cairo_set_source_rgba(cr, 1, 1, 1, 1);
    cairo_set_line_width(cr, 2.2);
    cairo_set_line_cap(cr, CAIRO_LINE_CAP_ROUND);
    cairo_move_to(cr, m.x + 4.5, m.y + 9.5);
    cairo_line_to(cr, m.x + 7.5, m.y + 12.5);
    cairo_line_to(cr, m.x + 13.5, m.y + 5.5);
    cairo_stroke(cr);
    cairo_restore(cr);
}

// The pill of a kept item: why no selection ticks it.
std::string keep_hint(const Painter& p, const Item& item) {
    const I18n& i18n = I18n::instance();
    switch (item.keep) {
        case KeepReason::Pinned: {
            const auto projects =
                static_cast<int64_t>(std::count(item.kept_by.begin(), item.kept_by.end(), '\n')) +
                1;
            // %s: the name of the one project that names this version
            if (projects == 1) return i18n.trf("used by %s", p.ltr(item.kept_by).c_str());
            // %s: the number of projects that name this version
            return i18n.trn("used by %s project", projects, p.ltr(fmt::count(projects)).c_str());
        }
        case KeepReason::InUse:
            return tr("in use");
        case KeepReason::User:
        case KeepReason::Marker:
            return tr(model::kept_hint(item));
        default:
            return tr("newest — keep");
    }
}

// The keep pin: a round head on a short crossbar and a needle, tilted towards the end edge, in the
// glyph style (round caps, the glyph's line width for its size). Filled when kept, outlined when
// not. Stroked directly rather than through the painter so that right to left mirrors its tilt
// along with its place.
void draw_pin(Painter& p, const RectF& r, bool kept, const Rgb& colour) {
    const RectF m = p.mirror(r);
    const double flip = p.rtl() ? -1.0 : 1.0;
    // A point of the unit square, the u axis turned round in right to left.
    const auto px = [&](double u) { return m.x + m.w / 2 + flip * (u - 0.5) * m.w; };
    const auto py = [&](double v) { return m.y + v * m.h; };
    cairo_t* cr = p.cr();
    cairo_save(cr);
    cairo_new_path(cr);
    cairo_set_source_rgb(cr, colour.r, colour.g, colour.b);
    cairo_set_line_width(cr, std::max(0.085 * m.w, 1.3));
    cairo_set_line_cap(cr, CAIRO_LINE_CAP_ROUND);
    cairo_set_line_join(cr, CAIRO_LINE_JOIN_ROUND);
    cairo_move_to(cr, px(0.44), py(0.56));
    cairo_line_to(cr, px(0.18), py(0.84));
    cairo_stroke(cr);
    cairo_move_to(cr, px(0.28), py(0.42));
    cairo_line_to(cr, px(0.58), py(0.72));
    cairo_stroke(cr);
    cairo_new_sub_path(cr);
    cairo_arc(cr, px(0.6), py(0.4), 0.2 * m.w, 0, 2 * M_PI);
    if (kept) cairo_fill_preserve(cr);
    cairo_stroke(cr);
    cairo_restore(cr);
}

}  // namespace

ItemWindow category_item_window(double scroll, double height) {
    // The cards that overlap the content band, with room to spare: the band starts below the
    // toolbar and the list below the page's header, less than three pitches down together.
    const int64_t first = static_cast<int64_t>(std::floor(scroll / kItemCardPitch)) - 3;
    const int64_t last = static_cast<int64_t>(std::floor((scroll + height) / kItemCardPitch)) + 2;
    return ItemWindow{.first = std::max<int64_t>(first, 0),
                      .count = last - std::max<int64_t>(first, 0) + 1};
}

Laid draw_category_detail(Frame& f) {
    Painter& p = f.p;
    const Palette& pal = p.palette();
    const ViewState& v = f.view;
    const Snapshot& s = f.snap;
    const RectF content = f.bands.content;
    const double hx = content.x + kPageMargin;
    const double hw = content.w - kPageInset;
    const double hy = content.y + kPageMargin;

    if (v.m_selection.empty() || v.m_selection == kManualPage || s.shown < 0 ||
        s.shown_category().id != v.m_selection) {
        return draw_overview(f);
    }
    const CategorySummary& def = s.shown_category();
    const int32_t position = s.shown;

    const Rgb colour = parse_rgb(catalog::group_color(def.group));
    const bool waiting = def.scanning || !def.did_scan;
    const int64_t count = def.item_count;
    const int64_t sum = def.total_size;
    const int64_t max_size = s.shown_largest;

    // Header, fixed above the list.
    const bool projects = s.shown_projects;
    const double tw = hw - (projects ? kProjectHeaderButtonsRoom : kHeaderButtonsRoom);
    p.draw_icon_chip(def.glyph, rect_of(hx, hy + kHeaderChipTop, kHeaderChipSize, kHeaderChipSize),
                     colour);
    p.draw_label(p.truncate_to_width(tr(def.title.c_str()), Font::Title, tw), Font::Title,
                 rect_of(hx + kHeaderTextX, hy, tw, kTitleLineHeight), pal.text, 1);
    p.draw_label(p.truncate_to_width(tr(def.subtitle.c_str()), Font::Body, tw), Font::Body,
                 rect_of(hx + kHeaderTextX, hy + kHeaderSubtitleTop, tw, kBodyLineHeight),
                 pal.secondary, 1);
    std::string about = tr(def.subtitle.c_str());
    if (!waiting && count > 0) {
        // First %s: the number of entries, second %s: their total size.
        std::string entries =
            I18n::instance().trn("%s entry · %s in total", static_cast<int64_t>(count),
                                 p.ltr(fmt::count(count)).c_str(), p.ltr(fmt::bytes(sum)).c_str());
        // The line lies below the buttons, so on a page of projects, where the stale figure
        // lengthens it, it may take the header's whole width.
        double ew = tw;
        if (projects) {
            // %s: a size such as "1.2 GB", of the items whose project has been idle too long
            const std::string stale = I18n::instance().trf(
                "%s in stale projects", p.ltr(fmt::bytes(s.shown_stale)).c_str());
            // first %s and second %s: two facts shown on one line
            entries = I18n::instance().trf("%s · %s", entries.c_str(), stale.c_str());
            ew = hw - kHeaderTextX;
        }
        p.draw_label(p.truncate_to_width(entries, Font::Caption, ew), Font::Caption,
                     rect_of(hx + kHeaderTextX, hy + kHeaderEntriesTop, ew, kCaptionLineHeight),
                     pal.secondary, 1);
        about += ", " + entries;
    }
    p.add_element(rect_of(hx + kHeaderTextX, hy, tw, kHeaderTextHeight),
                  Element{.role = Role::Label,
                          .part = Part::PageButtons,
                          .name = tr(def.title.c_str()),
                          .description = std::move(about)});

    // Buttons from the end edge towards the start: Open folder, None, then on a page of project
    // items Stale ones, then Safe ones, which stays the first of the row. Their targets
    // are registered after the cards: a card scrolled under the header keeps its target there,
    // and the last target under the pointer wins, so the buttons drawn over it must come later.
    const auto width_of = [&](const char* label) {
        return p.measure_text(label, Font::Body) + kButtonPadding;
    };
    const char* open = tr("Open folder");
    double bx = hx + hw - width_of(open);
    const RectF open_r = p.draw_button(bx, hy + kHeaderButtonTop, open, false, true);
    RectF none_r, stale_r, safe_r;
    if (count > 0) {
        const char* none = tr("None");
        bx -= kButtonGap + width_of(none);
        none_r = p.draw_button(bx, hy + kHeaderButtonTop, none, false, true);
        if (projects) {
            const char* stale = tr("Stale ones");
            bx -= kButtonGap + width_of(stale);
            stale_r = p.draw_button(bx, hy + kHeaderButtonTop, stale, false, true);
        }
        const char* safe = tr("Safe ones");
        bx -= kButtonGap + width_of(safe);
        safe_r = p.draw_button(bx, hy + kHeaderButtonTop, safe, false, true);
    }
    const auto add_header_targets = [&] {
        const auto button = [](const char* label) {
            return Element{.role = Role::PushButton, .part = Part::PageButtons, .name = label};
        };
        p.add_target(open_r, Act::RevealCategory, position, button(open));
        if (count == 0) return;
        p.add_target(none_r, Act::SelectNone, 0, button(tr("None")));
        if (projects) p.add_target(stale_r, Act::SelectStale, 0, button(tr("Stale ones")));
        p.add_target(safe_r, Act::SelectAllSafe, 0, button(tr("Safe ones")));
    };

    const double top = hy + kHeaderHeight;
    const RectF below = rect_of(content.x, top, content.w, content.h - (top - content.y));
    if (count > 0) {
        const CardList list{.content = content,
                            .top = top,
                            .scroll = v.m_scroll,
                            .x = hx,
                            .w = hw,
                            .pitch = kItemCardPitch,
                            .height = kItemCardHeight,
                            .count = count,
                            .act = Act::ToggleItem,
                            .role = Role::CheckBox};
        const double height = draw_card_list(
            p, list,
            [&](int64_t i, const RectF& card) {
                const Item* item = s.shown_item(i);
                assert(item != nullptr && "the snapshot's window holds every card that shows");
                if (item == nullptr) return;
                draw_item_row(f, *item, static_cast<int32_t>(i), card, max_size, colour);
            },
            [&](int64_t i) { return card_rect(list, i); });
        add_header_targets();
        return Laid{.content_height = height};
    }

    add_header_targets();
    if (waiting && s.scanning) {
        draw_scanning_state(f, below);
    } else if (waiting) {
        draw_not_scanned_state(f, below,
                               tr("The scan stopped before it reached this category. Rescan to "
                                  "measure it."));
    } else {
        const double y0 = top + 0.35 * below.h;
        p.draw_label_center(tr("Nothing found"), Font::Title,
                            rect_of(content.x, y0, content.w, kTitleLineHeight), pal.text, 1);
        p.draw_label_center(tr("This folder is empty or does not exist."), Font::Body,
                            rect_of(content.x, y0 + kNothingFoundGap, content.w, kBodyLineHeight),
                            pal.secondary, 1);
    }
    return Laid{.content_height = content.h};
}

void draw_item_row(Frame& f, const Item& item, int32_t index, const RectF& r, int64_t max_size,
                   const Rgb& accent) {
    Painter& p = f.p;
    const Palette& pal = p.palette();
    const Rgb safety = parse_rgb(catalog::safety_color(item.safety));

    p.fill_round_rect(r, kItemCardRadius, pal.bar, 1);
    if (item.selected) {
        p.fill_round_rect(r, kItemCardRadius, accent, 0.1);
        p.stroke_round_rect(r, kItemCardRadius, accent, kSelectedCardLine, 0.75);
    } else {
        p.stroke_round_rect(r, kItemCardRadius, pal.divider, kCardLine, 1);
    }
    p.fill_round_rect(
        rect_of(r.x + kStripInsetX, r.y + kStripInsetY, kStripWidth, r.h - 2 * kStripInsetY),
        kStripRadius, safety, 1);

    const RectF box =
        rect_of(r.x + kCheckBoxX, r.y + r.h / 2 - kCheckBoxSize / 2, kCheckBoxSize, kCheckBoxSize);
    // A kept item's box takes no tick, and shows it by fading.
    const double box_alpha = model::tickable(item) ? 1.0 : 0.4;
    if (item.selected) {
        p.fill_round_rect(box, kCheckBoxRadius, accent, 1);
        draw_tick(p, box);
    } else {
        p.fill_round_rect(box, kCheckBoxRadius, pal.control, box_alpha);
        p.stroke_round_rect(box, kCheckBoxRadius, pal.control_edge, kCheckBoxLine, box_alpha);
    }

    const double x0 = r.x + kItemTextX;
    const double cw = r.w - kItemTextRoom;
    // Unmeasured, an item waits for its size while the scan runs; after a cancelled scan it has
    // none, and shows none rather than a size that is not there.
    const bool awaited = !item.size_known && f.snap.scanning;
    const std::string size = item.size_known ? p.ltr(fmt::bytes(item.size))
                             : awaited       ? "\u2026"
                                             : "";
    // The line's end holds the keep pin; the size stands before it.
    const double lw = cw - (kPinSize + kPinGap);
    double nw = lw - (p.measure_text(size, Font::MonoBold) + kItemGap);
    const std::string hint =
        p.truncate_to_width(keep_hint(p, item), Font::CaptionBold, cw * kKeepHintShare);
    if (item.keep != KeepReason::None)
        nw -= p.measure_text(hint, Font::CaptionBold) + kKeepHintRoom;

    p.draw_label(p.truncate_to_width(item.name, Font::BodyBold, nw), Font::BodyBold,
                 rect_of(x0, r.y + kItemNameTop, nw, kBodyLineHeight), pal.text, 1);
    if (item.keep != KeepReason::None)
        p.draw_pill(x0 + nw + kItemGap, r.y + kItemPillTop, hint, Font::CaptionBold, kManualRed,
                    0.16);
    p.draw_label_right(size, Font::MonoBold, rect_of(x0, r.y + kItemNameTop, lw, kBodyLineHeight),
                       pal.text, 1);
    const RectF pin =
        rect_of(x0 + cw - kPinSize, r.y + kItemNameTop + (kBodyLineHeight - kPinSize) / 2, kPinSize,
                kPinSize);
    draw_pin(p, pin, item.user_kept, item.user_kept ? pal.accent : pal.secondary);

    const std::string& where = item.detail.empty() ? item.path : item.detail;
    p.draw_label(p.ltr(p.truncate_path_middle(where, Font::Mono, cw)), Font::Mono,
                 rect_of(x0, r.y + kItemPathTop, cw, kCaptionLineHeight), pal.secondary, 1);

    const char* level = tr(catalog::safety_title(item.safety));
    const double bw =
        cw - (p.measure_text(level, Font::CaptionBold) + kPillPaddingX) - kItemLevelGap;
    const double fraction = item.size < 1 || max_size < 1
                                ? 0.0
                                : static_cast<double>(item.size) / static_cast<double>(max_size);
    p.draw_bar(rect_of(x0, r.y + kItemBarTop, bw, kBarHeight), fraction, safety);
    p.draw_pill(x0 + bw + kItemLevelGap, r.y + kItemLevelTop, level, Font::CaptionBold, safety,
                0.16);

    // "name, size, age, safety", as a screen reader reads the card.
    std::string name = item.name;
    if (item.size_known || awaited) {
        name += ", " + (item.size_known ? size : std::string(tr("size not known yet")));
    }
    double age_end = 0;  // where the age line's text ends, from the text column's start
    if (item.modified > 0) {
        p.draw_glyph(Glyph::Clock, rect_of(x0, r.y + kAgeGlyphTop, kAgeGlyphSize, kAgeGlyphSize),
                     pal.secondary);
        // %s: an age such as "3 days ago".
        const std::string age = I18n::instance().trf(
            "last changed %s", fmt::relative(item.modified, f.snap.now).c_str());
        age_end =
            kAgeTextX +
            p.draw_label(p.truncate_to_width(age, Font::Caption, cw - kAgeTextX), Font::Caption,
                         rect_of(x0 + kAgeTextX, r.y + kAgeTop, cw - kAgeTextX, kCaptionLineHeight),
                         pal.secondary, 1);
        name += ", " + age;
    }
    if (!item.project.empty() && item.project_active > 0) {
        // %s: an age such as "3 days ago", of the last activity in the item's project
        const std::string active = I18n::instance().trf(
            "project active %s", fmt::relative(item.project_active, f.snap.now).c_str());
        // Beside the item's own age, after a gap as wide as the clock and its distance.
        const double ax = item.modified > 0 ? age_end + kAgeTextX : 0;
        if (ax < cw) {
            age_end = ax + p.draw_label(
                               p.truncate_to_width(active, Font::Caption, cw - ax), Font::Caption,
                               rect_of(x0 + ax, r.y + kAgeTop, cw - ax, kCaptionLineHeight),
                               pal.secondary, 1);
        }
        name += ", " + active;
    }
    const std::string frees = report::frees_line(item);
    if (!frees.empty()) {
        // On the age's line, at its end: the path above stays whole.
        const double room = std::max(0.0, cw - (age_end > 0 ? age_end + kItemGap : 0.0));
        p.draw_label_right(p.truncate_to_width(frees, Font::Caption, room), Font::Caption,
                           rect_of(x0, r.y + kAgeTop, cw, kCaptionLineHeight), pal.secondary, 1);
        name += ", " + frees;
    }
    name += std::string(", ") + level;
    if (item.keep != KeepReason::None) name += std::string(", ") + hint;
    const std::string item_name = item.name;
    p.add_target(r, Act::ToggleItem, index,
                 Element{.role = Role::CheckBox,
                         .part = Part::Cards,
                         .name = std::move(name),
                         .description = where,
                         .checked = static_cast<int8_t>(item.selected ? 1 : 0),
                         .list = kListCards});
    // After the card's own target, so that a click on the pin keeps rather than ticks.
    const double pad = (kPinTarget - kPinSize) / 2;
    const char* state = item.user_kept ? tr("kept") : tr("not kept");
    p.add_target(rect_of(pin.x - pad, pin.y - pad, kPinTarget, kPinTarget), Act::ToggleKeep, index,
                 Element{.role = Role::ToggleButton,
                         .part = Part::Cards,
                         .name = std::string(tr("Keep")) + ": " + item_name + ", " + state,
                         .description = state,
                         .checked = static_cast<int8_t>(item.user_kept ? 1 : 0)});
}

}  // namespace pages
