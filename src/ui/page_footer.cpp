// The footer: what the ticked items free and the deletion button.

#include "page_footer.h"

#include <algorithm>

#include "format.h"
#include "i18n.h"
#include "metrics.h"

namespace pages {

using namespace metrics;

void draw_footer(Frame& f) {
    Painter& p = f.p;
    const Palette& pal = p.palette();
    const RectF footer = f.bands.footer;
    const double fy = footer.y;
    const double fh = footer.h;

    p.fill_rect(footer, pal.bar, 1);
    p.draw_hairline(fy, 0, p.width());

    const Snapshot& s = f.snap;
    const int32_t n = s.totals.selected_count;
    // What the deletion gives back, not what the ticked items take: hard links elsewhere and
    // other mounts inside them stay.
    const int64_t size = s.totals.selected_frees;

    p.draw_label(
        tr("TO BE FREED"), Font::CaptionBold,
        rect_of(kFooterMargin, fy + kFooterCaptionTop, kFooterCaptionWidth, kFooterCaptionHeight),
        pal.secondary, 1);
    const std::string amount = n >= 1 ? p.ltr(fmt::bytes(size)) : "\u2014";
    const RectF amount_r =
        rect_of(kFooterMargin, fy + kFooterAmountTop, kFooterAmountWidth, kFooterAmountHeight);
    if (n >= 1) {
        p.draw_label(amount, Font::Hero, amount_r, pal.accent, 1);
    } else {
        p.draw_label(amount, Font::Hero, amount_r, pal.secondary, 0.5);
    }

    // A wide amount pushes the divider and the texts after it towards the end.
    const double amount_w = p.measure_text(amount, Font::Hero);
    const double d = amount_w + kFooterDividerGap > kFooterDividerMin - kFooterMargin
                         ? amount_w + (kFooterMargin + kFooterDividerGap)
                         : kFooterDividerMin;
    p.fill_rect(rect_of(d, fy + kFooterDividerInset, 1, fh - 2 * kFooterDividerInset), pal.divider,
                1);

    // %s: the size the ticked items take, or 0 bytes with nothing ticked
    p.add_element(amount_r,
                  Element{.role = Role::Label,
                          .part = Part::Footer,
                          .name = I18n::instance().trf(
                              "To be freed: %s", p.ltr(fmt::bytes(n >= 1 ? size : 0)).c_str())});

    // %s: the number of ticked items.
    const std::string selected =
        I18n::instance().trn("%s item ticked", n, p.ltr(fmt::count(n)).c_str());
    p.draw_label(
        selected, Font::Body,
        rect_of(d + kFooterTextGap, fy + kFooterCountTop, kFooterCountWidth, kBodyLineHeight),
        pal.text, 1);
    const RectF status_r =
        rect_of(d + kFooterTextGap, fy + kFooterStatusTop, kFooterStatusWidth, kFooterStatusHeight);
    const std::string& status = s.status_message;
    std::string status_line;
    if (s.clean_queued) {
        status_line = tr("The deletion starts when the scan has finished.");
        p.draw_label(p.truncate_to_width(status_line, Font::Caption, kFooterStatusWidth),
                     Font::Caption, status_r, pal.text, 1);
    } else if (s.cleaning) {
        const int64_t done = s.clean_done;
        const int64_t total = s.clean_total;
        const int64_t shown = std::min(done, total);
        // first %s: the items deleted so far, second %s: all the items being deleted
        status_line =
            I18n::instance().trn("Deleting %s of %s item…", total, p.ltr(fmt::count(shown)).c_str(),
                                 p.ltr(fmt::count(total)).c_str());
        p.draw_label(p.truncate_to_width(status_line, Font::Caption, kFooterStatusWidth),
                     Font::Caption, status_r, pal.text, 1);
        const double fraction =
            total > 0 ? static_cast<double>(shown) / static_cast<double>(total) : 0.0;
        const RectF bar =
            rect_of(d + kFooterTextGap, fy + kFooterBarTop, kFooterBarWidth, kFooterBarHeight);
        p.draw_bar(bar, fraction, kAccentFrom);
        p.add_element(bar, Element{.role = Role::ProgressBar,
                                   .part = Part::Footer,
                                   .name = status_line,
                                   .value = fraction});
    } else if (!status.empty()) {
        status_line = status;
        // What went wrong is not written in the colour of success.
        p.draw_label(p.truncate_to_width(status, Font::Caption, kFooterStatusWidth), Font::Caption,
                     status_r, s.status_is_failure ? pal.danger_fg : pal.ok_fg, 1);
    } else {
        // %s: the size of everything found.
        status_line = I18n::instance().trf("found in total: %s",
                                           p.ltr(fmt::bytes(s.totals.reclaimable)).c_str());
        p.draw_label(status_line, Font::Caption, status_r, pal.secondary, 1);
    }
    p.add_element(rect_of(d + kFooterTextGap, fy + kFooterCountTop, kFooterStatusWidth,
                          kFooterStatusTop - kFooterCountTop + kFooterStatusHeight),
                  Element{.role = Role::Label,
                          .part = Part::Footer,
                          .name = selected,
                          .description = status_line});

    // A tick enables the button, unless a deletion runs or waits for the scan: its items are
    // still ticked, and must not be offered again.
    const char* label = tr("Delete permanently");
    const double w = p.measure_text(label, Font::Body);
    const RectF button =
        rect_of(p.width() - kFooterMargin - (w + kFooterButtonPadding),
                fy + (fh - kFooterButtonHeight) / 2, w + kFooterButtonPadding, kFooterButtonHeight);
    const char* note = tr("deletes immediately");
    const Element element{
        .role = Role::PushButton, .part = Part::Footer, .name = label, .description = note};
    if (n >= 1 && !s.deletion_busy()) {
        p.draw_prominent_button(button, kWideButtonRadius, label);
        p.add_target(button, Act::Clean, 0, element);
    } else {
        p.fill_round_rect(button, kWideButtonRadius, pal.control, 0.55);
        p.stroke_round_rect(button, kWideButtonRadius, pal.control_edge, kCardLine, 0.5);
        p.draw_label_center(label, Font::Body, button, pal.secondary, 0.6);
        // Read as a button that cannot be pressed yet; with no target the focus passes it by.
        Element disabled = element;
        disabled.enabled = false;
        p.add_element(button, std::move(disabled));
    }

    const double note_w = p.measure_text(note, Font::Caption);
    p.draw_label(note, Font::Caption, rect_of(button.x - note_w - kFooterNoteGap, fy, note_w, fh),
                 pal.secondary, 1);
}

}  // namespace pages
