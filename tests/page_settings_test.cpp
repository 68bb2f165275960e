// The Settings card as a user meets it: its size inside and outside a Snap, the theme and
// language choices with the current one marked, the projects folder, and the file-manager field
// with its placeholder, clear button, scrolling and caret, left to right and right to left.

#include "page_settings.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <optional>
#include <string>
#include <vector>

#include "catalog.h"
#include "format.h"
#include "i18n.h"
#include "page_overlays.h"
#include "render_support.h"
#include "settings.h"
#include "test_support.h"

namespace {

using render_support::near;
using render_support::Rendered;
using render_support::rgb_of;
using test_support::ScopedEnv;

constexpr int kW = 1100;
constexpr int kH = 720;
// The card at 1100 pixels: 470 wide, its content from x = 337 and 426 wide.
constexpr double kCw = 470;
constexpr double kCardX = (kW - kCw) / 2;
constexpr double kX = kCardX + 22;
constexpr double kIw = kCw - 44;
constexpr double kEnd = kCardX + kCw - 22;  // where the end-side buttons end
// The card's height outside a Snap with at most one kept path: 616, 66 for the stale period and 56
// for the kept paths.
constexpr double kCardH = 686;

// The vertical places of the card's parts for a card of height `ch`.
struct Layout {
    double card_y, y1, ys, y2, fy, y3, grid;
    Layout(double ch, bool snap)
        : card_y((kH - ch) / 2),
          y1(card_y + 80),
          ys(y1 + 118),
          y2(ys + 66),
          fy(y2 + 46),
          y3(fy + 54 + (snap ? 18 : 0)),
          grid(y3 + 34) {}
};

// Measures text as the card does, for the oracles below.
class Measure {
  public:
    explicit Measure(bool rtl)
        : m_surface(cairo_image_surface_create(CAIRO_FORMAT_ARGB32, 1, 1)),
          m_cr(cairo_create(m_surface.get())),
          m_pango(render_support::offscreen_pango()),
          m_palette(Palette::light()),
          m_p(m_cr.get(), m_pango.get(), kW, kH, rtl, m_palette) {}
    double width(const std::string& s, Font f = Font::Mono) const { return m_p.measure_text(s, f); }

