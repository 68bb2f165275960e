// The overlays: the dimmed backdrop, the dialog and the About card.
//
// Sections: backdrop · dialog · about · shortcuts.

#include "page_overlays.h"

#include <gdk-pixbuf/gdk-pixbuf.h>

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "build_info.h"
#include "catalog.h"
#include "format.h"
#include "i18n.h"
#include "icon_data.h"
#include "metrics.h"
#include "page_settings.h"
#include "paths.h"

namespace pages {

using namespace metrics;

namespace {

// Ours, the same in every language.
constexpr const char kAuthor[] = "The Dustwren team";
constexpr const char kCompany[] = "Dustwren";
constexpr const char kRights[] = "© 2026 Dustwren";

// The card every overlay sits on: the bar colour, rounded, outlined with the divider.
void draw_card(Painter& p, const RectF& card) {
    p.fill_round_rect(card, kCardRadius, p.palette().bar, 1);
    p.stroke_round_rect(card, kCardRadius, p.palette().divider, 1, 1);
}

// The pixbuf's pixels as a cairo image surface: straight RGB(A) bytes become premultiplied
// native-endian ARGB words. Done here rather than through GDK, whose conversion asks the default
// display for a similar surface and so cannot run without one.
CairoSurfacePtr surface_from_pixbuf(const GdkPixbuf* pixbuf) {
    const int w = gdk_pixbuf_get_width(pixbuf);
    const int h = gdk_pixbuf_get_height(pixbuf);
    const int channels = gdk_pixbuf_get_n_channels(pixbuf);
    const bool alpha = gdk_pixbuf_get_has_alpha(pixbuf);
    if (w <= 0 || h <= 0 || gdk_pixbuf_get_bits_per_sample(pixbuf) != 8 ||
        gdk_pixbuf_get_colorspace(pixbuf) != GDK_COLORSPACE_RGB || channels != (alpha ? 4 : 3)) {
        return CairoSurfacePtr();
    }
    CairoSurfacePtr surface(cairo_image_surface_create(CAIRO_FORMAT_ARGB32, w, h));
    if (cairo_surface_status(surface.get()) != CAIRO_STATUS_SUCCESS) return CairoSurfacePtr();
    const guchar* src = gdk_pixbuf_read_pixels(pixbuf);
    const int src_stride = gdk_pixbuf_get_rowstride(pixbuf);
    unsigned char* dst = cairo_image_surface_get_data(surface.get());
    const int dst_stride = cairo_image_surface_get_stride(surface.get());
    for (int y = 0; y < h; ++y) {
        const guchar* in = src + static_cast<ptrdiff_t>(y) * src_stride;
        auto* out = reinterpret_cast<uint32_t*>(dst + static_cast<ptrdiff_t>(y) * dst_stride);
        for (int x = 0; x < w; ++x, in += channels) {
            const uint32_t a = alpha ? in[3] : 255;
            // Rounded division by 255, exact for every product of two bytes.
            const auto pre = [a](uint32_t c) {
                const uint32_t t = c * a + 128;
                return (t + (t >> 8)) >> 8;
            };
            out[x] = a << 24 | pre(in[0]) << 16 | pre(in[1]) << 8 | pre(in[2]);
        }
    }
    cairo_surface_mark_dirty(surface.get());
    return surface;
}

// The embedded icon decoded into a surface; null when the bytes do not decode. Decoded once, on
// the interface thread at the About card's first paint, and kept for the run: the bytes never
// change, so decoding them on every paint would only cost time.
cairo_surface_t* icon_surface() {
    static const CairoSurfacePtr surface = [] {
        GObjectPtr<GdkPixbufLoader> loader(gdk_pixbuf_loader_new());
        const bool written =
            gdk_pixbuf_loader_write(loader.get(), icon_data::PNG, icon_data::PNG_SIZE, nullptr);
        // Closed in any case, so the loader ends its work before it is released.
        const bool closed = gdk_pixbuf_loader_close(loader.get(), nullptr);
        GdkPixbuf* pixbuf = gdk_pixbuf_loader_get_pixbuf(loader.get());  // owned by the loader
        if (!written || !closed || !pixbuf) return CairoSurfacePtr();
        return surface_from_pixbuf(pixbuf);
    }();
    if (!surface || cairo_surface_status(surface.get()) != CAIRO_STATUS_SUCCESS) return nullptr;
    return surface.get();
}

// The icon scaled into the square `r` (unmirrored), clipped to its rounded corners. The square
// is placed for right to left here, since it is painted with cairo directly.
void draw_icon(Painter& p, const RectF& r) {
    cairo_surface_t* icon = icon_surface();
    if (!icon) return;
    const int iw = cairo_image_surface_get_width(icon);
    const int ih = cairo_image_surface_get_height(icon);
    if (iw <= 0 || ih <= 0) return;
    const RectF m = p.mirror(r);
    cairo_t* cr = p.cr();
    cairo_save(cr);
    cairo_new_path(cr);
    p.round_rect_path(m, kCardRadius);
    cairo_clip(cr);
    cairo_translate(cr, m.x, m.y);
    cairo_scale(cr, m.w / iw, m.h / ih);
    cairo_set_source_surface(cr, icon, 0, 0);
    cairo_paint(cr);
    cairo_restore(cr);
}

// The prominent Close of the label's Body width + kWideButtonPadding by kCloseButtonHeight,
// centred across the card, kCloseButtonBottom above its bottom. Returns its rectangle.
RectF draw_close_button(Painter& p, const RectF& card) {
    const char* label = tr("Close");
    const double w = p.measure_text(label, Font::Body) + kWideButtonPadding;
    const RectF r = rect_of(card.x + (card.w - w) / 2, card.y + card.h - kCloseButtonBottom, w,
                            kCloseButtonHeight);
    p.draw_prominent_button(r, kWideButtonRadius, label);
    return r;
}

}  // namespace

// [SECTION] backdrop

void draw_overlay(Frame& f) {
    Painter& p = f.p;
    // Modal: nothing under the overlay may be clicked.
    p.clear_targets();
    const RectF window = rect_of(0, 0, p.width(), p.height());
    p.fill_rect(window, kBlack, 0.35);
    // Under the whole card as well, so a click on its empty parts closes it too.
    p.add_target(window, Act::CloseOverlay, 0);

    switch (f.view.m_overlay) {
        case Overlay::About:
            draw_about(f);
            return;
        case Overlay::Settings:
            draw_settings(f);
            return;
        case Overlay::Shortcuts:
            draw_shortcuts(f);
            return;
        case Overlay::Dialog:
            break;
        case Overlay::None:
            return;
    }

    // [SECTION] dialog

    const ViewState& v = f.view;
    const Palette& pal = p.palette();
    const double cw = std::min(p.width() - kOverlayMargin, kDialogWidth);
    const double tw = cw - 2 * kDialogInset;
    const std::vector<std::string> lines = p.wrap_text(v.m_dialog_message, Font::Body, tw);
    const double ch = kBodyLineHeight * static_cast<double>(lines.size()) + kDialogChrome;
    const RectF card = rect_of((p.width() - cw) / 2, (p.height() - ch) / 2, cw, ch);
    draw_card(p, card);
    p.add_element(card, Element{.role = Role::Alert,
                                .part = Part::Overlay,
                                .name = v.m_dialog_title,
                                .description = v.m_dialog_message});

    p.draw_label(v.m_dialog_title, Font::Title,
                 rect_of(card.x + kDialogInset, card.y + kCardTitleTop, tw, kTitleLineHeight),
                 pal.text, 1);
    for (size_t i = 0; i < lines.size(); ++i) {
        p.draw_label(lines[i], Font::Body,
                     rect_of(card.x + kDialogInset,
                             card.y + kDialogMessageTop + kBodyLineHeight * static_cast<double>(i),
                             tw, kBodyLineHeight),
                     pal.secondary, 1);
    }

    // From the last button to the first, each ending a gap before the one placed before it:
    // the list reads from the start side to the end side.
    double end = card.x + cw - kDialogInset;
    for (auto it = v.m_dialog_buttons.rbegin(); it != v.m_dialog_buttons.rend(); ++it) {
        const double w = p.measure_text(it->label, Font::Body) + kWideButtonPadding;
        const RectF b = rect_of(end - w, card.y + ch - kDialogButtonBottom, w, kDialogButtonHeight);
        if (it->destructive) {
            p.draw_prominent_button(b, kWideButtonRadius, it->label);
        } else {
            p.fill_round_rect(b, kWideButtonRadius, pal.control, 1);
            p.stroke_round_rect(b, kWideButtonRadius, pal.control_edge, 1, 1);
            p.draw_label_center(it->label, Font::Body, b, pal.text, 1);
        }
        // The button that only dismisses takes the focus first, so that Enter on a dialog just
        // opened never starts what it warns about.
        p.add_target(b, Act::DialogButton, it->id,
                     Element{.role = Role::PushButton,
                             .part = Part::Overlay,
                             .name = it->label,
                             .initial = it->cancel});
        end -= w + kDialogButtonGap;
    }
}

// [SECTION] about

void draw_about(Frame& f) {
    Painter& p = f.p;
    const Palette& pal = p.palette();
    const I18n& i18n = I18n::instance();

    std::string snap_line;
    if (const std::string& version = f.snap.snap_version; !version.empty()) {
        const std::string v = p.ltr(version);
        if (const std::string& revision = f.snap.snap_revision; !revision.empty()) {
            // first %s: the Snap version, second %s: its revision number
            snap_line = i18n.trf("Snap %s (Revision %s)", v.c_str(), p.ltr(revision).c_str());
        } else {
            // %s: the Snap version
            snap_line = i18n.trf("Snap %s", v.c_str());
        }
    }
    const bool snap = !snap_line.empty();

    const double cw = std::min(p.width() - kOverlayMargin, kAboutWidth);
    const double ch = kAboutHeight + (snap ? kAboutSnapLine : 0);
    const RectF card = rect_of((p.width() - cw) / 2, (p.height() - ch) / 2, cw, ch);
    draw_card(p, card);
    const std::string version =
        i18n.trf("Version %s (Build %s)", p.ltr(build_info::kVersion).c_str(),
                 p.ltr(build_info::kBuild).c_str());
    p.add_element(card, Element{.role = Role::Dialog,
                                .part = Part::Overlay,
                                .name = tr("About"),
                                .description = std::string(build_info::kProduct) + ", " + version});
    draw_icon(p,
              rect_of(card.x + (cw - kIconSize) / 2, card.y + kAboutIconTop, kIconSize, kIconSize));

    const auto line = [&](double top, double h) { return rect_of(card.x, top, cw, h); };
    p.draw_label_center(build_info::kProduct, Font::Title,
                        line(card.y + kAboutNameTop, kTitleLineHeight), pal.text, 1);
    // first %s: the version number, second %s: the build number
    p.draw_label_center(version, Font::Caption, line(card.y + kAboutVersionTop, kSmallLineHeight),
                        pal.secondary, 1);
    double y = card.y + kAboutCreditsTop;
    if (snap) {
        p.draw_label_center(snap_line, Font::Caption,
                            line(card.y + kAboutSnapTop, kSmallLineHeight), pal.secondary, 1);
        y += kAboutSnapLine;
    }
    p.draw_label_center(kAuthor, Font::Body, line(y, kBodyLineHeight), pal.text, 1);
    y += kAboutLinePitch;
    p.draw_label_center(kCompany, Font::Body, line(y, kBodyLineHeight), pal.secondary, 1);
    y += kAboutLinePitch;
    // Isolated, or right to left the leading sign would move to the end.
    p.draw_label_center(p.ltr(kRights), Font::Caption, line(y, kSmallLineHeight), pal.secondary, 1);
    y += kAboutLinkPitch;
    // The link is exactly as wide as its text, so only the address itself can be clicked.
    const std::string website = p.ltr(build_info::kWebsite);
    const double ww = p.measure_text(website, Font::Body);
    const RectF link = rect_of(card.x + (cw - ww) / 2, y, ww, kBodyLineHeight);
    p.draw_label(website, Font::Body, link, pal.accent, 1);
    p.add_target(link, Act::LinkWebsite, 0,
                 Element{.role = Role::Link, .part = Part::Overlay, .name = website});
    y += kAboutLinkPitch;
    p.draw_label_center(p.ltr(build_info::kSupportEmail), Font::Caption, line(y, kSmallLineHeight),
                        pal.secondary, 1);
    y += kAboutLinkPitch;
    // The catalogue's own count, so that no number typed elsewhere can fall behind it.
    const auto kinds = static_cast<int64_t>(catalog::kind_count());
    // %s: how many kinds of leftovers the program knows
    p.draw_label_center(
        i18n.trf("Kinds of developer leftovers it finds: %s", p.ltr(fmt::count(kinds)).c_str()),
        Font::Caption, line(y, kSmallLineHeight), pal.secondary, 1);

    p.add_target(
        draw_close_button(p, card), Act::CloseOverlay, 0,
        Element{
            .role = Role::PushButton, .part = Part::Overlay, .name = tr("Close"), .initial = true});
}

// [SECTION] shortcuts

void draw_shortcuts(Frame& f) {
    Painter& p = f.p;
    const Palette& pal = p.palette();
    const std::string ctrl = std::string(tr("Ctrl")) + "+";
    const std::string shift = std::string(tr("Shift")) + "+";
    // Each row: the keys, any one of which does it, and what it does.
    const struct {
        std::vector<std::string> keys;
        const char* does;
    } rows[] = {
        {{"Tab", shift + "Tab"}, "Move the focus"},
        {{tr("Space"), tr("Enter")}, "Activate the focused element"},
        {{"↑ ↓ ← →"}, "Move within a list"},
        {{tr("Menu"), shift + "F10"}, "Show in file manager"},
        {{ctrl + "A"}, "Tick the safe ones"},
        {{ctrl + shift + "A"}, "Tick none"},
        {{ctrl + shift + "S"}, "Tick the stale ones"},
        {{"K"}, "Keep the focused item"},
        {{tr("Delete")}, "Delete what is ticked"},
        {{"F5", ctrl + "R"}, "Rescan"},
        {{ctrl + ","}, "Settings"},
        {{"F1"}, "Keyboard shortcuts"},
        {{"Esc"}, "Close"},
        {{ctrl + "Q"}, "Quit"},
    };
    const double n = static_cast<double>(std::size(rows));
    const double cw = std::min(p.width() - kOverlayMargin, kShortcutsWidth);
    const double ch = kShortcutsHead + kShortcutRowPitch * n + kShortcutsFoot;
    const RectF card = rect_of((p.width() - cw) / 2, (p.height() - ch) / 2, cw, ch);
    draw_card(p, card);
    const char* title = tr("Keyboard shortcuts");
    p.add_element(card, Element{.role = Role::Dialog, .part = Part::Overlay, .name = title});
    p.draw_label_center(title, Font::Title,
                        rect_of(card.x, card.y + kCardTitleTop, cw, kTitleLineHeight), pal.text, 1);

    const double x = card.x + kDialogInset;
    const double dw = cw - 2 * kDialogInset - kShortcutKeysWidth;
    double y = card.y + kShortcutsHead;
    for (const auto& row : rows) {
        double kx = x;
        std::string keys;
        for (const std::string& k : row.keys) {
            // Kept left to right, or right to left "Ctrl+A" would read "A+Ctrl".
            const RectF pill =
                p.draw_pill(kx, y + kShortcutPillTop, p.ltr(k), Font::CaptionBold, pal.text, 0.08);
            kx += pill.w + kShortcutPillGap;
            keys += (keys.empty() ? "" : ", ") + k;
        }
        const char* does = tr(row.does);
        p.draw_label(p.truncate_to_width(does, Font::Body, dw), Font::Body,
                     rect_of(x + kShortcutKeysWidth, y, dw, kShortcutRowHeight), pal.text, 1);
        p.add_element(
            rect_of(x, y, cw - 2 * kDialogInset, kShortcutRowHeight),
            Element{.role = Role::Label, .part = Part::Overlay, .name = does, .description = keys});
        y += kShortcutRowPitch;
    }

    p.add_target(
        draw_close_button(p, card), Act::CloseOverlay, 0,
        Element{
            .role = Role::PushButton, .part = Part::Overlay, .name = tr("Close"), .initial = true});
}

}  // namespace pages
