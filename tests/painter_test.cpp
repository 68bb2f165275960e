// The drawing layer on an offscreen surface: colours that draw nothing, rounded corners that
// degrade to plain ones, bars, truncation, wrapping, buttons, pills, glyphs and the mirroring
// for right to left.

#include "painter.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "i18n.h"
#include "render_support.h"

using render_support::near;
using render_support::offscreen_pango;

namespace {

// A white canvas with a painter on it.
struct Canvas {
    explicit Canvas(int w = 400, int h = 200, bool rtl = false)
        : surface(cairo_image_surface_create(CAIRO_FORMAT_ARGB32, w, h)),
          cr(cairo_create(surface.get())),
          pango(offscreen_pango()),
          palette(Palette::light()),
          p(cr.get(), pango.get(), w, h, rtl, palette) {
        p.fill_window(rgb_hex("#FFFFFF"));
    }
    uint32_t at(int x, int y) {
        cairo_surface_flush(surface.get());
        const unsigned char* data = cairo_image_surface_get_data(surface.get());
        const int stride = cairo_image_surface_get_stride(surface.get());
        return *reinterpret_cast<const uint32_t*>(data + y * stride + x * 4) & 0xFFFFFF;
    }
    CairoSurfacePtr surface;
    CairoPtr cr;
    GObjectPtr<PangoContext> pango;
    Palette palette;
    Painter p;
};

class painter_test : public ::testing::Test {
  protected:
    void SetUp() override { I18n::instance().set_language("en"); }
    void TearDown() override { I18n::instance().set_language("en"); }
};

TEST_F(painter_test, an_empty_text_draws_nothing) {
    Canvas c;
    const RectF r = rect_of(10, 10, 100, 40);
    EXPECT_EQ(c.p.draw_label("", Font::Body, r, kBlack, 1), 0);
    EXPECT_EQ(c.p.draw_label_right("", Font::Body, r, kBlack, 1), 0);
    EXPECT_EQ(c.p.draw_label_center("", Font::Body, r, kBlack, 1), 0);
    for (int y = 10; y < 50; ++y) {
        for (int x = 10; x < 110; ++x)
            ASSERT_EQ(c.at(x, y), 0xFFFFFFu) << x << "," << y;
    }
}

TEST_F(painter_test, rounded_corners_need_room_and_a_radius_above_half_a_pixel) {
    struct Case {
        RectF r;
        double radius;
        bool corner_filled;  // the pixel just inside the top-left corner
    };
    const Case cases[] = {
        {rect_of(10, 10, 40, 40), 12, false},   // a real arc leaves the corner empty
        {rect_of(10, 10, 40, 40), 0.5, true},   // too small a radius: a plain rectangle
        {rect_of(10, 10, 40, 1), 12, true},     // one pixel high: min side / 2 = 0.5
        {rect_of(10, 10, 40, 40), 100, false},  // the radius is held to half the side
    };
    for (const Case& k : cases) {
        Canvas c;
        c.p.fill_round_rect(k.r, k.radius, rgb_hex("#000000"), 1);
        EXPECT_EQ(c.at(10, 10) == 0x000000u, k.corner_filled) << k.r.h << " " << k.radius;
        EXPECT_EQ(c.at(static_cast<int>(k.r.x + k.r.w / 2), static_cast<int>(k.r.y + k.r.h / 2)),
                  0x000000u);
    }
}

TEST_F(painter_test, a_thin_outline_lands_on_whole_pixels) {
    Canvas c;
    c.p.stroke_round_rect(rect_of(10, 10, 20, 20), 0, rgb_hex("#000000"), 1, 1);
    EXPECT_EQ(c.at(10, 20), 0x000000u);  // the left edge column, crisp
    EXPECT_EQ(c.at(9, 20), 0xFFFFFFu);
    EXPECT_EQ(c.at(29, 20), 0x000000u);  // the right edge is the last pixel inside the rectangle
    EXPECT_EQ(c.at(30, 20), 0xFFFFFFu);
}

TEST_F(painter_test, bars_show_a_track_a_stub_and_a_clamped_fill) {
    struct Case {
        double fraction;
        int filled_to;  // the last x of the bar drawn in the bar's colour
    };
    const Case cases[] = {{-0.5, -1}, {0, -1}, {0.001, 14}, {0.5, 59}, {2.0, 109}};
    for (const Case& k : cases) {
        Canvas c;
        c.p.draw_bar(rect_of(10, 10, 100, 8), k.fraction, rgb_hex("#FF0000"));
        for (int x = 12; x < 108; ++x) {
            const uint32_t px = c.at(x, 14);
            if (x <= k.filled_to - 3) {
                EXPECT_EQ(px, 0xFF0000u) << k.fraction << " at " << x;
            } else if (x >= k.filled_to + 3) {
                // The track: the text colour at 9 % over white.
                EXPECT_TRUE(near(px, 0xE9E9E9u, 3)) << k.fraction << " at " << x << std::hex << px;
            }
        }
    }
}

TEST_F(painter_test, truncation_at_the_end) {
    Canvas c;
    Painter& p = c.p;
    const Font f = Font::Body;
    EXPECT_EQ(p.truncate_to_width("Gradle caches", f, 0), "");
    EXPECT_EQ(p.truncate_to_width("Gradle caches", f, -3), "");
    EXPECT_EQ(p.truncate_to_width("Gradle caches", f, 1000), "Gradle caches");
    EXPECT_EQ(p.truncate_to_width("Gradle caches", f, 1), "\u2026");  // narrower than "…"
    EXPECT_EQ(p.truncate_to_width("W", f, p.measure_text("W", f) - 1), "\u2026");
    // The result is the longest prefix that fits with its ellipsis.
    const std::string text = "Downloaded dependencies and the build cache";
    for (double w : {40.0, 80.0, 120.0, 200.0}) {
        const std::string t = p.truncate_to_width(text, f, w);
        ASSERT_GE(t.size(), 3u);
        EXPECT_EQ(t.substr(t.size() - 3), "\u2026");
        EXPECT_LE(p.measure_text(t, f), w);
        const std::string prefix = t.substr(0, t.size() - 3);
        const std::string longer = text.substr(0, prefix.size() + 1) + "\u2026";
        EXPECT_GT(p.measure_text(longer, f), w) << w;
    }
    // Whole characters only: a two-byte letter is never split.
    const std::string t = p.truncate_to_width("ÄÄÄÄÄÄÄÄÄÄ", f, p.measure_text("ÄÄÄ", f) + 8);
    EXPECT_TRUE(g_utf8_validate(t.c_str(), static_cast<gssize>(t.size()), nullptr)) << t;
}

TEST_F(painter_test, truncation_in_the_middle_keeps_the_start_and_the_name) {
    Canvas c;
    Painter& p = c.p;
    const Font f = Font::Mono;
    const std::string path = "/home/ann/projects/webshop/frontend/node_modules";
    EXPECT_EQ(p.truncate_path_middle(path, f, 1000), path);
    EXPECT_EQ(p.truncate_path_middle(path, f, 0), "");
    const std::string t = p.truncate_path_middle(path, f, 150);
    EXPECT_LE(p.measure_text(t, f), 150);
    const size_t dots = t.find("\u2026");
    ASSERT_NE(dots, std::string::npos);
    EXPECT_EQ(path.rfind(t.substr(0, dots), 0), 0u);  // a start of the path
    const std::string end = t.substr(dots + 3);
    EXPECT_EQ(path.substr(path.size() - end.size()), end);  // and its end
    EXPECT_EQ(end, "/node_modules");                        // the name whole
    // Too narrow for the name: as much of both ends as fits, the start getting the odd
    // character.
    const std::string narrow = p.truncate_path_middle(path, f, p.measure_text("/h\u2026les", f));
    EXPECT_EQ(narrow, "/ho\u2026es");

    // Four characters: the only middle candidate keeps one at each end, then the end cut.
    const double w = p.measure_text("a\u2026d", f);
    EXPECT_EQ(p.truncate_path_middle("abcd", f, w), "a\u2026d");
    EXPECT_EQ(p.truncate_path_middle("abcd", f, w - 1), p.truncate_to_width("abcd", f, w - 1));
    // Three characters or fewer are cut at the end.
    EXPECT_EQ(p.truncate_path_middle("abc", f, p.measure_text("a\u2026", f)), "a\u2026");
}

// The plain definition of both truncations: candidates tried one after another from the
// longest. Each candidate's width is measured once per text and font; the answer for a width is
// then the first candidate, from the longest, that fits.
struct Candidates {
    std::vector<std::string> text;
    std::vector<double> width;
    std::string answer(double w, const std::string& whole, double whole_width,
                       const std::string& none) const {
        if (w <= 0) return {};
        if (whole_width <= w) return whole;
        for (size_t i = 0; i < text.size(); ++i) {
            if (width[i] <= w) return text[i];
        }
        return none;
    }
};

Candidates end_candidates(const Painter& p, const std::string& text, Font f) {
    Candidates c;
    const glong len = g_utf8_strlen(text.c_str(), -1);
    for (glong n = len - 1; n >= 1; --n) {
        const size_t bytes = g_utf8_offset_to_pointer(text.c_str(), n) - text.c_str();
        c.text.push_back(text.substr(0, bytes) + "\u2026");
        c.width.push_back(p.measure_text(c.text.back(), f));
    }
    return c;
}

// First the start with the last component whole ("/name"), the start from the longest; then
// both ends, from the most characters kept.
Candidates middle_candidates(const Painter& p, const std::string& text, Font f) {
    Candidates c;
    const glong len = g_utf8_strlen(text.c_str(), -1);
    const auto at = [&](glong n) {
        return static_cast<size_t>(g_utf8_offset_to_pointer(text.c_str(), n) - text.c_str());
    };
    size_t end = text.size();
    while (end > 1 && text[end - 1] == '/')
        --end;
    const size_t slash = end > 0 ? text.rfind('/', end - 1) : std::string::npos;
    if (slash != std::string::npos && text != "/") {
        const glong before = g_utf8_strlen(text.c_str(), static_cast<gssize>(slash));
        for (glong head = before - 1; head >= 1; --head) {
            c.text.push_back(text.substr(0, at(head)) + "\u2026" + text.substr(slash));
            c.width.push_back(p.measure_text(c.text.back(), f));
        }
    }
    for (glong keep = len - 1; keep >= 2; --keep) {
        const glong tail = keep / 2, head = keep - tail;
        c.text.push_back(text.substr(0, at(head)) + "\u2026" + text.substr(at(len - tail)));
        c.width.push_back(p.measure_text(c.text.back(), f));
    }
    return c;
}

// The truncations search by bisection; they must give exactly what the one-by-one search gives,
// for every width, in scripts whose widths do not grow evenly: combining marks (no width of their
// own), CJK, Arabic with its joining forms, Hebrew, an emoji sequence, and kerned Latin pairs.
TEST_F(painter_test, bisected_truncation_gives_what_the_linear_search_gives) {
    const char* texts[] = {
        "/home/ann/projects/webshop/frontend/node_modules",
        "Ele\u0301ments de\u0301compresse\u0301s pour l'e\u0301diteur",  // e + combining acute
        "キャッシュされたデータ・ダウンロード済みパッケージ",
        "ذاكرة التخزين المؤقت لـ JetBrains — مجلد لكل إصدار",
        "מטמון של הורדות — גרסה אחת לכל עורך",
        "AVAWAVATaTeTo Yo LT kerned pairs",
        "Кэш загруженных пакетов — Ελληνικά αρχεία",
        "한국어 캐시 폴더 — 다운로드한 패키지",
        "\U0001F469\u200D\U0001F4BB dev \U0001F44D\U0001F3FD cache \U0001F680 build",
        "ab",
    };
    for (const bool rtl : {false, true}) {
        I18n::instance().set_language(rtl ? "ar" : "ja");
        Canvas c(800, 100, rtl);
        for (const char* text : texts) {
            for (const Font f : {Font::Body, Font::Mono}) {
                const double full = c.p.measure_text(text, f);
                const Candidates ends = end_candidates(c.p, text, f);
                const Candidates middles = middle_candidates(c.p, text, f);
                for (double w = 0; w <= full + 2; w += 1) {
                    const std::string end = ends.answer(w, text, full, "\u2026");
                    ASSERT_EQ(c.p.truncate_to_width(text, f, w), end) << text << " at " << w;
                    // Past its candidates, the middle cut falls back to the end cut.
                    const std::string middle =
                        g_utf8_strlen(text, -1) <= 3 ? end : middles.answer(w, text, full, end);
                    ASSERT_EQ(c.p.truncate_path_middle(text, f, w), middle) << text << " at " << w;
                }
            }
        }
    }
}

// A path a little too long loses only what it must: its start as far as it fits, then "…" and
// the item's own name whole. In both directions, with Arabic folder names too, from a few
// pixels short to little more than the name.
TEST_F(painter_test, a_shortened_path_keeps_its_start_and_name_and_fills_the_width) {
    const char* paths[] = {
        "/home/ann/projects/webshop/frontend/node_modules",
        "~/.cache/JetBrains/IntelliJIdea2023.3/caches",
        "/home/ann/.gradle/caches/modules-2/files-2.1",
        "/home/ann/Android/Sdk/system-images/android-34/",
        "/home/ann/مشاريع/متجر إلكتروني/الواجهة/node_modules",
        "/home/ann/projects/تطبيق/بناء",
    };
    for (const bool rtl : {false, true}) {
        I18n::instance().set_language(rtl ? "ar" : "en");
        Canvas c(800, 100, rtl);
        for (const char* path : paths) {
            for (const Font f : {Font::Mono, Font::Body}) {
                const std::string text = path;
                size_t stop = text.size();
                while (stop > 1 && text[stop - 1] == '/')
                    --stop;
                const std::string name = text.substr(text.rfind('/', stop - 1));
                const double full = c.p.measure_text(text, f);
                const double least = c.p.measure_text(text.substr(0, 1) + "\u2026" + name, f);
                for (const double w : {full - 1, full - 3, full - 12, full * 0.75, full * 0.5,
                                       (full + least) / 2, least}) {
                    if (w < least) continue;
                    SCOPED_TRACE(testing::Message() << text << (rtl ? " rtl" : "") << " font "
                                                    << static_cast<int>(f) << " at " << w);
                    const std::string t = c.p.truncate_path_middle(text, f, w);
                    EXPECT_LE(c.p.measure_text(t, f), w);
                    const size_t dots = t.find("\u2026");
                    ASSERT_NE(dots, std::string::npos) << t;
                    const std::string start = t.substr(0, dots);
                    ASSERT_FALSE(start.empty()) << t;
                    EXPECT_EQ(text.rfind(start, 0), 0u) << t;
                    EXPECT_EQ(t.substr(dots + 3), name) << t;
                    // Not one more character of the start would fit.
                    const char* next = g_utf8_next_char(text.c_str() + start.size());
                    const std::string more = text.substr(0, next - text.c_str()) + "\u2026" + name;
                    EXPECT_GT(c.p.measure_text(more, f), w) << t;
                }
            }
        }
    }
}

TEST_F(painter_test, a_frame_drawn_from_the_cache_has_the_pixels_of_one_drawn_afresh) {
    const auto scene = [](Painter& p, double shift) {
        p.fill_window(rgb_hex("#F2F1F4"));
        // Under the content band's clip, which cuts the card once it is scrolled, and under a
        // clip that also cuts it from the side.
        cairo_save(p.cr());
        const RectF band = p.mirror(rect_of(268, 46, 832, 600));
        cairo_rectangle(p.cr(), band.x, band.y, band.w, band.h);
        cairo_clip(p.cr());
        p.fill_round_rect_gradient(rect_of(290, 68 - shift, 782, 128), 18, kAccentFrom, kAccentTo,
                                   1);
        cairo_rectangle(p.cr(), 300.5, 0, 500, 620);
        cairo_clip(p.cr());
        p.fill_round_rect_gradient(rect_of(280, 210 - shift, 600, 30), 8, rgb_hex("#34A853"),
                                   rgb_hex("#FFFFFF"), 1);
        cairo_restore(p.cr());
        for (int i = 0; i < 6; ++i) {
            p.draw_icon_chip(static_cast<Glyph>(i), rect_of(13.2 + 40 * i, 10 + shift / 3, 26, 26),
                             parse_rgb(catalog::group_color(static_cast<GroupKind>(i))));
        }
        p.draw_button(400, 250 - shift, "Delete permanently", true, false);  // 0.4 and 0.45
        p.draw_button(600, 250.5, "Rescan", true, true);
        p.fill_round_rect_gradient(rect_of(100.75, 300.25, 88.5, 88.5), 44, kAccentFrom, kAccentTo,
                                   0.2);
        for (const Font f : {Font::Body, Font::Hero, Font::Mono, Font::CaptionBold}) {
            p.draw_label("JetBrains caches 2.79 GB", f,
                         rect_of(20, 400 + 40 * static_cast<int>(f) / 3, 500, 30),
                         rgb_hex("#1E1E1E"), 0.85);
        }
        p.draw_label_center("ذاكرة التخزين المؤقت", Font::Title, rect_of(500, 450, 300, 30),
                            kAccentFrom, 1);
        p.draw_label_right("キャッシュ 한국어 Кэш", Font::Body, rect_of(500, 500, 300, 30),
                           rgb_hex("#808080"), 1);
        p.draw_label(p.truncate_path_middle("/home/ann/projects/webshop/frontend/node_modules",
                                            Font::Mono, 150),
                     Font::Mono, rect_of(20, 560, 150, 20), rgb_hex("#808080"), 1);
    };
    for (const bool rtl : {false, true}) {
        I18n::instance().set_language(rtl ? "ar" : "en");
        PaintCache cache;
        for (const double shift : {0.0, 0.0, 0.5, 17.3, 120.0, 17.3}) {
            Canvas fresh(1100, 620, rtl);
            scene(fresh.p, shift);
            CairoSurfacePtr surface(cairo_image_surface_create(CAIRO_FORMAT_ARGB32, 1100, 620));
            CairoPtr cr(cairo_create(surface.get()));
            Painter cached(cr.get(), fresh.pango.get(), 1100, 620, rtl, fresh.palette, &cache);
            scene(cached, shift);
            cairo_surface_flush(fresh.surface.get());
            cairo_surface_flush(surface.get());
            const int stride = cairo_image_surface_get_stride(surface.get());
            ASSERT_EQ(0, std::memcmp(cairo_image_surface_get_data(fresh.surface.get()),
                                     cairo_image_surface_get_data(surface.get()),
                                     static_cast<size_t>(stride) * 620))
                << "rtl " << rtl << ", shift " << shift;
        }
    }
}

TEST_F(painter_test, wrapping_breaks_at_words_and_at_line_feeds) {
    Canvas c;
    Painter& p = c.p;
    EXPECT_TRUE(p.wrap_text("", Font::Body, 100).empty());
    const std::string text =
        "Your file manager can remove them — it runs outside this app's restrictions.";
    const std::vector<std::string> lines = p.wrap_text(text, Font::Body, 120);
    ASSERT_GT(lines.size(), 2u);
    std::string joined;
    for (const std::string& l : lines) {
        joined += l;
        std::string trimmed = l;
        while (!trimmed.empty() && trimmed.back() == ' ')
            trimmed.pop_back();
        EXPECT_LE(p.measure_text(trimmed, Font::Body), 120) << l;
    }
    EXPECT_EQ(joined, text);  // nothing lost, nothing added
    const std::vector<std::string> two = p.wrap_text("first\nsecond", Font::Body, 400);
    ASSERT_EQ(two.size(), 2u);
    EXPECT_EQ(two[1], "second");
    // A word longer than a line breaks between characters.
    EXPECT_GT(p.wrap_text(std::string(60, 'x'), Font::Body, 50).size(), 1u);
}

TEST_F(painter_test, buttons_and_pills_take_their_size_from_the_text) {
    Canvas c(400, 200);
    Painter& p = c.p;
    const RectF b = p.draw_button(20, 20, "Rescan", true, true);
    EXPECT_FLOAT_EQ(b.w, p.measure_text("Rescan", Font::Body) + 26);
    EXPECT_FLOAT_EQ(b.h, 30);
    // The gradient runs from the accent's first colour at the top-left corner.
    EXPECT_TRUE(near(c.at(24, 24), 0xFF599Eu, 12)) << std::hex << c.at(24, 24);
    // Disabled, the prominent fill shows at 40 % over the white.
    p.draw_button(20, 80, "Rescan", true, false);
    EXPECT_TRUE(near(c.at(24, 84), 0xFFBDD8u, 12)) << std::hex << c.at(24, 84);
    const RectF pill = p.draw_pill(20, 140, "Safe", Font::CaptionBold, rgb_hex("#34A853"), 0.16);
    EXPECT_FLOAT_EQ(pill.w, p.measure_text("Safe", Font::CaptionBold) + 14);
    EXPECT_FLOAT_EQ(pill.h, p.font_height(Font::CaptionBold) + 5);
}

TEST_F(painter_test, right_to_left_moves_labels_targets_and_glyphs_without_flipping_them) {
    I18n::instance().set_language("ar");
    Canvas c(1000, 100, true);
    Painter& p = c.p;
    std::vector<Painter::DrawnText> log;
    p.text_log = &log;
    const RectF r = rect_of(10, 10, 200, 20);
    const double w = p.draw_label("Gradle", Font::Body, r, rgb_hex("#000000"), 1);
    ASSERT_EQ(log.size(), 1u);
    EXPECT_FLOAT_EQ(log[0].rect.x + log[0].rect.w, 990);  // hugs the start edge, now the right
    EXPECT_FLOAT_EQ(log[0].rect.w, w);
    p.add_target(r, Act::SelectCategory, 4);
    ASSERT_EQ(p.targets().size(), 1u);
    EXPECT_FLOAT_EQ(p.targets()[0].rect.x, 790);
    EXPECT_FLOAT_EQ(p.targets()[0].rect.w, 200);
    EXPECT_EQ(p.ltr("12 GB"), "\u206612 GB\u2069");
    EXPECT_EQ(p.ltr("12 GB").size(), std::string("12 GB").size() + 6);

    // The Code glyph's left chevron points left in both directions: its tip at u = 0.2.
    const RectF g = rect_of(100, 40, 40, 40);
    p.draw_glyph(Glyph::Code, g, Rgb{0, 0, 0});
    const RectF m = p.mirror(g);
    EXPECT_EQ(c.at(static_cast<int>(m.x + 0.2 * m.w), static_cast<int>(m.y + 0.5 * m.h)), 0u);
    EXPECT_EQ(c.at(static_cast<int>(m.x + 0.5 * m.w), static_cast<int>(m.y + 0.5 * m.h)),
              0xFFFFFFu);
    EXPECT_EQ(c.at(static_cast<int>(g.x + 0.2 * g.w), static_cast<int>(g.y + 0.5 * g.h)),
              0xFFFFFFu);  // nothing at the unmirrored place

    Canvas l(1000, 100, false);
    EXPECT_EQ(l.p.ltr("12 GB"), "12 GB");
}

TEST_F(painter_test, glyph_strokes_follow_the_width_and_keep_circles_round) {
    // The Box's middle line at v = 0.44: 1.3 pixels thick at 10 wide (0.85 is below the floor),
    // 3.74 at 44 wide. Count the fully inked rows of that line.
    struct Case {
        double w;
        int min_rows, max_rows;
    };
    for (const Case& k : {Case{10, 1, 2}, Case{44, 3, 4}}) {
        Canvas c(200, 200);
        const RectF r = rect_of(20, 20, k.w, 100);  // tall, so the line stands alone
        c.p.draw_glyph(Glyph::Box, r, Rgb{0, 0, 0});
        const int x = static_cast<int>(r.x + 0.3 * k.w) + 1;
        int dark_rows = 0;
        for (int y = 20; y < 120; ++y) {
            if (y > 20 + 0.30 * 100 + 4 && y < 20 + 0.76 * 100 - 4 && c.at(x, y) < 0x404040u)
                ++dark_rows;
        }
        EXPECT_GE(dark_rows, k.min_rows) << k.w;
        EXPECT_LE(dark_rows, k.max_rows) << k.w;
    }
    // The Clock in a rectangle twice as high as wide: the circle's radius follows the width.
    Canvas c(200, 200);
    c.p.draw_glyph(Glyph::Clock, rect_of(50, 20, 50, 100), Rgb{0, 0, 0});
    // On the horizontal through the centre the circle is 0.32 x 50 = 16 from the centre...
    EXPECT_LT(c.at(75 - 16, 70), 0x808080u);
    // ...and so it is on the vertical, not 0.32 x 100.
    EXPECT_LT(c.at(75, 70 - 16), 0x808080u);
    EXPECT_EQ(c.at(75, 70 - 32), 0xFFFFFFu);
}

TEST_F(painter_test, an_icon_chip_shows_its_glyph_in_white_whatever_its_colour) {
    Canvas c(100, 100);
    c.p.fill_window(kBlack);
    c.p.draw_icon_chip(Glyph::Box, rect_of(10, 10, 46, 46), kBlack);
    // The chip's gradient runs from black to 72 % black over white: its top-left is still dark.
    EXPECT_LT(c.at(16, 16), 0x404040u);
    // The Box's middle line in white, inside the chip's inner square.
    const double ix = 10 + 0.16 * 46, iw = 0.68 * 46;
    EXPECT_GT(c.at(static_cast<int>(ix + 0.5 * iw), static_cast<int>(10 + 0.16 * 46 + 0.44 * iw)),
              0xC0C0C0u);
}

}  // namespace
