// The pages that list items, and the footer.
//
// Sections: category page · item card · remove-by-hand page · footer.

#include "page_category.h"

#include <algorithm>
#include <cassert>
#include <cmath>

#include "format.h"
#include "i18n.h"
#include "page_overview.h"

namespace pages {

namespace {

constexpr double kCardHeight = 96;
constexpr double kCardPitch = 104;  // a card and the gap below it
constexpr double kManualCardHeight = 66;
constexpr double kManualCardPitch = 74;

// A card is drawn and registered while any of it lies inside the content band, even where the
// header hides it, so a card cut by the header stays clickable on the part that still shows.
bool overlaps_band(const RectF& band, const RectF& card) {
    return card.y + card.h >= band.y && card.y <= band.y + band.h;
}

// The card `i` of a list as a place the focus can move to while it lies outside the content band;
// it is named once it shows.
void add_card_place(Painter& p, const RectF& card, Act act, int32_t i, Role role) {
    p.add_element(card, Element{.act = act,
                                .index = i,
                                .role = role,
                                .part = Part::Cards,
                                .shown = false,
                                .list = kListCards});
}

// Places for the cards just outside the shown ones and for both ends of the list: the focus
// moves one card at a time, and Tab or Shift+Tab may enter the list at either end. `first` and
// `last` are the shown range (first > last when none shows); `card_at` gives card i's rectangle.
template <typename CardAt>
void add_card_places(Painter& p, int64_t count, int64_t first, int64_t last, Act act, Role role,
                     CardAt card_at) {
    if (count <= 0) return;
    std::vector<int64_t> places = {0, first - 1, last + 1, count - 1};
    std::sort(places.begin(), places.end());
    places.erase(std::unique(places.begin(), places.end()), places.end());
    for (const int64_t i : places) {
        if (i < 0 || i >= count || (i >= first && i <= last)) continue;
        add_card_place(p, card_at(i), act, static_cast<int32_t>(i), role);
    }
}

// Clips to the part of the content band below the fixed header, so the list scrolls under it.
void clip_below(Painter& p, const RectF& content, double top) {
    const RectF list = p.mirror(rect_of(content.x, top, content.w, content.h - (top - content.y)));
    cairo_rectangle(p.cr(), list.x, list.y, list.w, list.h);
    cairo_clip(p.cr());
}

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

}  // namespace

// [SECTION] category page

ItemWindow category_item_window(double scroll, double height) {
    // The cards that overlap the content band, with room to spare: the band starts below the
    // toolbar and the list below the page's header, less than three pitches down together.
    const int64_t first = static_cast<int64_t>(std::floor(scroll / kCardPitch)) - 3;
    const int64_t last = static_cast<int64_t>(std::floor((scroll + height) / kCardPitch)) + 2;
    return ItemWindow{.first = std::max<int64_t>(first, 0),
                      .count = last - std::max<int64_t>(first, 0) + 1};
}

void draw_category_detail(Frame& f) {
    Painter& p = f.p;
    const Palette& pal = p.palette();
    const ViewState& v = f.view;
    const Snapshot& s = f.snap;
    const RectF content = p.r_content;
    const double hx = content.x + 22;
    const double hw = content.w - 50;
    const double hy = content.y + 22;

    if (v.m_selection.empty() || v.m_selection == kManualPage || s.shown < 0 ||
        s.shown_category().id != v.m_selection) {
        draw_overview(f);
        return;
    }
    const CategorySummary& def = s.shown_category();
    const int32_t position = s.shown;

    const Rgb colour = parse_rgb(catalog::group_color(def.group));
    const bool waiting = def.scanning || !def.did_scan;
    const int64_t count = def.item_count;
    const int64_t sum = def.total_size;
    const int64_t max_size = s.shown_largest;

    // Header, fixed above the list.
    const double tw = hw - 340;
    p.draw_icon_chip(def.glyph, rect_of(hx, hy + 2, 46, 46), colour);
    p.draw_label(p.truncate_to_width(tr(def.title.c_str()), Font::Title, tw), Font::Title,
                 rect_of(hx + 60, hy, tw, 26), pal.text, 1);
    p.draw_label(p.truncate_to_width(tr(def.subtitle.c_str()), Font::Body, tw), Font::Body,
                 rect_of(hx + 60, hy + 25, tw, 20), pal.secondary, 1);
    std::string about = tr(def.subtitle.c_str());
    if (!waiting && count > 0) {
        // First %s: the number of entries, second %s: their total size.
        const std::string entries =
            I18n::instance().trn("%s entry · %s in total", static_cast<int64_t>(count),
                                 p.ltr(fmt::count(count)).c_str(), p.ltr(fmt::bytes(sum)).c_str());
        p.draw_label(p.truncate_to_width(entries, Font::Caption, tw), Font::Caption,
                     rect_of(hx + 60, hy + 45, tw, 16), pal.secondary, 1);
        about += ", " + entries;
    }
    p.add_element(rect_of(hx + 60, hy, tw, 61), Element{.role = Role::Label,
                                                        .part = Part::PageButtons,
                                                        .name = tr(def.title.c_str()),
                                                        .description = std::move(about)});

    // Buttons from the end edge towards the start: Open folder, None, Safe ones. Their targets
    // are registered after the cards: a card scrolled under the header keeps its target there,
    // and the last target under the pointer wins, so the buttons drawn over it must come later.
    const auto width_of = [&](const char* label) { return p.measure_text(label, Font::Body) + 26; };
    const char* open = tr("Open folder");
    double bx = hx + hw - width_of(open);
    const RectF open_r = p.draw_button(bx, hy + 8, open, false, true);
    RectF none_r, safe_r;
    if (count > 0) {
        const char* none = tr("None");
        bx -= 8 + width_of(none);
        none_r = p.draw_button(bx, hy + 8, none, false, true);
        const char* safe = tr("Safe ones");
        bx -= 8 + width_of(safe);
        safe_r = p.draw_button(bx, hy + 8, safe, false, true);
    }
    const auto add_header_targets = [&] {
        const auto button = [](const char* label) {
            return Element{.role = Role::PushButton, .part = Part::PageButtons, .name = label};
        };
        p.add_target(open_r, Act::RevealCategory, position, button(open));
        if (count == 0) return;
        p.add_target(none_r, Act::SelectNone, 0, button(tr("None")));
        p.add_target(safe_r, Act::SelectAllSafe, 0, button(tr("Safe ones")));
    };

    const double top = hy + 70;
    const RectF below = rect_of(content.x, top, content.w, content.h - (top - content.y));
    if (count > 0) {
        const auto card_at = [&](int64_t i) {
            return rect_of(hx, top - v.m_scroll + kCardPitch * static_cast<double>(i), hw,
                           kCardHeight);
        };
        const size_t cards_from = p.elements().size();
        const size_t card_targets_from = p.targets().size();
        int64_t first = count, last = -1;
        cairo_save(p.cr());
        clip_below(p, content, top);
        for (int64_t i = 0; i < count; ++i) {
            const RectF card = card_at(i);
            // Cards only move down the list, so none after this one can show either.
            if (card.y > content.y + content.h) break;
            if (!overlaps_band(content, card)) continue;
            first = std::min(first, i);
            last = i;
            const Item* item = s.shown_item(i);
            assert(item != nullptr && "the snapshot's window holds every card that shows");
            if (item == nullptr) continue;
            draw_item_row(f, *item, static_cast<int32_t>(i), card, max_size, colour);
        }
        cairo_restore(p.cr());
        // A card under the header is clipped away there, and so is its reach.
        p.limit_reach(card_targets_from, below);
        add_card_places(p, count, first, last, Act::ToggleItem, Role::CheckBox, card_at);
        p.set_band(cards_from, Scroller::Content, top, content.y + content.h);
        add_header_targets();
        p.content_height = (top - v.m_scroll + kCardPitch * static_cast<double>(count)) +
                           v.m_scroll - content.y + 22;
        return;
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
        p.draw_label_center(tr("Nothing found"), Font::Title, rect_of(content.x, y0, content.w, 26),
                            pal.text, 1);
        p.draw_label_center(tr("This folder is empty or does not exist."), Font::Body,
                            rect_of(content.x, y0 + 30, content.w, 20), pal.secondary, 1);
    }
    p.content_height = content.h;
}

// [SECTION] item card

void draw_item_row(Frame& f, const Item& item, int32_t index, const RectF& r, int64_t max_size,
                   const Rgb& accent) {
    Painter& p = f.p;
    const Palette& pal = p.palette();
    const Rgb safety = parse_rgb(catalog::safety_color(item.safety));

    p.fill_round_rect(r, 12, pal.bar, 1);
    if (item.selected) {
        p.fill_round_rect(r, 12, accent, 0.1);
        p.stroke_round_rect(r, 12, accent, 1.5, 0.75);
    } else {
        p.stroke_round_rect(r, 12, pal.divider, 1, 1);
    }
    p.fill_round_rect(rect_of(r.x + 1, r.y + 10, 4, r.h - 20), 2, safety, 1);

    const RectF box = rect_of(r.x + 16, r.y + r.h / 2 - 9, 18, 18);
    if (item.selected) {
        p.fill_round_rect(box, 5, accent, 1);
        draw_tick(p, box);
    } else {
        p.fill_round_rect(box, 5, pal.control, 1);
        p.stroke_round_rect(box, 5, pal.control_edge, 1.2, 1);
    }

    const double x0 = r.x + 46;
    const double cw = r.w - 62;
    // Unmeasured, an item waits for its size while the scan runs; after a cancelled scan it has
    // none, and shows none rather than a size that is not there.
    const bool awaited = !item.size_known && f.snap.scanning;
    const std::string size = item.size_known ? p.ltr(fmt::bytes(item.size))
                             : awaited       ? "\u2026"
                                             : "";
    double nw = cw - (p.measure_text(size, Font::MonoBold) + 8);
    const char* hint = tr("newest — keep");
    if (item.keep_hint) nw -= p.measure_text(hint, Font::CaptionBold) + 22;

    p.draw_label(p.truncate_to_width(item.name, Font::BodyBold, nw), Font::BodyBold,
                 rect_of(x0, r.y + 8, nw, 20), pal.text, 1);
    if (item.keep_hint)
        p.draw_pill(x0 + nw + 8, r.y + 10, hint, Font::CaptionBold, kManualRed, 0.16);
    p.draw_label_right(size, Font::MonoBold, rect_of(x0, r.y + 8, cw, 20), pal.text, 1);

    const std::string& where = item.detail.empty() ? item.path : item.detail;
    p.draw_label(p.ltr(p.truncate_path_middle(where, Font::Mono, cw)), Font::Mono,
                 rect_of(x0, r.y + 28, cw, 16), pal.secondary, 1);

    const char* level = tr(catalog::safety_title(item.safety));
    const double bw = cw - (p.measure_text(level, Font::CaptionBold) + 14) - 12;
    const double fraction = item.size < 1 || max_size < 1
                                ? 0.0
                                : static_cast<double>(item.size) / static_cast<double>(max_size);
    p.draw_bar(rect_of(x0, r.y + 50, bw, 7), fraction, safety);
    p.draw_pill(x0 + bw + 12, r.y + 44, level, Font::CaptionBold, safety, 0.16);

    // "name, size, age, safety", as a screen reader reads the card.
    std::string name = item.name;
    if (item.size_known || awaited) {
        name += ", " + (item.size_known ? size : std::string(tr("size not known yet")));
    }
    if (item.modified > 0) {
        p.draw_glyph(Glyph::Clock, rect_of(x0, r.y + 70, 11, 11), pal.secondary);
        // %s: an age such as "3 d ago".
        const std::string age = I18n::instance().trf(
            "last changed %s", fmt::relative(item.modified, f.snap.now).c_str());
        p.draw_label(p.truncate_to_width(age, Font::Caption, cw - 15), Font::Caption,
                     rect_of(x0 + 15, r.y + 66, cw - 15, 16), pal.secondary, 1);
        name += ", " + age;
    }
    name += std::string(", ") + level;
    p.add_target(r, Act::ToggleItem, index,
                 Element{.role = Role::CheckBox,
                         .part = Part::Cards,
                         .name = std::move(name),
                         .description = where,
                         .checked = static_cast<int8_t>(item.selected ? 1 : 0),
                         .list = kListCards});
}

// [SECTION] remove-by-hand page

void draw_manual_list(Frame& f) {
    Painter& p = f.p;
    const Palette& pal = p.palette();
    const ViewState& v = f.view;
    const RectF content = p.r_content;
    const double hx = content.x + 22;
    const double hw = content.w - 50;
    const double hy = content.y + 22;

    const std::vector<Item>& manual = f.snap.manual;

    p.draw_icon_chip(Glyph::Folder, rect_of(hx, hy + 2, 46, 46), kManualRed);
    p.draw_label(tr("Remove manually"), Font::Title, rect_of(hx + 60, hy, hw - 60, 26), pal.text,
                 1);
    double ly = hy + 26;
    const char* explanation =
        tr("These are outside this app's reach — usually because it runs in a "
           "sandbox. Your file manager has full access: one click opens the location "
           "with the item selected.");
    for (const std::string& line : p.wrap_text(explanation, Font::Body, hw - 60)) {
        p.draw_label(line, Font::Body, rect_of(hx + 60, ly, hw - 60, 18), pal.secondary, 1);
        ly += 18;
    }
    p.add_element(rect_of(hx + 60, hy, hw - 60, ly - hy), Element{.role = Role::Label,
                                                                  .part = Part::PageButtons,
                                                                  .name = tr("Remove manually"),
                                                                  .description = explanation});

    const double top = std::max(hy + 70, ly + 14);
    const char* show = tr("Show in file manager");
    const double bw = p.measure_text(show, Font::Body) + 30;
    const auto button_at = [&](int64_t i) {
        const double y = top - v.m_scroll + kManualCardPitch * static_cast<double>(i);
        return rect_of(hx + hw - bw - 14, y + (kManualCardHeight - 30) / 2, bw, 30);
    };
    const size_t cards_from = p.elements().size();
    const size_t card_targets_from = p.targets().size();
    const auto count = static_cast<int64_t>(manual.size());
    int64_t first = count, last = -1;
    cairo_save(p.cr());
    clip_below(p, content, top);
    for (size_t i = 0; i < manual.size(); ++i) {
        const Item& item = manual[i];
        const RectF card = rect_of(hx, top - v.m_scroll + kManualCardPitch * static_cast<double>(i),
                                   hw, kManualCardHeight);
        if (card.y > content.y + content.h) break;
        if (!overlaps_band(content, card)) continue;
        first = std::min(first, static_cast<int64_t>(i));
        last = static_cast<int64_t>(i);

        p.fill_round_rect(card, 12, pal.bar, 1);
        p.stroke_round_rect(card, 12, pal.divider, 1, 1);
        p.fill_round_rect(rect_of(card.x + 1, card.y + 10, 4, card.h - 20), 2, kManualRed, 1);

        const RectF button =
            rect_of(card.x + card.w - bw - 14, card.y + (kManualCardHeight - 30) / 2, bw, 30);
        p.fill_round_rect(button, 8, pal.control, 1);
        p.stroke_round_rect(button, 8, pal.control_edge, 1, 1);
        p.draw_label_center(show, Font::Body, button, pal.text, 1);
        std::string about = item.name + ", " + item.path;
        if (!item.detail.empty()) about += ", " + item.detail;
        p.add_target(button, Act::OpenManualItem, static_cast<int32_t>(i),
                     Element{.role = Role::PushButton,
                             .part = Part::Cards,
                             .name = show,
                             .description = std::move(about),
                             .list = kListCards});

        const double h = card.w - 34 - bw - 20;
        double name_w = h;
        if (item.size_known) {
            const std::string size = p.ltr(fmt::bytes(item.size));
            const double sw = p.measure_text(size, Font::MonoBold);
            name_w = h - (sw + 10);
            p.draw_label(size, Font::MonoBold,
                         rect_of(card.x + 20 + name_w + 10, card.y + 8, sw + 10, 20), pal.text, 1);
        }
        p.draw_label(p.truncate_to_width(item.name, Font::BodyBold, name_w), Font::BodyBold,
                     rect_of(card.x + 20, card.y + 8, name_w, 20), pal.text, 1);
        p.draw_label(p.ltr(p.truncate_path_middle(item.path, Font::Mono, h)), Font::Mono,
                     rect_of(card.x + 20, card.y + 28, h, 16), pal.secondary, 1);
        // On this page the detail holds why the deletion failed.
        if (!item.detail.empty()) {
            p.draw_pill(card.x + 20, card.y + 46,
                        p.truncate_to_width(item.detail, Font::CaptionBold, h - 10),
                        Font::CaptionBold, kManualRed, 0.16);
        }
    }
    cairo_restore(p.cr());
    p.limit_reach(card_targets_from,
                  rect_of(content.x, top, content.w, content.h - (top - content.y)));
    add_card_places(p, count, first, last, Act::OpenManualItem, Role::PushButton, button_at);
    p.set_band(cards_from, Scroller::Content, top, content.y + content.h);
    p.content_height = (top - v.m_scroll + kManualCardPitch * static_cast<double>(manual.size())) +
                       v.m_scroll - content.y + 22;
}

// [SECTION] footer

void draw_footer(Frame& f) {
    Painter& p = f.p;
    const Palette& pal = p.palette();
    const RectF footer = p.r_footer;
    const double fy = footer.y;
    const double fh = footer.h;

    p.fill_rect(footer, pal.bar, 1);
    p.draw_hairline(fy, 0, p.width());

    const Snapshot& s = f.snap;
    const int32_t n = s.totals.selected_count;
    const int64_t size = s.totals.selected_size;

    p.draw_label(tr("TO BE FREED"), Font::CaptionBold, rect_of(22, fy + 12, 220, 14), pal.secondary,
                 1);
    const std::string amount = n >= 1 ? p.ltr(fmt::bytes(size)) : "\u2014";
    const RectF amount_r = rect_of(22, fy + 26, 260, 38);
    if (n >= 1) {
        p.draw_label(amount, Font::Hero, amount_r, pal.accent, 1);
    } else {
        p.draw_label(amount, Font::Hero, amount_r, pal.secondary, 0.5);
    }

    // A wide amount pushes the divider and the texts after it towards the end.
    const double amount_w = p.measure_text(amount, Font::Hero);
    const double d = amount_w + 30 > 200 ? amount_w + 52 : 222;
    p.fill_rect(rect_of(d, fy + 16, 1, fh - 32), pal.divider, 1);

    // %s: the size the ticked items take, or 0 bytes with nothing ticked
    p.add_element(amount_r,
                  Element{.role = Role::Label,
                          .part = Part::Footer,
                          .name = I18n::instance().trf(
                              "To be freed: %s", p.ltr(fmt::bytes(n >= 1 ? size : 0)).c_str())});

    // %s: the number of ticked items.
    const std::string selected =
        I18n::instance().trn("%s item selected", n, p.ltr(fmt::count(n)).c_str());
    p.draw_label(selected, Font::Body, rect_of(d + 18, fy + 18, 320, 20), pal.text, 1);
    const RectF status_r = rect_of(d + 18, fy + 38, 340, 18);
    const std::string& status = s.status_message;
    std::string status_line;
    if (s.clean_queued) {
        status_line = tr("The deletion starts when the scan has finished.");
        p.draw_label(p.truncate_to_width(status_line, Font::Caption, 340), Font::Caption, status_r,
                     pal.text, 1);
    } else if (s.cleaning) {
        const int64_t done = s.clean_done;
        const int64_t total = s.clean_total;
        const int64_t shown = std::min(done, total);
        // first %s: the items deleted so far, second %s: all the items being deleted
        status_line =
            I18n::instance().trn("Deleting %s of %s item…", total, p.ltr(fmt::count(shown)).c_str(),
                                 p.ltr(fmt::count(total)).c_str());
        p.draw_label(p.truncate_to_width(status_line, Font::Caption, 340), Font::Caption, status_r,
                     pal.text, 1);
        const double fraction =
            total > 0 ? static_cast<double>(shown) / static_cast<double>(total) : 0.0;
        const RectF bar = rect_of(d + 18, fy + 58, 220, 4);
        p.draw_bar(bar, fraction, kAccentFrom);
        p.add_element(bar, Element{.role = Role::ProgressBar,
                                   .part = Part::Footer,
                                   .name = status_line,
                                   .value = fraction});
    } else if (!status.empty()) {
        status_line = status;
        // What went wrong is not written in the colour of success.
        p.draw_label(p.truncate_to_width(status, Font::Caption, 340), Font::Caption, status_r,
                     s.status_is_failure ? pal.danger_fg : pal.ok_fg, 1);
    } else {
        // %s: the size of everything found.
        status_line = I18n::instance().trf("found in total: %s",
                                           p.ltr(fmt::bytes(s.totals.reclaimable)).c_str());
        p.draw_label(status_line, Font::Caption, status_r, pal.secondary, 1);
    }
    p.add_element(rect_of(d + 18, fy + 18, 340, 38), Element{.role = Role::Label,
                                                             .part = Part::Footer,
                                                             .name = selected,
                                                             .description = status_line});

    // A tick enables the button, unless a deletion runs or waits for the scan: its items are
    // still ticked, and must not be offered again.
    const char* label = tr("Delete permanently");
    const double w = p.measure_text(label, Font::Body);
    const RectF button = rect_of(p.width() - 22 - (w + 40), fy + (fh - 36) / 2, w + 40, 36);
    const char* note = tr("deletes immediately");
    const Element element{
        .role = Role::PushButton, .part = Part::Footer, .name = label, .description = note};
    if (n >= 1 && !s.deletion_busy()) {
        p.draw_prominent_button(button, 9, label);
        p.add_target(button, Act::Clean, 0, element);
    } else {
        p.fill_round_rect(button, 9, pal.control, 0.55);
        p.stroke_round_rect(button, 9, pal.control_edge, 1, 0.5);
        p.draw_label_center(label, Font::Body, button, pal.secondary, 0.6);
        // Read as a button that cannot be pressed yet; with no target the focus passes it by.
        Element disabled = element;
        disabled.enabled = false;
        p.add_element(button, std::move(disabled));
    }

    const double note_w = p.measure_text(note, Font::Caption);
    p.draw_label(note, Font::Caption, rect_of(button.x - note_w - 16, fy, note_w, fh),
                 pal.secondary, 1);
}

}  // namespace pages
