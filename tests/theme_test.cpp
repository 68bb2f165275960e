#include "theme.h"

#include "catalog.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <string>
#include <vector>

namespace {

TEST(theme_test, hex_to_rgb_accepts_six_digits_with_or_without_the_sign) {
    struct Case {
        const char* hex;
        double r, g, b;
    };
    const Case cases[] = {
        {"#FF599E", 1.0, 0x59 / 255.0, 0x9E / 255.0},
        {"FF599E", 1.0, 0x59 / 255.0, 0x9E / 255.0},
        {"#ff599e", 1.0, 0x59 / 255.0, 0x9E / 255.0},
        {"#000000", 0.0, 0.0, 0.0},
        {"#FFFFFF", 1.0, 1.0, 1.0},
        {"#0a0B0c", 10 / 255.0, 11 / 255.0, 12 / 255.0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.hex);
        Rgb out{-1, -1, -1};
        ASSERT_TRUE(hex_to_rgb(c.hex, out));
        EXPECT_DOUBLE_EQ(out.r, c.r);
        EXPECT_DOUBLE_EQ(out.g, c.g);
        EXPECT_DOUBLE_EQ(out.b, c.b);
    }
}

TEST(theme_test, hex_to_rgb_rejects_other_forms_and_leaves_out_alone) {
    const std::vector<std::string> rejected = {
        "",
        "#",
        "#FFF",
        "FFF",
        "#FF599E00",
        "FF599E00",
        "#GG0000",
        "##FF599E",
        "#FF 99E",
        " FF599E",
        "#+F599E",
        "0xFF599E",
        "#FF599",
        "red",
        "#-FFFFF",
        "#FF599E ",
        std::string("#FF5\0"
                    "9E",
                    7),
    };
    for (const std::string& hex : rejected) {
        SCOPED_TRACE("[" + hex + "]");
        Rgb out{0.25, 0.5, 0.75};
        EXPECT_FALSE(hex_to_rgb(hex, out));
        EXPECT_EQ(out.r, 0.25);
        EXPECT_EQ(out.g, 0.5);
        EXPECT_EQ(out.b, 0.75);
    }
}

TEST(theme_test, rgb_to_hex_rounds_and_limits_each_channel) {
    const double nan = std::numeric_limits<double>::quiet_NaN();
    const double inf = std::numeric_limits<double>::infinity();
    struct Case {
        Rgb c;
        const char* hex;
    };
    const Case cases[] = {
        {{1.0, 0.5, 0.0}, "#FF8000"},  {{-0.5, 1.5, 2.0}, "#00FFFF"},
        {{-inf, inf, nan}, "#00FF00"}, {{0x59 / 255.0, 0xAB / 255.0, 0x0F / 255.0}, "#59AB0F"},
        {{0.2, 0.4, 0.6}, "#336699"},  {{0.499 / 255, 0.501 / 255, 254.4 / 255}, "#0001FE"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.hex);
        EXPECT_EQ(rgb_to_hex(c.c), c.hex);
    }
}

TEST(theme_test, every_palette_colour_survives_a_round_trip) {
    for (const Palette& p : {Palette::light(), Palette::dark_()}) {
        for (const std::string* colour :
             {&p.window, &p.bar, &p.divider, &p.text, &p.secondary, &p.accent, &p.control,
              &p.control_edge, &p.track, &p.warn_bg, &p.warn_fg, &p.danger_bg, &p.danger_fg,
              &p.ok_bg, &p.ok_fg}) {
            SCOPED_TRACE(*colour);
            Rgb c;
            ASSERT_TRUE(hex_to_rgb(*colour, c));
            EXPECT_EQ(rgb_to_hex(c), *colour);
        }
    }
}

TEST(theme_test, palettes_hold_their_schemes_colours) {
    const Palette light = Palette::light();
    const Palette dark = Palette::dark_();
    EXPECT_FALSE(light.dark);
    EXPECT_TRUE(dark.dark);
    EXPECT_EQ(light.window, "#F2F1F4");
    EXPECT_EQ(light.accent, "#FF599E");
    EXPECT_EQ(light.ok_fg, "#1E8E3E");
    EXPECT_EQ(dark.window, "#1C1C1E");
    EXPECT_EQ(dark.accent, "#FF6FAC");
    EXPECT_EQ(dark.ok_fg, "#4CD964");
    EXPECT_TRUE(Palette::for_theme(true).dark);
    EXPECT_EQ(Palette::for_theme(true).text, dark.text);
    EXPECT_FALSE(Palette::for_theme(false).dark);
    EXPECT_EQ(Palette::for_theme(false).text, light.text);
}

TEST(theme_test, mix_hex_blends_and_falls_back_to_the_first_colour) {
    struct Case {
        const char* fg;
        const char* bg;
        double alpha;
        const char* expected;
    };
    const Case cases[] = {
        {"#FFFFFF", "#000000", 0.5, "#808080"},  {"#FF599E", "#1C1C1E", 1.0, "#FF599E"},
        {"#FF599E", "#1C1C1E", 0.0, "#1C1C1E"},  {"ff599e", "1c1c1e", 0.0, "#1C1C1E"},
        {"#FF0000", "#0000FF", 0.25, "#4000BF"}, {"#FFFFFF", "#000000", 2.0, "#FFFFFF"},
        {"#FFFFFF", "#000000", -1.0, "#000000"}, {"#FFF", "#000000", 0.5, "#FFF"},
        {"#FFFFFF", "black", 0.5, "#FFFFFF"},    {"", "#000000", 0.5, ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.fg) + " over " + c.bg);
        EXPECT_EQ(mix_hex(c.fg, c.bg, c.alpha), c.expected);
    }
}

