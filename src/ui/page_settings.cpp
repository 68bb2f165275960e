// The Settings card: theme, projects folder, when projects are stale, the file-manager command
// field, language grid, the kept paths.
//
// Sections: card · theme · projects folder · stale projects · file manager · language · kept paths.

#include "page_settings.h"

#include <algorithm>
#include <string>
#include <vector>

#include "catalog.h"
#include "format.h"
#include "i18n.h"
#include "metrics.h"
#include "text_field.h"

namespace pages {

using namespace metrics;

namespace {

// One theme choice: its label (a translation key), the index its target reports, the value
// stored for it.
struct Opt {
    const char* label;
    int32_t cmd;
    const char* value;
};

constexpr Opt kThemes[] = {
    {"Automatic", kSettingsThemeAuto, "auto"},
    {"Light", kSettingsThemeLight, "light"},
    {"Dark", kSettingsThemeDark, "dark"},
};

// One choice of the days after which a project is stale: the days, the index its target reports.
struct StaleOpt {
    int days;
    int32_t cmd;
};

constexpr StaleOpt kStaleChoices[] = {
    {30, kSettingsStale30},
    {90, kSettingsStale90},
    {180, kSettingsStale180},
    {365, kSettingsStale365},
};

// Where the field's visible text starts: the first character boundary from which the text up to
// the caret fits in `room`, so the caret always stays in view. Dropping characters from the
// front never widens the rest, so the boundaries are searched by halves instead of one by one:
// a 300-byte command costs a handful of measurements, not hundreds, on every keystroke.
size_t scroll_start(const Painter& p, const std::string& text, size_t caret, double room) {
    std::vector<size_t> starts;
    for (size_t pos = 0; pos < caret; pos = text_field::next_boundary(text, pos))
        starts.push_back(pos);
    const auto fits = [&](size_t start) {
        return p.measure_text(text.substr(start, caret - start), Font::Mono) <= room;
    };
    // The first start that fits; the caret itself always does (nothing before it).
    size_t lo = 0, hi = starts.size();
    while (lo < hi) {
        const size_t mid = lo + (hi - lo) / 2;
        if (fits(starts[mid])) {
            hi = mid;
        } else {
            lo = mid + 1;
        }
    }
    return lo < starts.size() ? starts[lo] : caret;
}

// A heading of a section: CaptionBold in the secondary colour, one caption line high.
void draw_heading(Painter& p, const char* key, double x, double y, double iw) {
    p.draw_label(tr(key), Font::CaptionBold, rect_of(x, y, iw, kCaptionLineHeight),
                 p.palette().secondary, 1);
}

// One button of a row of choices (the theme, the stale period) with its left edge at `x`, marked
// when it is the current one; returns where it lies.
RectF draw_choice_button(Painter& p, double x, double y, const std::string& label, bool current) {
    const Palette& pal = p.palette();
    const RectF b =
        rect_of(x, y, p.measure_text(label, Font::Body) + kThemeButtonPadding, kButtonHeight);
    if (current) {
        p.fill_round_rect(b, kButtonRadius, pal.accent, 0.18);
        p.stroke_round_rect(b, kButtonRadius, pal.accent, 1, 1);
    } else {
        p.fill_round_rect(b, kButtonRadius, pal.control, 1);
        p.stroke_round_rect(b, kButtonRadius, pal.control_edge, 1, 1);
    }
    p.draw_label_center(label, Font::Body, b, pal.text, 1);
    return b;
}

}  // namespace

void draw_settings(Frame& f) {
    Painter& p = f.p;
    const Palette& pal = p.palette();
    const ViewState& v = f.view;

    // [SECTION] card

    // The Snap note and its line appear whenever the variable exists, whatever its value.
    const bool snap = f.snap.in_snap;
    const std::vector<LanguageInfo>& langs = f.snap.languages;
    // "Automatic" and the languages, kLanguageColumns to a row.
    const int rows = (static_cast<int>(langs.size()) + kLanguageColumns) / kLanguageColumns;
    const double cw = std::min(p.width() - kOverlayMargin, kSettingsWidth);
    const double base_ch = kLanguageRowPitch * rows +
                           (snap ? kSettingsSnapChrome : kSettingsChrome) + kStaleSection +
                           kSettingsFoot;
    // The kept paths take the room the window has below the rest, one row at least ("Nothing
    // kept" or the first path); the paths beyond it show as the ones above are taken off.
    const std::vector<std::string>& kept = f.snap.kept;
    const int kept_fit = std::max(1, static_cast<int>((p.height() - kKeptWindowMargin - base_ch -
                                                       kKeptHeadingGap - kKeptRowTop) /
                                                      kKeptRowPitch));
    const int kept_rows = std::min(std::max(1, static_cast<int>(kept.size())), kept_fit);
    const double ch = base_ch + kKeptHeadingGap + kKeptRowTop + kKeptRowPitch * kept_rows;
    const RectF card = rect_of((p.width() - cw) / 2, (p.height() - ch) / 2, cw, ch);
    p.fill_round_rect(card, kCardRadius, pal.bar, 1);
    p.stroke_round_rect(card, kCardRadius, pal.divider, 1, 1);
    const double x = card.x + kSettingsInset;
    const double iw = cw - 2 * kSettingsInset;
    const double end = card.x + cw - kSettingsInset;  // where the end-side buttons end
    const auto button_width = [&](const char* label) {
        return p.measure_text(label, Font::Body) + kButtonPadding;
    };

    p.draw_label(tr("Settings"), Font::Title,
                 rect_of(x, card.y + kSettingsTitleTop, iw, kTitleLineHeight), pal.text, 1);
    p.add_element(card,
                  Element{.role = Role::Dialog, .part = Part::Overlay, .name = tr("Settings")});
    const auto button = [](const char* label) {
        return Element{.role = Role::PushButton, .part = Part::Overlay, .name = label};
    };
    const auto choice = [](std::string name, bool checked, int8_t list, int8_t columns) {
        return Element{.role = Role::RadioButton,
                       .part = Part::Overlay,
                       .name = std::move(name),
                       .checked = static_cast<int8_t>(checked ? 1 : 0),
                       .list = list,
                       .columns = columns};
    };

    // [SECTION] theme

    draw_heading(p, "Appearance", x, card.y + kSettingsThemeHeadingTop, iw);
    const double y1 = card.y + kSettingsThemeTop;
    const std::string& theme = f.snap.theme;
    double tx = x;
    for (const Opt& o : kThemes) {
        const char* label = tr(o.label);
        const RectF b = draw_choice_button(p, tx, y1, label, theme == o.value);
        p.add_target(b, Act::SettingsTheme, o.cmd, choice(label, theme == o.value, kListThemes, 1));
        tx += b.w + kButtonGap;
    }

    // [SECTION] projects folder

    draw_heading(p, "Projects folder", x, y1 + kProjectsHeadingTop, iw);
    p.draw_label(
        p.ltr(p.truncate_path_middle(f.snap.projects_root, Font::Mono, cw - kProjectsPathRoom)),
        Font::Mono, rect_of(x, y1 + kProjectsPathTop, cw - kProjectsPathRoom, kBodyLineHeight),
        pal.text, 1);
    const char* choose = tr("Choose…");
    Element choose_e = button(choose);
    choose_e.description = std::string(tr("Projects folder")) + ": " + f.snap.projects_root;
    // Held back while a deletion runs or waits, as Rescan is: the chosen folder would rescan.
    const bool can_choose = !f.snap.deletion_busy();
    choose_e.enabled = can_choose;
    p.add_target(p.draw_button(end - button_width(choose), y1 + kProjectsButtonTop, choose, false,
                               can_choose),
                 Act::ChooseProjects, 0, std::move(choose_e));
    p.draw_label(
        p.truncate_to_width(tr("Where node_modules, venv and build folders are looked for."),
                            Font::Caption, iw),
        Font::Caption, rect_of(x, y1 + kProjectsHelpTop, iw, kCaptionLineHeight), pal.secondary, 1);

    // [SECTION] stale projects

    const double ys = y1 + kFileManagerTop;
    draw_heading(p, "Projects count as stale after", x, ys, iw);
    double sx = x;
    for (const StaleOpt& o : kStaleChoices) {
        // %s: a number of days, the period after which a project without activity is stale
        const std::string label =
            I18n::instance().trn("%s day", o.days, p.ltr(fmt::count(o.days)).c_str());
        const bool current = f.snap.stale_days == o.days;
        const RectF b = draw_choice_button(p, sx, ys + kStaleButtonsTop, label, current);
        Element e = choice(label, current, kListStaleDays, 1);
        e.description = tr("Projects count as stale after");
        p.add_target(b, Act::SettingsStale, o.cmd, std::move(e));
        sx += b.w + kButtonGap;
    }

    // [SECTION] file manager

    const double y2 = y1 + kFileManagerTop + kStaleSection;
    draw_heading(p, "File manager", x, y2, iw);
    const char* test = tr("Test");
    const double test_w = button_width(test);
    p.add_target(p.draw_button(end - test_w, y2 + kFileManagerButtonTop, test, false, true),
                 Act::TestFileManager, 0, button(test));
    // Only what the last detection found: detecting may take two seconds and the card never
    // waits. While it is still out the line shows the last known name, or nothing rather than
    // a "None found" that may be wrong a moment later.
    std::string detected;
    if (!v.m_fm_detected.empty()) {
        // %s: the name of the system's default file manager
        detected = I18n::instance().trf("%s (system default)", p.ltr(v.m_fm_detected).c_str());
    } else if (v.m_fm_detected_valid) {
        detected = tr("None found");
    }
    const double dw = cw - kFileManagerDetectedRoom - test_w;
    p.draw_label(p.truncate_to_width(detected, Font::Body, dw), Font::Body,
                 rect_of(x, y2 + kFileManagerDetectedTop, dw, kBodyLineHeight), pal.text, 1);

    const std::string& text = v.m_fm_text;
    const double fy = y2 + kFieldTop;
    const double fw = text.empty() ? iw : iw - (kFieldClearWidth + kFieldClearGap);
    const RectF field = rect_of(x, fy, fw, kFieldHeight);
    p.fill_round_rect(field, kButtonRadius, pal.control, 1);
    if (v.m_fm_editing) {
        p.stroke_round_rect(field, kButtonRadius, pal.accent, kFieldFocusLine, 1);
    } else {
        p.stroke_round_rect(field, kButtonRadius, pal.control_edge, 1, 1);
    }
    const double inner = fw - 2 * kFieldPaddingX;
    const RectF text_rect =
        rect_of(x + kFieldPaddingX, fy + kFieldPaddingY, inner, kBodyLineHeight);
    if (text.empty() && !v.m_fm_editing) {
        p.draw_label("nemo %s", Font::Mono, text_rect, pal.secondary, 0.6);
    } else {
        // The caret stays on a character boundary (the input keeps it there); a stale offset
        // past the text counts as its end.
        const size_t caret = std::min(v.m_fm_caret, text.size());
        size_t start = scroll_start(p, text, caret, inner - kCaretRoom);
        // When the rest is cut, "…" takes the end of the field: the text before the caret leaves
        // room for it, or the ellipsis would hide the characters just typed.
        if (caret < text.size() && p.measure_text(text.substr(start), Font::Mono) > inner) {
            start =
                scroll_start(p, text, caret, inner - kCaretRoom - p.measure_text("…", Font::Mono));
        }
        const std::string tail = p.truncate_to_width(text.substr(start), Font::Mono, inner);
        const std::string shown = tail.empty() ? tail : p.ltr(tail);
        const double shown_w = p.draw_label(shown, Font::Mono, text_rect, pal.text, 1);
        if (v.m_fm_editing) {
            const double c = p.measure_text(text.substr(start, caret - start), Font::Mono);
            // Right to left, the text hugs the field's end edge, so the caret is placed from the
            // text's width: after mirroring it lands c pixels after the text's start. The width
            // is the drawn one, which a long tail cut off with "…" makes narrower than the rest
            // of the command.
            const double cx =
                p.rtl() ? x + kFieldPaddingX + shown_w - c - kCaretWidth : x + kFieldPaddingX + c;
            p.fill_round_rect(rect_of(cx, fy + kCaretTop, kCaretWidth, kCaretHeight),
                              kCaretWidth / 2, pal.accent, 1);
        }
    }
    p.add_target(field, Act::EditFileManager, 0,
                 Element{.role = Role::Entry,
                         .part = Part::Overlay,
                         .name = tr("File manager"),
                         .description = detected,
                         .text = text});
    if (!text.empty()) {
        const RectF clear = rect_of(x + fw + kFieldClearGap, fy, kFieldClearWidth, kFieldHeight);
        p.fill_round_rect(clear, kButtonRadius, pal.control, 1);
        p.stroke_round_rect(clear, kButtonRadius, pal.control_edge, 1, 1);
        p.draw_label_center("×", Font::Body, clear, pal.secondary, 1);
        p.add_target(clear, Act::ClearFileManager, 0, button(tr("Clear")));
    }
    // "%s" is shown as it is: it is the placeholder the user types into the command. Kept left to
    // right, or right-to-left text would show it as "s%".
    std::string help = tr("Leave empty to use the system default. %s is replaced with the path.");
    if (const size_t at = help.find("%s"); at != std::string::npos) {
        help.replace(at, 2, p.ltr("%s"));
    }
    p.draw_label(p.truncate_to_width(help, Font::Caption, iw), Font::Caption,
                 rect_of(x, fy + kFieldHelpTop, iw, kCaptionLineHeight), pal.secondary, 1);

    double y3 = fy + kFieldNoteTop;
    if (snap) {
        p.draw_label(p.truncate_to_width(
                         tr("Has no effect in the Snap — the sandbox cannot start other programs."),
                         Font::Caption, iw),
                     Font::Caption, rect_of(x, y3, iw, kCaptionLineHeight), pal.warn_fg, 1);
        y3 += kSnapNotePitch;
    }

    // [SECTION] language

    draw_heading(p, "Language", x, y3 + kLanguageHeadingTop, iw);
    const double g = y3 + kLanguageGridTop;
    const double colw = iw / kLanguageColumns;
    const std::string& setting = f.snap.language;
    for (size_t k = 0; k <= langs.size(); ++k) {
        const auto columns = static_cast<size_t>(kLanguageColumns);
        const RectF cell = rect_of(x + static_cast<double>(k % columns) * colw,
                                   g + static_cast<double>(k / columns) * kLanguageRowPitch,
                                   colw - kLanguageCellGap, kLanguageCellHeight);
        const bool current = k == 0 ? setting == "auto" : setting == langs[k - 1].code;
        if (current) p.fill_round_rect(cell, kLanguageCellRadius, pal.accent, 0.18);
        // Each language under its own name, so that a user who cannot read the current one
        // still finds theirs.
        const std::string name = k == 0 ? std::string(tr("Automatic")) : langs[k - 1].native_name;
        p.draw_label(p.truncate_to_width(name, Font::Body, colw - kLanguageTextRoom), Font::Body,
                     rect_of(cell.x + kLanguageTextInset, cell.y, colw - kLanguageTextRoom,
                             kLanguageCellHeight),
                     pal.text, 1);
        p.add_target(cell, Act::SettingsLang, kSettingsLanguageAuto + static_cast<int32_t>(k),
                     choice(name, current, kListLanguages, kLanguageColumns));
    }

    // [SECTION] kept paths

    const double ky = g + kLanguageRowPitch * rows + kKeptHeadingGap;
    draw_heading(p, "Kept items", x, ky, iw);
    if (kept.empty()) {
        p.draw_label(p.truncate_to_width(tr("Nothing kept"), Font::Body, iw), Font::Body,
                     rect_of(x, ky + kKeptRowTop, iw, kKeptRowHeight), pal.secondary, 1);
    }
    for (int k = 0; k < kept_rows && static_cast<size_t>(k) < kept.size(); ++k) {
        const std::string& path = kept[static_cast<size_t>(k)];
        const double ry = ky + kKeptRowTop + kKeptRowPitch * k;
        const double pw = iw - (kFieldClearWidth + kFieldClearGap);
        p.draw_label(p.ltr(p.truncate_path_middle(path, Font::Mono, pw)), Font::Mono,
                     rect_of(x, ry, pw, kKeptRowHeight), pal.text, 1);
        const RectF unkeep = rect_of(end - kFieldClearWidth, ry, kFieldClearWidth, kKeptRowHeight);
        p.fill_round_rect(unkeep, kButtonRadius, pal.control, 1);
        p.stroke_round_rect(unkeep, kButtonRadius, pal.control_edge, 1, 1);
        p.draw_label_center("×", Font::Body, unkeep, pal.secondary, 1);
        Element e = button(tr("Stop keeping"));
        e.description = path;
        p.add_target(unkeep, Act::Unkeep, k, std::move(e));
    }

    const char* close = tr("Close");
    const double close_w = p.measure_text(close, Font::Body) + kWideButtonPadding;
    const RectF close_r = rect_of(card.x + (cw - close_w) / 2, card.y + ch - kSettingsCloseBottom,
                                  close_w, kCloseButtonHeight);
    p.draw_prominent_button(close_r, kWideButtonRadius, close);
    p.add_target(close_r, Act::CloseOverlay, 0, button(close));
}

}  // namespace pages
