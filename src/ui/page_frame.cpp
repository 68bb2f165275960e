// The frame of one paint: bands, toolbar, sidebar and the content clip.
//
// Sections: frame · toolbar · sidebar · content.

#include "page_frame.h"

#include <glib.h>

#include <algorithm>

#include "format.h"
#include "i18n.h"
#include "metrics.h"
#include "page_category.h"
#include "page_footer.h"
#include "page_manual.h"
#include "page_overlays.h"
#include "page_overview.h"

namespace pages {

using namespace metrics;

namespace {

// "scanning 12 of 57 · 3.2 GB so far", the size with one decimal at most: the row is narrow.
std::string scanning_status(const Painter& p, const ScanProgress& progress) {
    // first %s: the categories scanned, second %s: all categories, third %s: the size found
    // so far
    return I18n::instance().trf("scanning %s of %s · %s so far",
                                p.ltr(fmt::count(progress.done)).c_str(),
                                p.ltr(fmt::count(progress.present)).c_str(),
                                p.ltr(fmt::bytes_short(progress.bytes)).c_str());
}

std::string upper(const std::string& s) {
    GCharPtr up(g_utf8_strup(s.c_str(), static_cast<gssize>(s.size())));
    return up ? std::string(up.get()) : s;
}

// A row is registered only while some of it lies inside the sidebar, so that a click on the
// toolbar or the footer never lands on a row scrolled out of view.
bool visible_in(const RectF& band, const RectF& row) {
    return band.y <= row.y + row.h && row.y <= band.y + band.h;
}

// A sidebar row as the keyboard and a screen reader know it: "title, status".
Element sidebar_row(const RectF& side, std::string name, bool selected) {
    return Element{.role = Role::ListItem,
                   .part = Part::Sidebar,
                   .name = std::move(name),
                   .selected = selected,
                   .list = kListSidebar,
                   .scroller = Scroller::Sidebar,
                   .band_top = side.y,
                   .band_bottom = side.y + side.h};
}

// Registers a row that shows as a target with its element; a row scrolled out of the sidebar
// only as a place the focus can move to.
void add_row(Painter& p, const RectF& side, const RectF& row, Act act, int32_t index, Element e) {
    if (visible_in(side, row)) {
        p.add_target(row, act, index, std::move(e));
    } else {
        e.act = act;
        e.index = index;
        e.shown = false;
        p.add_element(row, std::move(e));
    }
}

// The count badge at the end of a sidebar row: `text` in white on `colour`.
void draw_badge(Painter& p, const RectF& row, double iw, const std::string& text,
                const Rgb& colour) {
    const double cw = p.measure_text(text, Font::CaptionBold);
    const RectF badge = rect_of(row.x + iw - (cw + kBadgePaddingX) - kBadgeEndInset,
                                row.y + kBadgeTop, cw + kBadgePaddingX, kBadgeHeight);
    p.fill_round_rect(badge, kBadgeRadius, colour, 1);
    p.draw_label_center(text, Font::CaptionBold, badge, kWhite, 1);
}

// How one sidebar row looks and what it is: the tint of the selected row (`colour`, which also
// fills the count badge), the chip, the title and the status under it (each shortened to
// `text_w` only where `fit_title` or `fit_status` asks), the count badge when `badge` is not
// empty, and the name a screen reader reads.
struct RowLook {
    Glyph glyph{};
    Rgb chip{};
    Rgb colour{};
    double tint = 0;  // the selected row's tint, as the opacity of `colour`
    std::string title{};
    Font title_font = Font::Body;
    bool fit_title = true;
    std::string status{};
    bool fit_status = false;
    double text_w = 0;
    std::string badge{};
    bool selected = false;
    bool hovered = false;
    Act act = Act::None;
    int32_t index = 0;
    std::string name{};
};

// Draws `r` in `row` (inside the sidebar `side`, whose width less the inset is `iw`) and
// registers it.
void draw_sidebar_row(Painter& p, const RectF& side, const RectF& row, double iw,
                      const RowLook& r) {
    const Palette& pal = p.palette();
    if (r.selected) {
        p.fill_round_rect(row, kRowRadius, r.colour, r.tint);
    } else if (r.hovered) {
        p.fill_round_rect(row, kRowRadius, pal.text, 0.05);
    }
    p.draw_icon_chip(
        r.glyph, rect_of(row.x + kRowChipInset, row.y + kRowChipInset, kRowChipSize, kRowChipSize),
        r.chip);
    p.draw_label(
        r.fit_title ? p.truncate_to_width(r.title, r.title_font, r.text_w) : r.title, r.title_font,
        rect_of(row.x + kSidebarTextX, row.y + kSidebarTitleTop, r.text_w, kBodyLineHeight),
        pal.text, 1);
    p.draw_label(
        r.fit_status ? p.truncate_to_width(r.status, Font::Caption, r.text_w) : r.status,
        Font::Caption,
        rect_of(row.x + kSidebarTextX, row.y + kSidebarStatusTop, r.text_w, kCaptionLineHeight),
        pal.secondary, 1);
    if (!r.badge.empty()) draw_badge(p, row, iw, r.badge, r.colour);
    add_row(p, side, row, r.act, r.index, sidebar_row(side, r.name, r.selected));
}

// The thumb at the end edge of `band` that shows where a list `full` pixels high, scrolled by
// `scroll`, stands; nothing when the whole list fits. Drawn over the band's clip, without a
// target.
void draw_scroll_indicator(Painter& p, const RectF& band, double full, double scroll) {
    const double h = band.h;
    if (full <= h) return;
    const double track = h - 2 * kScrollTrackInset;
    const double thumb = std::max(kScrollThumbMinHeight, h / full * track);
    const double top =
        band.y + kScrollTrackInset + (scroll / std::max(full - h, 1.0)) * (track - thumb);
    p.fill_round_rect(
        rect_of(band.x + band.w - kScrollThumbEndInset, top, kScrollThumbWidth, thumb),
        kScrollThumbRadius, p.palette().text, 0.22);
}

}  // namespace

// [SECTION] frame

Laid draw_all(Frame& f) {
    compute_layout(f);
    Laid laid{.bands = f.bands};
    f.p.fill_window(f.p.palette().window);
    const size_t toolbar_from = f.p.targets().size();
    draw_toolbar(f);
    const size_t toolbar_to = f.p.targets().size();
    laid.sidebar_height = draw_sidebar(f).sidebar_height;
    f.p.limit_reach(toolbar_to, f.bands.sidebar);
    const size_t content_from = f.p.targets().size();
    laid.content_height = draw_content(f).content_height;
    // A target of the page acts only where the page shows: never through the footer, whose
    // disabled button has no target of its own to take the click.
    f.p.limit_reach(content_from, f.bands.content);
    draw_footer(f);
    // A card or row scrolled partly out of its band keeps its target where the clip hides it,
    // and a card near the top then reaches over the toolbar: the toolbar's buttons are moved
    // after everything else, so that a click on a visible button is never taken by a hidden
    // card.
    f.p.raise_targets(toolbar_from, toolbar_to);
    // Painted last, over everything; its targets replace all others.
    if (f.view.m_overlay != Overlay::None) draw_overlay(f);
    draw_focus(f);
    return laid;
}

void draw_focus(Frame& f) {
    const ViewState& v = f.view;
    if (!v.m_focus_visible || v.m_focus_act == Act::None) return;
    for (const Element& e : f.p.elements()) {
        if (e.shown && e.act == v.m_focus_act && e.index == v.m_focus_index) {
            f.p.draw_focus_ring(e.rect);
            return;
        }
    }
}

void compute_layout(Frame& f) {
    const double w = f.p.width();
    const double h = f.p.height();
    const double band = std::max(0.0, h - kToolbarHeight - kFooterHeight);
    const double side = kSidebarShare * w > 0 ? std::min(kSidebarShare * w, kSidebarMaxWidth) : 0;
    f.bands.toolbar = rect_of(0, 0, w, kToolbarHeight);
    f.bands.footer = rect_of(0, h - kFooterHeight, w, kFooterHeight);
    f.bands.sidebar = rect_of(0, kToolbarHeight, side, band);
    f.bands.content = rect_of(side, kToolbarHeight, w - side, band);
}

// [SECTION] toolbar

void draw_toolbar(Frame& f) {
    Painter& p = f.p;
    const Palette& pal = p.palette();
    const RectF bar = f.bands.toolbar;
    p.fill_rect(bar, pal.bar, 1);
    p.draw_hairline(kToolbarHeight, 0, p.width());
    p.draw_icon_chip(
        Glyph::Gear,
        rect_of(kToolbarMargin, bar.y + kToolbarChipTop, kToolbarChipSize, kToolbarChipSize),
        kAccentFrom);
    const std::string product = "Dustwren";
    const double product_w = p.measure_text(product, Font::Title);
    p.draw_label(product, Font::Title, rect_of(kProductNameX, bar.y, product_w, kToolbarHeight),
                 pal.text, 1);
    if (f.snap.scanning) {
        // A thin bar under the name: the categories done out of those present.
        const ScanProgress& progress = f.snap.progress;
        const RectF track =
            rect_of(kProductNameX, bar.y + kToolbarProgressTop, product_w, kToolbarProgressHeight);
        p.draw_bar(track, progress.fraction(), kAccentFrom);
        p.add_element(track, Element{.role = Role::ProgressBar,
                                     .part = Part::Toolbar,
                                     .name = scanning_status(p, progress),
                                     .value = progress.fraction()});
    }

    // From the end edge towards the start: About, Settings, then Rescan or Cancel.
    const double y = bar.y + kToolbarButtonTop;
    const auto width_of = [&](const char* label) {
        return p.measure_text(label, Font::Body) + kButtonPadding;
    };
    const auto button = [](const char* label, bool enabled) {
        return Element{
            .role = Role::PushButton, .part = Part::Toolbar, .name = label, .enabled = enabled};
    };
    const char* about = tr("About");
    double x = p.width() - kToolbarMargin - width_of(about);
    p.add_target(p.draw_button(x, y, about, false, true), Act::About, 0, button(about, true));

    const char* settings = tr("Settings");
    x -= kButtonGap + width_of(settings);
    p.add_target(p.draw_button(x, y, settings, f.view.m_overlay == Overlay::Settings, true),
                 Act::AppMenu, 0, button(settings, true));

    // The target exists in every state; whether a click acts is the input's decision.
    const bool busy = f.snap.scanning || f.snap.cleaning;
    const char* third = busy ? tr("Cancel") : tr("Rescan");
    x -= kButtonGap + width_of(third);
    p.add_target(p.draw_button(x, y, third, false, !f.snap.cleaning),
                 busy ? Act::CancelScan : Act::Rescan, 0, button(third, !f.snap.cleaning));
}

// [SECTION] sidebar

Laid draw_sidebar(Frame& f) {
    Painter& p = f.p;
    const Palette& pal = p.palette();
    const RectF side = f.bands.sidebar;
    if (side.w <= 0 || side.h <= 0) return {};
    const ViewState& v = f.view;
    const Snapshot& s = f.snap;

    p.fill_rect(side, pal.bar, 1);
    p.draw_hairline(side.y, side.x, side.x + side.w);
    p.fill_rect(rect_of(side.x + side.w - 1, side.y, 1, side.h), pal.divider, 1);

    cairo_save(p.cr());
    const RectF clip = p.mirror(side);
    cairo_rectangle(p.cr(), clip.x, clip.y, clip.w, clip.h);
    cairo_clip(p.cr());

    const double iw = side.w - kSidebarRowInset;
    double y = side.y + kSidebarPadding - v.m_sidebar_scroll;
    const auto row_at = [&](double top) {
        return rect_of(side.x + kSidebarPadding, top, iw, kSidebarRowHeight);
    };
    {
        const std::string status =
            s.scanning ? scanning_status(p, s.progress) : p.ltr(fmt::bytes(s.totals.reclaimable));
        draw_sidebar_row(p, side, row_at(y), iw,
                         RowLook{.glyph = Glyph::Gear,
                                 .chip = kAccentFrom,
                                 .colour = pal.accent,
                                 .tint = 0.14,
                                 .title = tr("Overview"),
                                 .title_font = Font::BodyBold,
                                 .fit_title = false,
                                 .status = status,
                                 .fit_status = true,
                                 .text_w = iw - kSidebarTextRoom,
                                 .selected = v.m_selection.empty(),
                                 .hovered = v.m_hover_act == Act::SelectOverview,
                                 .act = Act::SelectOverview,
                                 .name = std::string(tr("Overview")) + ", " + status});
        y += kSidebarFixedRowPitch;
    }

    // Remove by hand, only once something is on that list.
    if (!s.manual.empty()) {
        const std::string count = p.ltr(fmt::count(static_cast<int64_t>(s.manual.size())));
        draw_sidebar_row(p, side, row_at(y), iw,
                         RowLook{.glyph = Glyph::Folder,
                                 .chip = kManualRed,
                                 .colour = kManualRed,
                                 .tint = 0.14,
                                 .title = tr("Remove manually"),
                                 .title_font = Font::BodyBold,
                                 .status = tr("your file manager can do it"),
                                 .text_w = iw - kSidebarManualTextRoom,
                                 .badge = count,
                                 .selected = v.m_selection == kManualPage,
                                 .hovered = v.m_hover_act == Act::SelectManual,
                                 .act = Act::SelectManual,
                                 .name = std::string(tr("Remove manually")) + ", " + count});
        y += kSidebarFixedRowPitch;
    }

    for (const VisibleGroup& g : s.groups) {
        // Rows and headings wholly outside the sidebar take their place in the list but are not
        // built: the clip would hide them anyway.
        if (!visible_in(side,
                        rect_of(side.x, y, side.w,
                                kGroupHeadingHeight + kSidebarRowHeight * g.categories.size()))) {
            // Still a place for the focus, which scrolls it into view; named when it shows.
            double ry = y + kGroupHeadingHeight;
            for (const int32_t index : g.categories) {
                add_row(p, side, row_at(ry), Act::SelectCategory, index,
                        sidebar_row(side, {}, false));
                ry += kSidebarRowHeight;
            }
            y += kGroupHeadingHeight + kSidebarRowHeight * g.categories.size() + kGroupGap;
            continue;
        }
        const Rgb colour = parse_rgb(catalog::group_color(g.group));
        const double hy = y + kGroupHeadingTop;
        p.draw_glyph(
            catalog::group_glyph(g.group),
            rect_of(side.x + kGroupGlyphX, hy + kGroupGlyphTop, kGroupGlyphSize, kGroupGlyphSize),
            colour);
        p.draw_label(p.truncate_to_width(upper(tr(catalog::group_title(g.group))),
                                         Font::CaptionBold, iw - kGroupTitleRoom),
                     Font::CaptionBold,
                     rect_of(side.x + kGroupTitleX, hy, iw - kGroupTitleRoom, kBodyLineHeight),
                     pal.group_text_of(g.group), 1);
        if (g.size > 0) {
            p.draw_label_right(
                p.ltr(fmt::bytes(g.size)), Font::Caption,
                rect_of(side.x + kGroupGlyphX, hy, iw - kGroupGlyphX, kBodyLineHeight),
                pal.secondary, 1);
        }

        double ry = y + kGroupHeadingHeight;
        for (const int32_t index : g.categories) {
            const CategorySummary& c = s.cats[static_cast<size_t>(index)];
            const RectF row = row_at(ry);
            if (!visible_in(side, row)) {
                add_row(p, side, row, Act::SelectCategory, index, sidebar_row(side, {}, false));
                ry += kSidebarRowHeight;
                continue;
            }
            const int32_t ticked = c.selected_count;
            std::string status;
            if (c.scanning || (!c.did_scan && s.scanning)) {
                status = tr("scanning…");
            } else if (!c.did_scan) {
                // Left so by a cancelled scan: whatever it lists was not all measured.
                status = tr("not scanned");
            } else if (c.item_count > 0) {
                status = p.ltr(fmt::bytes(c.total_size));
            } else {
                status = tr("empty");
            }
            std::string name = std::string(tr(c.title.c_str())) + ", " + status;
            draw_sidebar_row(
                p, side, row, iw,
                RowLook{.glyph = c.glyph,
                        .chip = colour,
                        .colour = colour,
                        .tint = 0.16,
                        .title = tr(c.title.c_str()),
                        .status = std::move(status),
                        .text_w = ticked > 0 ? iw - kSidebarBadgedTextRoom : iw - kSidebarTextRoom,
                        .badge = ticked > 0 ? fmt::count(ticked) : std::string(),
                        .selected = v.m_selection == c.id,
                        .hovered = v.m_hover_act == Act::SelectCategory && v.m_hover_index == index,
                        .act = Act::SelectCategory,
                        .index = index,
                        .name = std::move(name)});
            ry += kSidebarRowHeight;
        }
        y = ry + kGroupGap;
    }

    const double height = y + v.m_sidebar_scroll - side.y + kSidebarBottomPadding;
    cairo_restore(p.cr());
    draw_scroll_indicator(p, side, height, v.m_sidebar_scroll);
    return Laid{.sidebar_height = height};
}

// [SECTION] content

Laid draw_content(Frame& f) {
    Painter& p = f.p;
    const RectF content = f.bands.content;
    if (content.w <= 0 || content.h <= 0) return {};

    cairo_save(p.cr());
    const RectF clip = p.mirror(content);
    cairo_rectangle(p.cr(), clip.x, clip.y, clip.w, clip.h);
    cairo_clip(p.cr());
    Laid laid;
    if (f.view.m_selection.empty()) {
        laid = draw_overview(f);
    } else if (f.view.m_selection == kManualPage) {
        laid = draw_manual_list(f);
    } else {
        laid = draw_category_detail(f);
    }
    cairo_restore(p.cr());

    draw_scroll_indicator(p, content, laid.content_height, f.view.m_scroll);
    return laid;
}

}  // namespace pages