  private:
    CairoSurfacePtr m_surface;
    CairoPtr m_cr;
    GObjectPtr<PangoContext> m_pango;
    Palette m_palette;
    Painter m_p;
};

class page_settings_test : public ::testing::Test {
  protected:
    void TearDown() override {
        I18n::instance().set_language("en");
        SettingsStore::instance().mutable_get().theme = "light";
    }
    static void use_direction(bool rtl) { I18n::instance().set_language(rtl ? "ar" : "en"); }
    // The card over its backdrop, as the overlay draws it.
    static Rendered render(const ViewState& v, bool rtl,
                           const Palette& palette = Palette::light()) {
        static ScanSession s;
        ViewState open = v;
        open.m_overlay = Overlay::Settings;
        return Rendered(
            open, s, [](Frame& f) { pages::draw_overlay(f); }, kW, kH, rtl, palette);
    }
};

RectF mirrored(const RectF& r, bool rtl) {
    return rtl ? RectF{static_cast<float>(kW - r.x - r.w), r.y, r.w, r.h} : r;
}

void expect_rect(const RectF& got, const RectF& want, const std::string& what) {
    EXPECT_NEAR(got.x, want.x, 0.01) << what;
    EXPECT_NEAR(got.y, want.y, 0.01) << what;
    EXPECT_NEAR(got.w, want.w, 0.01) << what;
    EXPECT_NEAR(got.h, want.h, 0.01) << what;
}

// The one target with this action and index.
HitTarget only(const Rendered& r, Act act, int32_t index, const std::string& what) {
    const std::vector<HitTarget> found = r.find(act, index);
    EXPECT_EQ(found.size(), 1u) << what << " act " << static_cast<int>(act) << " " << index;
    return found.empty() ? HitTarget{} : found[0];
}

// The one label drawn in `font` whose middle lies inside the window rectangle `area`, or null.
const Painter::DrawnText* label_in(const Rendered& r, const RectF& area, Font font) {
    const Painter::DrawnText* found = nullptr;
    for (const Painter::DrawnText& d : r.texts) {
        if (d.font == font && area.contains(d.rect.x + d.rect.w / 2, d.rect.y + d.rect.h / 2)) {
            EXPECT_EQ(found, nullptr) << "two labels in one place: " << d.text;
            found = &d;
        }
    }
    return found;
}

std::string without_isolates(std::string s) {
    for (const char* mark : {"\u2066", "\u2069"}) {
        for (size_t at; (at = s.find(mark)) != std::string::npos;)
            s.erase(at, 3);
    }
    return s;
}

TEST_F(page_settings_test, the_card_fits_every_language_and_grows_inside_a_snap) {
    const std::vector<LanguageInfo> langs = I18n::available();
    ASSERT_EQ(langs.size(), 22u);
    struct Case {
        const char* snap;  // the SNAP variable, null for unset
        double height;     // 26 x 6 rows + 332 (350 in a Snap) + 66 + 76, and 56 for one kept row
    };
    const std::vector<Case> cases = {{nullptr, 686}, {"/snap/dustwren/12", 704}, {"", 704}};
    for (const bool rtl : {false, true}) {
        use_direction(rtl);
        for (const Case& c : cases) {
            ScopedEnv snap("SNAP", c.snap);
            const std::string what = std::string(rtl ? "rtl " : "ltr ") + (c.snap ? c.snap : "-");
            Rendered r = render(ViewState(), rtl);
            const Layout l(c.height, c.snap != nullptr);

            // The card's edges: its fill just inside, the dimmed window just outside.
            const uint32_t bar = rgb_of(Palette::light().bar);
            EXPECT_EQ(r.at(kW / 2 + 100, static_cast<int>(l.card_y) + 3), bar) << what;
            EXPECT_EQ(r.at(kW / 2 + 100, static_cast<int>(l.card_y + c.height) - 3), bar) << what;
            EXPECT_NE(r.at(kW / 2 + 100, static_cast<int>(l.card_y) - 3), bar) << what;
            EXPECT_NE(r.at(kW / 2 + 100, static_cast<int>(l.card_y + c.height) + 3), bar) << what;

            // "Automatic" and the 22 languages, four to a row, indices 200 to 222 in order.
            std::vector<HitTarget> cells = r.find(Act::SettingsLang);
            ASSERT_EQ(cells.size(), 23u) << what;
            const double colw = kIw / 4;
            for (size_t k = 0; k < cells.size(); ++k) {
                EXPECT_EQ(cells[k].index, static_cast<int32_t>(200 + k)) << what;
                const RectF want = rect_of(kX + static_cast<double>(k % 4) * colw,
                                           l.grid + static_cast<double>(k / 4) * 26, colw - 6, 24);
                expect_rect(cells[k].rect, mirrored(want, rtl),
                            what + " cell " + std::to_string(k));
                const std::string name =
                    k == 0 ? I18n::instance().tr("Automatic") : langs[k - 1].native_name;
                const Painter::DrawnText* label = label_in(r, cells[k].rect, Font::Body);
                ASSERT_NE(label, nullptr) << what << " " << name;
                EXPECT_EQ(label->text, name);
            }

            const Painter::DrawnText* note = r.text(I18n::instance().tr(
                "Has no effect in the Snap — the sandbox cannot start other programs."));
            EXPECT_EQ(note != nullptr, c.snap != nullptr) << what;
            if (note) {
                const Rgb warn = Palette::light().warn_fg;
                EXPECT_NEAR(note->colour.g, warn.g, 1e-9);
                EXPECT_NEAR(note->rect.y + note->rect.h / 2, l.fy + 54 + 8, 0.5);
            }

            // The buttons of fixed places: Choose and Test end at the content's end edge.
            const HitTarget choose = only(r, Act::ChooseProjects, 0, what);
            const HitTarget test = only(r, Act::TestFileManager, 0, what);
            const double choose_w = choose.rect.w, test_w = test.rect.w;
            expect_rect(choose.rect,
                        mirrored(rect_of(kEnd - choose_w, l.y1 + 60, choose_w, 30), rtl),
                        what + " Choose");
            expect_rect(test.rect, mirrored(rect_of(kEnd - test_w, l.y2 + 16, test_w, 30), rtl),
                        what + " Test");
            const std::vector<HitTarget> close = r.find(Act::CloseOverlay);
            ASSERT_EQ(close.size(), 2u);  // the backdrop first, then the button
            const double bw = close[1].rect.w;
            expect_rect(close[1].rect,
                        rect_of(kCardX + (kCw - bw) / 2, l.card_y + c.height - 44, bw, 32),
                        what + " Close");
        }
    }
}

TEST_F(page_settings_test, the_current_language_setting_is_marked_and_an_unknown_one_marks_none) {
    const std::vector<LanguageInfo> langs = I18n::available();
    const auto index_of = [&](const std::string& code) {
        for (size_t i = 0; i < langs.size(); ++i) {
            if (langs[i].code == code) return static_cast<int32_t>(201 + i);
        }
        return -1;
    };
    struct Case {
        const char* setting;
        int32_t marked;  // -1: none
    };
    const std::vector<Case> cases = {
        {"auto", 200}, {"de", index_of("de")}, {"zh", index_of("zh")}, {"xx", -1}};
    const Palette pal = Palette::light();
    const uint32_t marked = rgb_of(mix(pal.accent, pal.bar, 0.18));
    for (const bool rtl : {false, true}) {
        for (const Case& c : cases) {
            I18n::instance().set_language(c.setting);
            Rendered r = render(ViewState(), rtl);
            for (const HitTarget& cell : r.find(Act::SettingsLang)) {
                // Both ends of the cell, above its text: one of them is clear of the label.
                const int y = static_cast<int>(cell.rect.y + 3);
                const uint32_t a = r.at(static_cast<int>(cell.rect.x + 4), y);
                const uint32_t b = r.at(static_cast<int>(cell.rect.x + cell.rect.w - 4), y);
                const uint32_t want = cell.index == c.marked ? marked : rgb_of(pal.bar);
                EXPECT_TRUE(near(a, want) && near(b, want))
                    << c.setting << (rtl ? " rtl" : " ltr") << " cell " << cell.index << ": "
                    << std::hex << a << " " << b;
            }
        }
    }
}

TEST_F(page_settings_test, the_stored_theme_is_marked_and_an_unknown_one_marks_none) {
    struct Case {
        const char* theme;
        int32_t marked;  // -1: none
    };
    const std::vector<Case> cases = {
        {"auto", 100}, {"light", 101}, {"dark", 102}, {"Dark", -1}, {"purple", -1}};
    for (const Palette& pal : {Palette::light(), Palette::dark_()}) {
        const uint32_t marked = rgb_of(mix(pal.accent, pal.bar, 0.18));
        for (const bool rtl : {false, true}) {
            use_direction(rtl);
            for (const Case& c : cases) {
                SettingsStore::instance().mutable_get().theme = c.theme;
                Rendered r = render(ViewState(), rtl, pal);
                const std::vector<HitTarget> buttons = r.find(Act::SettingsTheme);
                ASSERT_EQ(buttons.size(), 3u);
                const Layout l(kCardH, false);
                double x = kX;
                for (size_t k = 0; k < buttons.size(); ++k) {
                    const HitTarget& b = buttons[k];
                    EXPECT_EQ(b.index, static_cast<int32_t>(100 + k));
                    expect_rect(b.rect, mirrored(rect_of(x, l.y1, b.rect.w, 30), rtl), c.theme);
                    x += b.rect.w + 8;
                    // Inside the start edge, clear of the centred label.
                    const uint32_t got = r.at(static_cast<int>(b.rect.x + 5),
                                              static_cast<int>(b.rect.y + b.rect.h / 2));
                    const uint32_t want = b.index == c.marked ? marked : rgb_of(pal.control);
                    EXPECT_TRUE(near(got, want))
                        << c.theme << (rtl ? " rtl" : " ltr") << " button " << b.index << ": "
                        << std::hex << got << " want " << want;
                }
            }
        }
    }
}

// The stale period: its heading and four choices in a row below the projects folder, like the
// theme's, the stored one marked and read as checked, their labels in the language's plural
// forms; a click on one performs its choice.
TEST_F(page_settings_test, the_stale_period_is_a_row_of_four_choices_with_the_stored_one_marked) {
    struct Case {
        int stored;
        int32_t marked;
    };
    const std::vector<Case> cases = {{30, 300}, {90, 301}, {180, 302}, {365, 303}};
    for (const Palette& pal : {Palette::light(), Palette::dark_()}) {
        const uint32_t marked = rgb_of(mix(pal.accent, pal.bar, 0.18));
        for (const bool rtl : {false, true}) {
            use_direction(rtl);
            for (const Case& c : cases) {
                SettingsStore::instance().mutable_get().stale_days = c.stored;
                Rendered r = render(ViewState(), rtl, pal);
                const std::string what = std::to_string(c.stored) + (rtl ? " rtl" : " ltr");
                const std::vector<HitTarget> buttons = r.find(Act::SettingsStale);
                ASSERT_EQ(buttons.size(), 4u) << what;
                const Layout l(kCardH, false);
                const Painter::DrawnText* heading =
                    r.text(I18n::instance().tr("Projects count as stale after"));
                ASSERT_NE(heading, nullptr) << what;
                EXPECT_NEAR(heading->rect.y, l.ys, 2) << what;  // its line's top, less the leading
                const int days[] = {30, 90, 180, 365};
                double x = kX;
                for (size_t k = 0; k < buttons.size(); ++k) {
                    const HitTarget& b = buttons[k];
                    EXPECT_EQ(b.index, static_cast<int32_t>(300 + k));
                    expect_rect(b.rect, mirrored(rect_of(x, l.ys + 22, b.rect.w, 30), rtl), what);
                    x += b.rect.w + 8;
                    const std::string label = I18n::instance().trn(
                        "%s day", days[k], I18n::ltr(fmt::count(days[k]), rtl).c_str());
                    const Painter::DrawnText* t = r.text(label);
                    ASSERT_NE(t, nullptr) << what << " " << label;
                    EXPECT_NEAR(t->rect.x + t->rect.w / 2, b.rect.x + b.rect.w / 2, 1) << label;
                    const uint32_t got = r.at(static_cast<int>(b.rect.x + 5),
                                              static_cast<int>(b.rect.y + b.rect.h / 2));
                    const uint32_t want = b.index == c.marked ? marked : rgb_of(pal.control);
                    EXPECT_TRUE(near(got, want))
                        << what << " button " << b.index << ": " << std::hex << got;
                }
                int checked = 0;
                for (const Element& e : r.elements) {
                    if (e.act != Act::SettingsStale) continue;
                    EXPECT_EQ(e.role, Role::RadioButton);
                    EXPECT_EQ(e.list, kListStaleDays);
                    EXPECT_EQ(e.part, Part::Overlay);
                    checked += e.checked == 1;
                    if (e.checked == 1) {
                        EXPECT_EQ(e.index, c.marked) << what;
                    }
                }
                EXPECT_EQ(checked, 1) << what;
            }
        }
    }
    SettingsStore::instance().mutable_get().stale_days = 90;
}

TEST_F(page_settings_test, an_empty_field_shows_the_placeholder_and_text_brings_the_clear_button) {
    struct Case {
        const char* text;
        bool editing;
        bool placeholder;
        bool clear;
    };
    const std::vector<Case> cases = {
        {"", false, true, false},
        {"", true, false, false},
        {"nautilus", false, false, true},
        {"nautilus", true, false, true},
    };
    const Layout l(kCardH, false);
    for (const bool rtl : {false, true}) {
        use_direction(rtl);
        for (const Case& c : cases) {
            const std::string what = std::string(rtl ? "rtl " : "ltr ") + "'" + c.text + "'" +
                                     (c.editing ? " editing" : "");
            ViewState v;
            v.m_fm_text = c.text;
            v.m_fm_caret = v.m_fm_text.size();
            v.m_fm_editing = c.editing;
            Rendered r = render(v, rtl);
            const double fw = c.clear ? kIw - 30 : kIw;
            const RectF field = mirrored(rect_of(kX, l.fy, fw, 30), rtl);
            expect_rect(only(r, Act::EditFileManager, 0, what).rect, field, what + " field");

            const std::vector<HitTarget> clear = r.find(Act::ClearFileManager);
            ASSERT_EQ(clear.size(), c.clear ? 1u : 0u) << what;
            if (c.clear) {
                expect_rect(clear[0].rect, mirrored(rect_of(kX + fw + 6, l.fy, 24, 30), rtl),
                            what + " clear");
                const Painter::DrawnText* x = label_in(r, clear[0].rect, Font::Body);
                ASSERT_NE(x, nullptr);
                EXPECT_EQ(x->text, "×");
            }

            const Painter::DrawnText* shown = label_in(r, field, Font::Mono);
            if (c.placeholder) {
                ASSERT_NE(shown, nullptr) << what;
                EXPECT_EQ(shown->text, "nemo %s");
                EXPECT_DOUBLE_EQ(shown->alpha, 0.6);
            } else if (*c.text) {
                ASSERT_NE(shown, nullptr) << what;
                EXPECT_EQ(without_isolates(shown->text), c.text);
                EXPECT_DOUBLE_EQ(shown->alpha, 1);
            } else {
                EXPECT_EQ(shown, nullptr) << what << ": " << shown->text;
            }
        }
    }
}

// Where the field's visible text must start, found as a person would scroll it: from the first
// character, one whole character at a time, until the text up to the caret fits; and when the
// rest is then cut with "…", until it fits beside the ellipsis.
size_t expected_start(const Measure& m, const std::string& text, size_t caret, double inner) {
    const auto scroll = [&](double fit) {
        size_t start = 0;
        while (start < caret && m.width(text.substr(start, caret - start)) > fit) {
            do {
                ++start;
            } while (start < caret && (static_cast<unsigned char>(text[start]) & 0xC0) == 0x80);
        }
        return start;
    };
    const size_t start = scroll(inner - 2);
    if (caret == text.size() || m.width(text.substr(start)) <= inner) return start;
    return scroll(inner - 2 - m.width("…"));
}

// The window columns on row `y` between x0 and x1 that show the caret's pink.
std::vector<int> caret_columns(const Rendered& r, int y, int x0, int x1) {
    std::vector<int> out;
    for (int x = x0; x <= x1; ++x) {
        const uint32_t c = r.at(x, y);
        const int red = static_cast<int>(c >> 16 & 0xFF), green = static_cast<int>(c >> 8 & 0xFF);
        if (red > 0xC0 && red - green > 0x30) out.push_back(x);
    }
    return out;
}

TEST_F(page_settings_test, a_long_command_scrolls_to_its_caret_on_whole_characters) {
    // Two- and three-byte characters throughout, each segment different, so every start is
    // recognisable.
    std::string text = "xdg-open --select";
    for (int i = 0; i < 12; ++i)
        text += " données" + std::to_string(i) + "/日本" + "ß";
    const std::string ascii = "thunar --daemon-less %s";
    struct Case {
        std::string text;
        size_t caret;
        const char* what;
    };
    const std::vector<Case> cases = {
        {text, text.size(), "caret at the end"},
        {text, text.find("données7"), "caret in the middle"},
        {text, text.find("日本5") + 3, "caret inside a run of three-byte characters"},
        {text, 0, "caret at the start"},
        {ascii, 7, "a short command"},
    };
    // And every caret over the last two segments: the scroll start then meets each kind of
    // character, also where a cut through a wide one would fit.
    std::vector<Case> all = cases;
    for (size_t at = text.size() - 40; at <= text.size(); ++at) {
        if (at == text.size() || (static_cast<unsigned char>(text[at]) & 0xC0) != 0x80) {
            all.push_back({text, at, "caret at byte"});
        }
    }
    const Layout l(kCardH, false);
    const double inner = kIw - 30 - 18;
    for (const bool rtl : {false, true}) {
        use_direction(rtl);
        const Measure m(rtl);
        for (const Case& c : all) {
            const std::string what =
                std::string(rtl ? "rtl, " : "ltr, ") + c.what + " " + std::to_string(c.caret);
            ViewState v;
            v.m_fm_text = c.text;
            v.m_fm_caret = c.caret;
            v.m_fm_editing = true;
            Rendered r = render(v, rtl);
            const RectF field = mirrored(rect_of(kX, l.fy, kIw - 30, 30), rtl);
            const Painter::DrawnText* d = label_in(r, field, Font::Mono);
            ASSERT_NE(d, nullptr) << what;

            // The text shown is the command from one character boundary on, cut with "…" at
            // the end when the rest does not fit.
            const size_t start = expected_start(m, c.text, c.caret, inner);
            ASSERT_NE(static_cast<unsigned char>(c.text[start]) & 0xC0, 0x80u) << what;
            std::string shown = without_isolates(d->text);
            const std::string ellipsis = "…";
            const bool cut = shown.size() >= 3 && shown.ends_with(ellipsis);
            if (cut) shown.resize(shown.size() - ellipsis.size());
            EXPECT_EQ(c.text.compare(start, shown.size(), shown), 0)
                << what << ": shown '" << shown << "', start " << start;
            EXPECT_EQ(cut, start + shown.size() < c.text.size()) << what;
            // Everything from the start to the caret is shown: an ellipsis never hides the
            // characters just typed.
            EXPECT_GE(start + shown.size(), c.caret) << what << ": shown '" << shown << "'";
            EXPECT_LE(d->rect.w, inner + 0.5) << what;
            if (c.caret == 0) {
                EXPECT_EQ(start, 0u);
            }
            if (c.caret == c.text.size() && m.width(c.text) > inner) {
                EXPECT_GT(start, 0u);
            }

            // The caret shows inside the field, right after the text before it.
            const double before = m.width(c.text.substr(start, c.caret - start));
            const double want = d->rect.x + before;
            const std::vector<int> cols =
                caret_columns(r, static_cast<int>(l.fy + 7), static_cast<int>(field.x + 3),
                              static_cast<int>(field.x + field.w - 3));
            ASSERT_FALSE(cols.empty()) << what << ": no caret in the field";
            EXPECT_GE(cols.front(), static_cast<int>(want) - 1) << what;
            EXPECT_LE(cols.back(), static_cast<int>(want) + 2) << what;
        }
    }
}

TEST_F(page_settings_test, the_file_manager_line_shows_only_what_was_detected) {
    const Measure m(false);
    const double test_w = m.width("Test", Font::Body) + 26;
    const double room = kCw - 66 - test_w;
    struct Case {
        const char* detected;
        bool valid;
        const char* line;  // in English
    };
    const std::vector<Case> cases = {
        {"nautilus", true, "nautilus (system default)"},
        {"", true, "None found"},
        // Still being detected: the last known name, or nothing rather than a "None found" that
        // may be wrong a moment later. The card never runs the detection itself.
        {"Nemo", false, "Nemo (system default)"},
        {"", false, nullptr},
    };
    const Layout l(kCardH, false);
    for (const Case& c : cases) {
        ViewState v;
        v.m_fm_detected = c.detected;
        v.m_fm_detected_valid = c.valid;
        Rendered r = render(v, false);
        if (!c.line) {
            EXPECT_EQ(r.text("None found"), nullptr);
            EXPECT_EQ(label_in(r, rect_of(kX, l.y2 + 20, room, 20), Font::Body), nullptr);
            continue;
        }
        const Painter::DrawnText* d = r.text(c.line);
        ASSERT_NE(d, nullptr) << c.line;
        EXPECT_NEAR(d->rect.x, kX, 0.01);
        EXPECT_NEAR(d->rect.y + d->rect.h / 2, l.y2 + 30, 0.5);
    }

    // A long name is cut before the Test button, and the name keeps its order right to left.
    for (const bool rtl : {false, true}) {
        use_direction(rtl);
        ViewState v;
        v.m_fm_detected = "a-file-manager-with-a-name-far-too-long-for-the-line-beside-the-button";
        Rendered r = render(v, rtl);
        const RectF line = mirrored(rect_of(kX, l.y2 + 20, room, 20), rtl);
        const Painter::DrawnText* d = label_in(r, line, Font::Body);
        ASSERT_NE(d, nullptr);
        EXPECT_TRUE(d->text.ends_with("…")) << d->text;
        EXPECT_LE(d->rect.w, room);
        EXPECT_GE(d->rect.x, line.x - 0.01);
        EXPECT_LE(d->rect.x + d->rect.w, line.x + line.w + 0.01);
        if (rtl) {
            EXPECT_NE(d->text.find("\u2066a-file-manager"), std::string::npos);
        }
    }
}

TEST_F(page_settings_test, the_help_line_shows_the_placeholder_as_typed) {
    for (const bool rtl : {false, true}) {
        use_direction(rtl);
        Rendered r = render(ViewState(), rtl);
        const Layout l(kCardH, false);
        const RectF line = mirrored(rect_of(kX, l.fy + 36, kIw, 16), rtl);
        const Painter::DrawnText* d = label_in(r, line, Font::Caption);
        ASSERT_NE(d, nullptr);
        if (rtl) {
            // Isolated, so the two characters read "%s" and not "s%" inside Arabic.
            EXPECT_NE(d->text.find("\u2066%s\u2069"), std::string::npos) << d->text;
        } else {
            EXPECT_EQ(d->text,
                      "Leave empty to use the system default. %s is replaced with the path.");
        }
    }
}

TEST_F(page_settings_test, a_long_projects_folder_keeps_its_start_and_end_beside_choose) {
    const std::string root =
        "/home/someone/work/clients/a-very-long-client-name/projects/2026/the-project";
    catalog::set_projects_root(root);
    const Layout l(kCardH, false);
    for (const bool rtl : {false, true}) {
        use_direction(rtl);
        Rendered r = render(ViewState(), rtl);
        const RectF line = mirrored(rect_of(kX, l.y1 + 64, kCw - 150, 20), rtl);
        const Painter::DrawnText* d = label_in(r, line, Font::Mono);
        ASSERT_NE(d, nullptr);
        const std::string shown = without_isolates(d->text);
        EXPECT_TRUE(shown.starts_with("/home/someone")) << shown;
        EXPECT_TRUE(shown.ends_with("the-project")) << shown;
        EXPECT_NE(shown.find("…"), std::string::npos) << shown;
        EXPECT_LE(d->rect.w, kCw - 150);
        // Nothing of it under the Choose button.
        const RectF choose = r.find(Act::ChooseProjects).at(0).rect;
        if (rtl) {
            EXPECT_GT(d->rect.x, choose.x + choose.w);
        } else {
            EXPECT_LT(d->rect.x + d->rect.w, choose.x);
        }
    }
    catalog::set_projects_root("");
}

// The kept paths below the language grid: "Nothing kept" alone, then one row per path, cut in the
// middle to the row, each with its ×; as many rows as the window has room for.
TEST_F(page_settings_test, the_card_lists_the_kept_paths_each_with_its_remove_button) {
    Settings& settings = SettingsStore::instance().mutable_get();
    const std::vector<std::string> before = settings.kept;
    const std::string long_path = "/home/u/projects/" + std::string(120, 'x') + "/node_modules";
    for (const bool rtl : {false, true}) {
        use_direction(rtl);
        const std::string what = rtl ? "rtl" : "ltr";
        const Layout l(kCardH, false);
        const double ky = l.grid + 26 * 6 + 8;

        settings.kept.clear();
        {
            Rendered r = render(ViewState(), rtl);
            EXPECT_TRUE(r.find(Act::Unkeep).empty()) << what;
            const Painter::DrawnText* none = r.text(I18n::instance().tr("Nothing kept"));
            ASSERT_NE(none, nullptr) << what;
            EXPECT_NEAR(none->rect.y + none->rect.h / 2, ky + 22 + 11, 1) << what;
            EXPECT_NE(r.text(I18n::instance().tr("Kept items")), nullptr) << what;
        }

        settings.kept = {"/home/u/work/app/node_modules", long_path};
        {
            // Two rows: the card grows by one row and stays centred.
            Rendered r = render(ViewState(), rtl);
            const Layout l2(kCardH + 26, false);
            const double ky2 = l2.grid + 26 * 6 + 8;
            EXPECT_EQ(r.text(I18n::instance().tr("Nothing kept")), nullptr) << what;
            const std::vector<HitTarget> x = r.find(Act::Unkeep);
            ASSERT_EQ(x.size(), 2u) << what;
            for (int32_t k = 0; k < 2; ++k) {
                EXPECT_EQ(x[static_cast<size_t>(k)].index, k);
                expect_rect(x[static_cast<size_t>(k)].rect,
                            mirrored(rect_of(kEnd - 24, ky2 + 22 + 26 * k, 24, 22), rtl),
                            what + " x " + std::to_string(k));
            }
            const std::string wrap_l = rtl ? "\u2066" : "", wrap_r = rtl ? "\u2069" : "";
            EXPECT_NE(r.text(wrap_l + "/home/u/work/app/node_modules" + wrap_r), nullptr) << what;
            const Painter::DrawnText* cut =
                label_in(r, mirrored(rect_of(kX, ky2 + 48, 300, 22), rtl), Font::Mono);
            ASSERT_NE(cut, nullptr) << what;
            const std::string shown = without_isolates(cut->text);
            EXPECT_NE(shown.find("…"), std::string::npos) << what;
            EXPECT_EQ(shown.rfind("/home/u/", 0), 0u) << what;
            EXPECT_EQ(shown.substr(shown.size() - 12), "node_modules") << what;
            EXPECT_LE(cut->rect.w, kIw - 30 + 0.5) << what;
        }

        // More paths than the window has room for: the card ends inside it, the rest wait.
        settings.kept.clear();
        for (int k = 0; k < 20; ++k)
            settings.kept.push_back("/home/u/p" + std::to_string(k));
        {
            Rendered r = render(ViewState(), rtl);
            const std::vector<HitTarget> x = r.find(Act::Unkeep);
            ASSERT_FALSE(x.empty()) << what;
            EXPECT_LT(x.size(), 20u) << what;
            const std::vector<HitTarget> close = r.find(Act::CloseOverlay);
            ASSERT_EQ(close.size(), 2u);
            EXPECT_LE(close[1].rect.y + close[1].rect.h, kH - 10) << what;
            EXPECT_LT(x.back().rect.y + x.back().rect.h, close[1].rect.y) << what;
        }
    }
    settings.kept = before;
}

}  // namespace