TEST(theme_test, contrast_ratio_follows_relative_luminance) {
    struct Case {
        const char* a;
        const char* b;
        double ratio;
    };
    const Case cases[] = {
        {"#000000", "#FFFFFF", 21.0},  {"#FFFFFF", "#000000", 21.0},  {"#FF599E", "#FF599E", 1.0},
        {"#777777", "#FFFFFF", 4.478}, {"#FFD93D", "#FFFFFF", 1.378}, {"#FFF", "#000000", 1.0},
        {"#000000", "", 1.0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.a) + " / " + c.b);
        EXPECT_NEAR(contrast_ratio(c.a, c.b), c.ratio, 0.005);
    }
    Rgb white{1, 1, 1}, black{0, 0, 0};
    EXPECT_DOUBLE_EQ(relative_luminance(white), 1.0);
    EXPECT_DOUBLE_EQ(relative_luminance(black), 0.0);
}

// Every group's text shade reads at least 3 : 1 on each palette's surfaces; it is the group's
// colour itself when that already does, else the colour darkened (on light surfaces) or lightened
// (on dark ones) without leaving its hue, by as little as reaching the ratio needs.
TEST(theme_test, text_shades_of_every_group_colour_reach_three_to_one) {
    for (const Palette& p : {Palette::light(), Palette::dark_()}) {
        for (const std::string* bg : {&p.bar, &p.window}) {
            for (int32_t g = 0; g < static_cast<int32_t>(GroupKind::_Count); ++g) {
                const std::string colour = catalog::group_color(static_cast<GroupKind>(g));
                SCOPED_TRACE(colour + " on " + *bg);
                const std::string shade = text_shade(colour, *bg);
                EXPECT_GE(contrast_ratio(shade, *bg), 3.0);
                if (contrast_ratio(colour, *bg) >= 3.0) {
                    EXPECT_EQ(shade, colour);
                    continue;
                }
                Rgb c, s;
                ASSERT_TRUE(hex_to_rgb(colour, c));
                ASSERT_TRUE(hex_to_rgb(shade, s));
                // Mixed with black every channel shrinks by the same factor; with white every
                // channel's distance to 1 does.
                const double k = p.dark ? (1 - s.r) / (1 - c.r + 1e-9) : s.r / c.r;
                for (const auto& [from, to] : {std::pair{c.g, s.g}, std::pair{c.b, s.b}}) {
                    EXPECT_NEAR(p.dark ? 1 - (1 - from) * k : from * k, to, 2.5 / 255);
                }
                // Two channel steps less change no longer reach the ratio.
                const std::string end = p.dark ? "#FFFFFF" : "#000000";
                const double t = p.dark ? (s.g - c.g) / (1 - c.g) : 1 - s.g / c.g;
                EXPECT_LT(contrast_ratio(mix_hex(end, colour, t - 2.0 / 255), *bg), 3.0);
            }
        }
    }
    // Not colours: the first text unchanged.
    EXPECT_EQ(text_shade("#FFF", "#FFFFFF"), "#FFF");
    EXPECT_EQ(text_shade("#FFD93D", "white"), "#FFD93D");
    // A higher ratio asks for a deeper shade.
    EXPECT_GE(contrast_ratio(text_shade("#FFD93D", "#FFFFFF", 4.5), "#FFFFFF"), 4.5);
}

}  // namespace
