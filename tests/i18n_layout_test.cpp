// Every language's labels where they stand, at the window's minimum size of 1100 x 720: the
// toolbar's buttons, which must not reach the product name; the sidebar's rows, which truncate
// titles by design but never let a text run out of its column; the footer's deletion button
// beside the selection texts; the settings card's buttons and cells; and the rows of buttons in
// the dialogs and the category header. A button is as wide as its label, so a label too long
// for its place shows as a collision or an overflow; one cut short shows as an ellipsis.
//
// The toolbar and the sidebar are painted by the frame and checked in what it drew (the label
// log and the hit targets); the footer, the settings card and the dialogs are laid out here from
// their design's geometry with the painter's measurements.
//
// Sections: checks · frames · tests.

#include <cairo.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "catalog.h"
#include "format.h"
#include "i18n.h"
#include "render_support.h"
#include "session_access.h"

using render_support::Rendered;

namespace {

constexpr double kW = 1100;  // the window's minimum size
constexpr double kH = 720;
constexpr double kGap = 8;              // the least room between two things that must not touch
constexpr double kRowWidth = 268 - 20;  // iw: a sidebar row, the sidebar being 268 wide
constexpr const char kEllipsis[] = "\u2026";

using Faults = std::vector<std::string>;
using Measure = std::function<double(const std::string&, Font)>;

std::string describe(const RectF& r) {
    return "(" + std::to_string(static_cast<int>(r.x)) + ", " +
           std::to_string(static_cast<int>(r.w)) + " wide)";
}

// `r` in left-to-right window coordinates, whichever way the frame was drawn.
RectF unmirrored(const RectF& r, bool rtl) {
    return rtl ? RectF{static_cast<float>(kW - r.x - r.w), r.y, r.w, r.h} : r;
}

bool holds(const RectF& outer, const RectF& inner) {
    return inner.x >= outer.x - 0.5 && inner.x + inner.w <= outer.x + outer.w + 0.5;
}

bool centre_inside(const RectF& outer, const RectF& inner) {
    const double cx = inner.x + inner.w / 2, cy = inner.y + inner.h / 2;
    return cx >= outer.x && cx <= outer.x + outer.w && cy >= outer.y && cy <= outer.y + outer.h;
}

// [SECTION] the checks, each a function of what was drawn or measured so that a made-up case
// can prove it sees a fault

// A row of buttons: each shows its whole label inside itself (no ellipsis, nothing cut), none
// overlaps the next, and none reaches `start_limit` (the end of what stands before the row).
void check_buttons(const std::string& where, const std::vector<RectF>& buttons,
                   const std::vector<std::string>& labels,
                   const std::vector<Painter::DrawnText>& drawn, double start_limit,
                   Faults& faults) {
    for (size_t i = 0; i < buttons.size(); ++i) {
        const RectF& b = buttons[i];
        bool whole = false;
        for (const Painter::DrawnText& t : drawn) {
            if (!centre_inside(b, t.rect)) continue;
            if (t.text == labels[i] && holds(b, t.rect)) {
                whole = true;
            } else {
                faults.push_back(
                    where + ": button " + describe(b) + " shows \"" + t.text + "\" for \"" +
                    labels[i] + "\"" +
                    (t.text.find(kEllipsis) != std::string::npos ? " (truncated)" : ""));
            }
        }
        if (!whole) faults.push_back(where + ": \"" + labels[i] + "\" is not drawn whole");
        if (b.x < start_limit + kGap) {
            faults.push_back(where + ": \"" + labels[i] + "\" " + describe(b) + " reaches " +
                             std::to_string(static_cast<int>(start_limit)));
        }
        for (size_t j = 0; j < buttons.size(); ++j) {
            if (j == i) continue;
            const RectF& o = buttons[j];
            if (b.x < o.x + o.w && o.x < b.x + b.w) {
                faults.push_back(where + ": \"" + labels[i] + "\" overlaps \"" + labels[j] + "\"");
            }
        }
    }
}

// The texts laid out in a column, which starts at x0 (left to right, or unmirrored), must end by
// x1; `band` picks the column's lines.
void check_column(const std::string& where, const std::vector<Painter::DrawnText>& drawn,
                  const RectF& band, double x0, double x1, Faults& faults) {
    for (const Painter::DrawnText& t : drawn) {
        const double cy = t.rect.y + t.rect.h / 2;
        if (cy < band.y || cy > band.y + band.h) continue;
        if (std::abs(t.rect.x - x0) > 1) continue;
        if (t.rect.x + t.rect.w > x1 + 0.5) {
            faults.push_back(where + ": \"" + t.text + "\" ends at " +
                             std::to_string(static_cast<int>(t.rect.x + t.rect.w)) +
                             ", its column at " + std::to_string(static_cast<int>(x1)));
        }
    }
}

// A text that must fit `width` (it is not truncated where it stands).
void check_fits(const std::string& where, const std::string& text, Font font, double width,
                const Measure& measure, Faults& faults) {
    const double w = measure(text, font);
    if (w > width) {
        faults.push_back(where + ": \"" + text + "\" is " + std::to_string(static_cast<int>(w)) +
                         " wide in " + std::to_string(static_cast<int>(width)));
    }
}

// A row of buttons laid out from the design: `widths` from the start side (x0, gap `gap`), or
// from the end side when x0 is negative (its end at -x0). Returns the rectangles.
std::vector<RectF> lay_out(const std::vector<double>& widths, double x0, double gap) {
    std::vector<RectF> out(widths.size());
    if (x0 >= 0) {
        double x = x0;
        for (size_t i = 0; i < widths.size(); ++i) {
            out[i] = rect_of(x, 0, widths[i], 30);
            x += widths[i] + gap;
        }
    } else {
        double x = -x0;
        for (size_t i = widths.size(); i-- > 0;) {
            x -= widths[i];
            out[i] = rect_of(x, 0, widths[i], 30);
            x -= gap;
        }
    }
    return out;
}

void check_extent(const std::string& where, const std::vector<RectF>& row, double from, double to,
                  Faults& faults) {
    for (const RectF& r : row) {
        if (r.x < from - 0.5 || r.x + r.w > to + 0.5) {
            faults.push_back(where + ": a button " + describe(r) + " leaves " +
                             std::to_string(static_cast<int>(from)) + " to " +
                             std::to_string(static_cast<int>(to)));
        }
    }
}

// The footer: "TO BE FREED" above the amount, the selection texts after the divider at d, and
// at the end the deletion button (its label + 40, 22 from the end edge) with "deletes
// immediately" 16 before it. With a wide amount the divider moves to its width + 52.
void check_footer(const Measure& measure, const std::vector<std::string>& selection_lines,
                  const std::vector<std::string>& status_lines, const std::string& amount,
                  Faults& faults) {
    const I18n& i18n = I18n::instance();
    check_fits("footer caption", i18n.tr("TO BE FREED"), Font::CaptionBold, 220, measure, faults);
    const double hero = measure(amount, Font::Hero);
    const double d = hero + 30 > 200 ? hero + 52 : 222;
    double selection_end = 0;
    for (const std::string& line : selection_lines) {
        check_fits("footer selection", line, Font::Body, 320, measure, faults);
        selection_end = std::max(selection_end, d + 18 + measure(line, Font::Body));
    }
    for (const std::string& line : status_lines) {
        // The status line is truncated to 340 where it stands; it is the room it takes.
        selection_end =
            std::max(selection_end, d + 18 + std::min(340.0, measure(line, Font::Caption)));
    }
    const double bw = measure(i18n.tr("Delete permanently"), Font::Body) + 40;
    const double bx = kW - 22 - bw;
    const std::string hint = i18n.tr("deletes immediately");
    const double hx = bx - measure(hint, Font::Caption) - 16;
    if (hx < selection_end + kGap) {
        faults.push_back("footer: \"" + hint + "\" and the button start at " +
                         std::to_string(static_cast<int>(hx)) + ", the selection texts end at " +
                         std::to_string(static_cast<int>(selection_end)));
    }
}

// The settings card, 470 wide (iw = 426 inside its margins of 22): the theme buttons in one row,
// "Choose…" beside the projects folder's column (cw - 150), "Test" beside the detected file
// manager, the section headings and hints on one line, the language cells of colw - 18.
void check_settings(const Measure& measure, Faults& faults) {
    const I18n& i18n = I18n::instance();
    constexpr double cw = 470, iw = cw - 44, colw = iw / 3;
    std::vector<double> themes;
    for (const char* label : {"Automatic", "Light", "Dark"})
        themes.push_back(measure(i18n.tr(label), Font::Body) + 28);
    check_extent("settings theme buttons", lay_out(themes, 22, 8), 22, 22 + iw, faults);

    const double choose = measure(i18n.tr("Choose \u2026"), Font::Body) + 26;
    const double folder_end = 22 + cw - 150;
    if (cw - 22 - choose < folder_end + kGap) {
        faults.push_back("settings: \"" + std::string(i18n.tr("Choose \u2026")) +
                         "\" reaches the projects folder's column");
    }
    // The detected file manager shares its line with "Test"; a usual name must still fit.
    const double test = measure(i18n.tr("Test"), Font::Body) + 26;
    check_fits("settings file manager", i18n.trf("%s (system default)", "Nautilus"), Font::Body,
               cw - 66 - test, measure, faults);

    check_fits("settings title", i18n.tr("Settings"), Font::Title, iw, measure, faults);
    for (const char* heading : {"Appearance", "Projects folder", "File manager", "Language"})
        check_fits("settings heading", i18n.tr(heading), Font::CaptionBold, iw, measure, faults);
    for (const char* hint :
         {"Where node_modules, venv and build folders are looked for.",
          "Leave empty to use the system default. %s is replaced with the path.",
          "Has no effect in the Snap \u2014 the sandbox cannot start other programs."})
        check_fits("settings hint", i18n.tr(hint), Font::Caption, iw, measure, faults);
    check_fits("settings language cell", i18n.tr("Automatic"), Font::Body, colw - 18, measure,
               faults);
    for (const LanguageInfo& l : I18n::available())
        check_fits("settings language cell", l.native_name, Font::Body, colw - 18, measure, faults);
    check_fits("settings close", i18n.tr("Close"), Font::Body, cw - 44 - 34, measure, faults);

    // The stale period's heading on one line and its four choices (label + 28, 8 apart) in a row.
    check_fits("settings heading", i18n.tr("Projects count as stale after"), Font::CaptionBold, iw,
               measure, faults);
    std::vector<double> periods;
    for (const int days : {30, 90, 180, 365})
        periods.push_back(measure(i18n.trn("%s day", days, fmt::count(days).c_str()), Font::Body) +
                          28);
    check_extent("settings stale period buttons", lay_out(periods, 22, 8), 22, 22 + iw, faults);
}

// The dialogs, 460 wide: titles on one line in the text width of 412, buttons (label + 34, 10
// apart) from 24 inside the end edge; and the category header's "Safe ones", "None", "Open
// folder" (label + 26, 8 apart), which end at the header's end and leave the title its hw - 340.
void check_button_rows(const Measure& measure, Faults& faults) {
    const I18n& i18n = I18n::instance();
    for (const char* title :
         {"Delete permanently?", "Could not delete everything", "Could not open the file manager"})
        check_fits("dialog title", i18n.tr(title), Font::Title, 412, measure, faults);
    const std::vector<std::vector<const char*>> dialogs = {
        {"Cancel", "Delete permanently"}, {"Show the list", "Close"}, {"Close"}};
    for (const std::vector<const char*>& labels : dialogs) {
        std::vector<double> widths;
        for (const char* l : labels)
            widths.push_back(measure(i18n.tr(l), Font::Body) + 34);
        check_extent(std::string("dialog buttons ") + labels[0], lay_out(widths, -436, 10), 24, 436,
                     faults);
    }
    const double hw = (kW - 268) - 50;
    std::vector<double> header;
    for (const char* l : {"Safe ones", "None", "Open folder"})
        header.push_back(measure(i18n.tr(l), Font::Body) + 26);
    check_extent("category header buttons", lay_out(header, -hw, 8), hw - 340 + kGap, hw, faults);
    // A page of project items adds "Stale ones" after "Safe ones" and leaves the title hw - 480.
    std::vector<double> project_header;
    for (const char* l : {"Safe ones", "Stale ones", "None", "Open folder"})
        project_header.push_back(measure(i18n.tr(l), Font::Body) + 26);
    check_extent("project category header buttons", lay_out(project_header, -hw, 8),
                 hw - 480 + kGap, hw, faults);
    // Below the buttons its entries line, with the stale figure, takes the header's width.
    check_fits(
        "project category entries",
        i18n.trf("%s · %s",
                 i18n.trn("%s entry · %s in total", 1234, fmt::count(1234).c_str(),
                          fmt::bytes(1023LL * 1024 * 1024 * 1024).c_str())
                     .c_str(),
                 i18n.trf("%s in stale projects", fmt::bytes(1023LL * 1024 * 1024 * 1024).c_str())
                     .c_str()),
        Font::Caption, hw - 60, measure, faults);
    // An item card's texts run hw - 62 wide: its age and its project's activity share a line
    // (after the clock's 15 and a gap of 15), and the keep pill takes at most 0.4 of it.
    const double card_text = hw - 62;
    const std::string age = i18n.trf("last changed %s", i18n.trn("%s mo ago", 10, "10").c_str());
    const std::string active = i18n.trf("project active %s", i18n.trn("%s w ago", 3, "3").c_str());
    check_fits("item card age and activity", age, Font::Caption,
               card_text - 30 - measure(active, Font::Caption), measure, faults);
    for (const std::string& pill :
         {std::string(i18n.tr("in use")), i18n.trn("used by %s project", 12, "12"),
          i18n.trf("used by %s", "android-app")})
        check_fits("item card keep pill", pill, Font::CaptionBold, card_text * 0.4, measure,
                   faults);
    // The remove-by-hand card's button (label + 30) leaves at least half the card's text width
    // to the item's name and path.
    check_fits("remove-by-hand button", i18n.tr("Show in file manager"), Font::Body,
               (hw - 34 - 20) / 2 - 30, measure, faults);
}

// [SECTION] frames

// A session with every category the catalogue knows, whether its folder exists here or not, each
// with two items and the first ticked, and one item to remove by hand; `scanning` leaves every
// category (and the scan) still running.
void fill(ScanSession& s, bool scanning) {
    ScanSessionTestAccess::set_scanning(s, scanning);
    for (const CategoryDef& d : catalog::table()) {
        CatState c(d);
        std::vector<Item> items(2);
        for (size_t i = 0; i < items.size(); ++i) {
            items[i].path = "/home/u/" + d.id + "/" + std::to_string(i);
            items[i].name = std::to_string(i);
            items[i].size = 1023 * 1024 * 1024 + static_cast<int64_t>(i);
            items[i].size_known = true;
        }
        items[0].selected = true;
        c.set_items(std::move(items));
        c.scanning = scanning;
        c.did_scan = !scanning;
        ScanSessionTestAccess::add_category(s, std::move(c));
    }
    Item manual;
    manual.path = "/home/u/.cache/x";
    manual.name = "x";
    ScanSessionTestAccess::add_manual(s, manual);
}

// The texts of a frame in left-to-right coordinates.
std::vector<Painter::DrawnText> unmirrored_texts(const Rendered& r, bool rtl) {
    std::vector<Painter::DrawnText> out = r.texts;
    for (Painter::DrawnText& t : out)
        t.rect = unmirrored(t.rect, rtl);
    return out;
}

RectF target(const Rendered& r, Act act, bool rtl) {
    const std::vector<HitTarget> found = r.find(act);
    return found.empty() ? RectF{} : unmirrored(found[0].rect, rtl);
}

// The toolbar of a painted frame: About, Settings and Rescan or Cancel from the end edge, all
// clear of the product name that ends at 47.2 + its width, none much longer than English.
void check_toolbar(const Rendered& r, bool rtl, bool busy, const Measure& measure, Faults& faults) {
    const I18n& i18n = I18n::instance();
    const std::vector<RectF> buttons = {target(r, busy ? Act::CancelScan : Act::Rescan, rtl),
                                        target(r, Act::AppMenu, rtl), target(r, Act::About, rtl)};
    const std::vector<std::string> labels = {i18n.tr(busy ? "Cancel" : "Rescan"),
                                             i18n.tr("Settings"), i18n.tr("About")};
    const double title_end = 47.2 + measure("Dustwren", Font::Title);
    check_buttons("toolbar", buttons, labels, unmirrored_texts(r, rtl), title_end, faults);
    // The toolbar holds one-word commands; twice the longest English one already reads as a
    // phrase ("Erneut durchsuchen" for "Rescan"), though the window would still have room.
    double english = 0;
    for (const char* key : {"Rescan", "Cancel", "Settings", "About"})
        english = std::max(english, measure(key, Font::Body));
    for (const std::string& label : labels)
        check_fits("toolbar label", label, Font::Body, 2 * english, measure, faults);
}

// The sidebar of a painted frame: each row's texts stay in its text column (47 in from the row,
// iw - 55 wide, iw - 85 beside a count badge, iw - 90 on the remove-by-hand row), each group
// heading's title in its iw - 88.
void check_sidebar(const Rendered& r, bool rtl, const ScanSession& s, Faults& faults) {
    const std::vector<Painter::DrawnText> drawn = unmirrored_texts(r, rtl);
    const RectF side = r.sidebar;
    const double iw = side.w - 20;
    const std::vector<CatState> cats = s.categories();
    int rows = 0;
    for (const HitTarget& t : r.targets) {
        double width = 0;
        if (t.act == Act::SelectOverview) {
            width = iw - 55;
        } else if (t.act == Act::SelectManual) {
            width = iw - 90;
        } else if (t.act == Act::SelectCategory) {
            const CatState& c = cats[static_cast<size_t>(t.index)];
            width = c.selected_count() > 0 ? iw - 85 : iw - 55;
        } else {
            continue;
        }
        ++rows;
        const RectF row = unmirrored(t.rect, rtl);
        check_column("sidebar row", drawn, row, row.x + 47, row.x + 47 + width, faults);
    }
    if (rows < static_cast<int>(cats.size())) {
        faults.push_back("sidebar: only " + std::to_string(rows) + " rows are shown");
    }
    // Headings lie between the rows; their titles start 35 in, where no row's text does.
    check_column("sidebar heading", drawn, side, side.x + 35, side.x + 35 + iw - 88, faults);
    for (const Painter::DrawnText& t : drawn) {
        const double cy = t.rect.y + t.rect.h / 2;
        if (cy < side.y || cy > side.y + side.h || t.rect.x >= side.x + side.w) continue;
        if (!holds(side, t.rect))
            faults.push_back("sidebar: \"" + t.text + "\" leaves the sidebar");
    }
}

// The shortcuts card, 500 wide: the title on one line, each row's keys as pills (the label's
// CaptionBold width + 14, 6 apart) in the 170 of the keys' column, and what they do in the rest
// (500 - 48 - 170) without being cut.
void check_shortcuts(const Measure& measure, Faults& faults) {
    const I18n& i18n = I18n::instance();
    constexpr double cw = 500, keys_w = 170, does_w = cw - 48 - keys_w;
    check_fits("shortcuts title", i18n.tr("Keyboard shortcuts"), Font::Title, cw - 48, measure,
               faults);
    const std::string ctrl = std::string(i18n.tr("Ctrl")) + "+";
    const std::string shift = std::string(i18n.tr("Shift")) + "+";
    const std::vector<std::vector<std::string>> keys = {{"Tab", shift + "Tab"},
                                                        {i18n.tr("Space"), i18n.tr("Enter")},
                                                        {i18n.tr("Menu"), shift + "F10"},
                                                        {ctrl + shift + "A"},
                                                        {i18n.tr("Delete")},
                                                        {"F5", ctrl + "R"}};
    for (const std::vector<std::string>& row : keys) {
        double w = 0;
        for (const std::string& k : row)
            w += measure(i18n.ltr(k), Font::CaptionBold) + 14 + 6;
        if (w - 6 > keys_w) {
            faults.push_back("shortcuts: the keys \"" + row[0] + "\" take " +
                             std::to_string(static_cast<int>(w - 6)) + " of " +
                             std::to_string(static_cast<int>(keys_w)));
        }
    }
    for (const char* does :
         {"Move the focus", "Activate the focused element", "Move within a list",
          "Show in file manager", "Tick the safe ones", "Tick none", "Tick the stale ones",
          "Keep the focused item", "Delete what is ticked", "Rescan", "Settings",
          "Keyboard shortcuts", "Close", "Quit"})
        check_fits("shortcuts", i18n.tr(does), Font::Body, does_w, measure, faults);
}

class i18n_layout_test : public ::testing::Test {
  protected:
    void SetUp() override { I18n::instance().set_language("en"); }
    void TearDown() override { I18n::instance().set_language("en"); }
};

// A painter that measures as the window does, in the current language.
struct Measurer {
    Measurer()
        : surface(cairo_image_surface_create(CAIRO_FORMAT_ARGB32, 16, 16)),
          cr(cairo_create(surface.get())),
          pango(render_support::offscreen_pango()),
          palette(Palette::light()),
          painter(cr.get(), pango.get(), kW, kH, I18n::instance().is_rtl(), palette) {}
    Measure measure() const {
        return [this](const std::string& text, Font f) { return painter.measure_text(text, f); };
    }
    CairoSurfacePtr surface;
    CairoPtr cr;
    GObjectPtr<PangoContext> pango;
    Palette palette;  // the painter keeps a reference
    Painter painter;
};

std::string joined(const Faults& faults) {
    std::string out;
    for (const std::string& f : faults)
        out += "\n  " + f;
    return out;
}

// [SECTION] tests

TEST_F(i18n_layout_test, the_checks_see_a_cut_label_a_collision_and_an_overflow) {
    Measurer m;
    // A real button drawn with a label cut short, as a painter that truncated would draw it.
    std::vector<Painter::DrawnText> log;
    m.painter.text_log = &log;
    const std::string label = "Rescan";
    const std::string cut = m.painter.truncate_to_width(label, Font::Body, 30);
    ASSERT_NE(cut.find(kEllipsis), std::string::npos);
    const RectF button = m.painter.draw_button(900, 8, cut, false, true);
    Faults faults;
    check_buttons("probe", {button}, {label}, log, 100, faults);
    EXPECT_FALSE(faults.empty()) << "a truncated button went unseen";
    EXPECT_NE(joined(faults).find("(truncated)"), std::string::npos) << joined(faults);

    // The same label whole, but reaching into the product name.
    log.clear();
    faults.clear();
    const RectF early = m.painter.draw_button(60, 8, label, false, true);
    check_buttons("probe", {early}, {label}, log, 47.2 + 90, faults);
    EXPECT_NE(joined(faults).find("reaches"), std::string::npos) << joined(faults);

    // Whole and clear of everything: no fault.
    log.clear();
    faults.clear();
    check_buttons("probe", {m.painter.draw_button(900, 8, label, false, true)}, {label}, log, 100,
                  faults);
    EXPECT_TRUE(faults.empty()) << joined(faults);

    // A text that runs out of its column, and a footer whose button meets the selection texts.
    check_column("probe", {{"long", Font::Body, rect_of(47, 10, 300, 20), {}, 1}},
                 rect_of(0, 0, 400, 40), 47, 200, faults);
    EXPECT_EQ(faults.size(), 1u) << joined(faults);
    const Measure wide = [&](const std::string& text, Font f) {
        return text == I18n::instance().tr("Delete permanently") ? 700.0
                                                                 : m.painter.measure_text(text, f);
    };
    faults.clear();
    check_footer(wide, {"1 item selected"}, {}, "\u2014", faults);
    EXPECT_EQ(faults.size(), 1u) << joined(faults);
}

TEST_F(i18n_layout_test, every_language_fits_the_window_at_its_minimum_size) {
    // Tall enough to show every sidebar row at once; widths are those of the minimum size.
    constexpr int kTall = 6000;
    Faults faults;
    for (const LanguageInfo& lang : I18n::available()) {
        I18n& i18n = I18n::instance();
        i18n.set_language(lang.code);
        const bool rtl = i18n.is_rtl();
        Measurer m;
        const Measure measure = m.measure();
        Faults mine;
        for (const bool busy : {false, true}) {
            ScanSession s;
            fill(s, busy);
            ViewState v;
            const Rendered r(v, s, static_cast<int>(kW), kTall, rtl);
            ASSERT_FLOAT_EQ(r.sidebar.w, 268);
            check_toolbar(r, rtl, busy, measure, mine);
            check_sidebar(r, rtl, s, mine);
        }
        // The sidebar's status texts beside a badge, and "empty" (shown without one).
        check_fits("sidebar status", i18n.tr("scanning \u2026"), Font::Caption, kRowWidth - 85,
                   measure, mine);
        check_fits("sidebar status", i18n.tr("empty"), Font::Caption, kRowWidth - 55, measure,
                   mine);
        // The Overview row while a scan runs, with the widest numbers a scan shows.
        const std::string present =
            i18n.ltr(fmt::count(static_cast<int64_t>(catalog::kind_count())));
        check_fits("sidebar scan status",
                   i18n.trf("scanning %s of %s · %s so far", present.c_str(), present.c_str(),
                            i18n.ltr(fmt::bytes_short(int64_t(999) * 1024 * 1024 * 1024)).c_str()),
                   Font::Caption, kRowWidth - 55, measure, mine);

        std::vector<std::string> selection;
        for (const int64_t n : {0, 1, 2, 3, 5, 11, 21, 101, 1234}) {
            selection.push_back(i18n.trn("%s item ticked", n, i18n.ltr(fmt::count(n)).c_str()));
        }
        const std::string total = i18n.ltr(fmt::bytes(int64_t(1023) * 1024 * 1024 * 1024 + 1));
        selection.push_back(i18n.trf("found in total: %s", total.c_str()));
        const std::string many = i18n.ltr(fmt::count(123456));
        const std::string deleting =
            i18n.trn("Deleting %s of %s item…", 123456, many.c_str(), many.c_str());
        check_fits("footer deletion", deleting, Font::Caption, 340, measure, mine);
        std::vector<std::string> status = {i18n.trf("%s freed", total.c_str()),
                                           i18n.tr("The deletion could not be started."), deleting};
        for (const int64_t n : {1, 3, 123456}) {
            status.push_back(
                i18n.trn("%s item could not be deleted here.", n, i18n.ltr(fmt::count(n)).c_str()));
        }
        check_footer(measure, selection, status, i18n.ltr(fmt::bytes(int64_t(999) << 30)), mine);
        check_settings(measure, mine);
        check_button_rows(measure, mine);
        check_shortcuts(measure, mine);
        // The About card's count of kinds, a caption centred in the card of 440 with a margin.
        const std::string kinds = i18n.ltr(fmt::count(static_cast<int64_t>(catalog::kind_count())));
        check_fits("about count",
                   i18n.trf("Kinds of developer leftovers it finds: %s", kinds.c_str()),
                   Font::Caption, 440 - 48, measure, mine);
        for (const std::string& f : mine)
            faults.push_back(std::string(lang.code) + " " + f);
    }
    EXPECT_TRUE(faults.empty()) << faults.size() << " labels do not fit:" << joined(faults);
}

}  // namespace
