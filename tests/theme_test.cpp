/*
 * Checks the colour arithmetic first and then uses it to judge the real palettes. Parsing,
 * formatting, mixing and contrast are each pinned by tables of worked values; the palette tests
 * then lean on those functions, so a fault in them can show up as a palette failure too. Both
 * palettes and the catalogue's group colours run through the same loops, with SCOPED_TRACE naming
 * the colour at fault. The tests share no state and can run in any order.
 */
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
        // No parsed channel can be -1, so a call that returned true without writing a channel
        // would fail the comparisons below.
        Rgb out{-1, -1, -1};
        ASSERT_TRUE(hex_to_rgb(c.hex, out));
        EXPECT_DOUBLE_EQ(out.r, c.r);
        EXPECT_DOUBLE_EQ(out.g, c.g);
        EXPECT_DOUBLE_EQ(out.b, c.b);
    }
}

TEST(theme_test, hex_to_rgb_rejects_other_forms_and_leaves_out_alone) {
    // The strings are std::string, not const char*, so that the last one keeps its inner NUL. It
    // is seven characters long, as "#RRGGBB" is, so a length check alone would let it through.
    // "#+F599E" and "#-FFFFF" also have the right length and would pass a parser that takes signed
    // numbers.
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
        // Three different start values show that a refusal writes no channel, not even those read
        // before the bad digit. They are exact in binary, so plain equality is enough.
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
    // A channel is multiplied by 255, rounded and limited to 0 to 255. 0.5 gives 127.5 and so 80
    // in hex; 0.499 / 255 gives 00 and 0.501 / 255 gives 01; 254.4 / 255 gives FE. Infinities go
    // to the nearer end, and NaN, which compares with nothing, comes out as 00.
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

// A colour literal is worked out while compiling, to the same channels parsing gives.
static_assert(rgb_hex("#FF0080") == Rgb{1.0, 0.0, 128 / 255.0});
static_assert(rgb_hex("#0A0B0C") == Rgb{10 / 255.0, 11 / 255.0, 12 / 255.0});

struct Named {
    const char* name;
    const Rgb* colour;
};

// The entries point into `p`, so the palette must outlive the list. The group shades are not in
// it; tests that need them walk `group_text` themselves.
std::vector<Named> named_colours(const Palette& p) {
    return {{"window", &p.window},       {"bar", &p.bar},
            {"divider", &p.divider},     {"text", &p.text},
            {"secondary", &p.secondary}, {"accent", &p.accent},
            {"control", &p.control},     {"control_edge", &p.control_edge},
            {"warn_fg", &p.warn_fg},     {"danger_fg", &p.danger_fg},
            {"ok_fg", &p.ok_fg}};
}

// What a surface can hold: the whole-step colour a "#RRGGBB" names, so that a colour painted,
// read back and compared is the colour named.
void expect_whole_steps(const Rgb& c) {
    // A channel between two steps does not survive the round trip: 0.5 is written as 80 and read
    // back as 128 / 255, which is not equal. The ASSERT leaves this helper alone; the calling test
    // goes on.
    Rgb back;
    ASSERT_TRUE(hex_to_rgb(rgb_to_hex(c), back));
    EXPECT_EQ(back, c) << rgb_to_hex(c);
}

TEST(theme_test, every_named_colour_is_a_colour_of_whole_channel_steps) {
    for (const Palette& p : {Palette::light(), Palette::dark_()}) {
        for (const Named& n : named_colours(p)) {
            SCOPED_TRACE(std::string(p.dark ? "dark " : "light ") + n.name);
            expect_whole_steps(*n.colour);
        }
        for (const Rgb& shade : p.group_text)
            expect_whole_steps(shade);
    }
    for (const Rgb* c : {&kWhite, &kBlack, &kAccentFrom, &kAccentTo, &kManualRed})
        expect_whole_steps(*c);
    // The catalogue names its colours as texts; each must be one, or its group draws in black.
    for (int32_t g = 0; g < static_cast<int32_t>(GroupKind::_Count); ++g) {
        const char* hex = catalog::group_color(static_cast<GroupKind>(g));
        Rgb c;
        // The parse is checked by itself first, because parse_rgb answers black for a bad text and
        // would hide the failure.
        EXPECT_TRUE(hex_to_rgb(hex, c)) << hex;
        EXPECT_EQ(parse_rgb(hex), c) << hex;
    }
    for (const SafetyLevel level : {SafetyLevel::Safe, SafetyLevel::Caution, SafetyLevel::Risky}) {
        Rgb c;
        EXPECT_TRUE(hex_to_rgb(catalog::safety_color(level), c)) << catalog::safety_color(level);
    }
    EXPECT_EQ(parse_rgb("red"), kBlack);
}

TEST(theme_test, the_dark_palette_is_dark_and_the_light_one_light) {
    const Palette light = Palette::light();
    const Palette dark = Palette::dark_();
    EXPECT_FALSE(light.dark);
    EXPECT_TRUE(dark.dark);
    for (const Rgb* surface : {&light.window, &light.bar, &light.control})
        EXPECT_GT(relative_luminance(*surface), 0.8) << rgb_to_hex(*surface);
    for (const Rgb* surface : {&dark.window, &dark.bar, &dark.control})
        EXPECT_LT(relative_luminance(*surface), 0.1) << rgb_to_hex(*surface);
    // Secondary text is the quieter one on both palettes, which means lighter than the text on
    // light surfaces and darker than it on dark ones.
    EXPECT_LT(relative_luminance(light.text), relative_luminance(light.secondary));
    EXPECT_GT(relative_luminance(dark.text), relative_luminance(dark.secondary));
    EXPECT_EQ(Palette::for_theme(true).window, dark.window);
    EXPECT_TRUE(Palette::for_theme(true).dark);
    EXPECT_EQ(Palette::for_theme(false).window, light.window);
    EXPECT_FALSE(Palette::for_theme(false).dark);
}

// Body text reads at 4.5 : 1 on every surface it is written on; the quieter texts (secondary,
// the warning, the failure and the success) at 3 : 1 on the bars and the window; a control's
// edge stands apart from its fill.
TEST(theme_test, every_text_colour_reaches_its_contrast_on_its_backgrounds) {
    for (const Palette& p : {Palette::light(), Palette::dark_()}) {
        SCOPED_TRACE(p.dark ? "dark" : "light");
        for (const Rgb* bg : {&p.window, &p.bar, &p.control})
            EXPECT_GE(contrast_ratio(p.text, *bg), 4.5) << rgb_to_hex(*bg);
        for (const Named& n : {Named{"secondary", &p.secondary}, Named{"warn_fg", &p.warn_fg},
                               Named{"danger_fg", &p.danger_fg}, Named{"ok_fg", &p.ok_fg}}) {
            for (const Rgb* bg : {&p.window, &p.bar})
                EXPECT_GE(contrast_ratio(*n.colour, *bg), 3.0)
                    << n.name << " on " << rgb_to_hex(*bg);
        }
        EXPECT_GE(contrast_ratio(p.control_edge, p.control), 1.3);
        for (int32_t g = 0; g < static_cast<int32_t>(GroupKind::_Count); ++g) {
            const auto kind = static_cast<GroupKind>(g);
            // The palette's group shades must equal what text_shade gives against the bar.
            // Changing the bar or a catalogue colour without them fails here.
            EXPECT_EQ(p.group_text_of(kind),
                      text_shade(parse_rgb(catalog::group_color(kind)), p.bar));
            EXPECT_GE(contrast_ratio(p.group_text_of(kind), p.bar), 3.0);
        }
        // `_Count` stands for a kind outside the range, which gets the accent colour.
        EXPECT_EQ(p.group_text_of(GroupKind::_Count), p.accent);
    }
}

TEST(theme_test, mix_blends_to_whole_steps_and_mix_hex_falls_back_to_the_first_colour) {
    struct Case {
        const char* fg;
        const char* bg;
        double alpha;
        const char* expected;
    };
    // Each channel is fg * alpha + bg * (1 - alpha), rounded. Red over blue at 0.25 gives 63.75
    // for red and 191.25 for blue, so "#4000BF". An alpha outside 0 to 1 is limited to that range.
    // If either text is no colour, the first comes back as it was written, even when it is the bad
    // one, as with "#FFF".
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
    const Rgb half = mix(kWhite, kBlack, 0.5);
    EXPECT_EQ(half, (Rgb{128 / 255.0, 128 / 255.0, 128 / 255.0}));
    expect_whole_steps(mix(kAccentFrom, rgb_hex("#1C1C1E"), 0.18));
}

TEST(theme_test, contrast_ratio_follows_relative_luminance) {
    struct Case {
        Rgb a, b;
        double ratio;
    };
    // The ratio is (lighter + 0.05) / (darker + 0.05), so black and white give 1.05 / 0.05 = 21 in
    // either order, and a colour against itself gives 1.
    const Case cases[] = {
        {kBlack, kWhite, 21.0},
        {kWhite, kBlack, 21.0},
        {kAccentFrom, kAccentFrom, 1.0},
        {rgb_hex("#777777"), kWhite, 4.478},
        {rgb_hex("#FFD93D"), kWhite, 1.378},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(rgb_to_hex(c.a) + " / " + rgb_to_hex(c.b));
        EXPECT_NEAR(contrast_ratio(c.a, c.b), c.ratio, 0.005);
    }
    EXPECT_DOUBLE_EQ(relative_luminance(kWhite), 1.0);
    EXPECT_DOUBLE_EQ(relative_luminance(kBlack), 0.0);
}

// Every group's text shade reads at least 3 : 1 on each palette's surfaces; it is the group's
// colour itself when that already does, else the colour darkened (on light surfaces) or lightened
// (on dark ones) without leaving its hue, by as little as reaching the ratio needs.
TEST(theme_test, text_shades_of_every_group_colour_reach_three_to_one) {
    for (const Palette& p : {Palette::light(), Palette::dark_()}) {
        for (const Rgb* bg : {&p.bar, &p.window}) {
            for (int32_t g = 0; g < static_cast<int32_t>(GroupKind::_Count); ++g) {
                const Rgb c = parse_rgb(catalog::group_color(static_cast<GroupKind>(g)));
                SCOPED_TRACE(rgb_to_hex(c) + " on " + rgb_to_hex(*bg));
                const Rgb s = text_shade(c, *bg);
                EXPECT_GE(contrast_ratio(s, *bg), 3.0);
                if (contrast_ratio(c, *bg) >= 3.0) {
                    EXPECT_EQ(s, c);
                    continue;
                }
                // Mixed with black every channel shrinks by the same factor; with white every
                // channel's distance to 1 does.
                const double k = p.dark ? (1 - s.r) / (1 - c.r + 1e-9) : s.r / c.r;
                // The factor taken from red must also explain green and blue, or the hue has
                // moved. On a light surface, red going from 1.0 to 0.8 means a green of 0.5 must
                // land near 0.4. The tolerance of 2.5 steps absorbs the rounding of the channels.
                for (const auto& [from, to] : {std::pair{c.g, s.g}, std::pair{c.b, s.b}}) {
                    EXPECT_NEAR(p.dark ? 1 - (1 - from) * k : from * k, to, 2.5 / 255);
                }
                // Two channel steps less change no longer reach the ratio.
                const Rgb end = p.dark ? kWhite : kBlack;
                // Recovers from the green channel how much black or white was mixed in. Darkening
                // 0.8 to 0.6 gives 1 - 0.6 / 0.8 = 0.25.
                const double t = p.dark ? (s.g - c.g) / (1 - c.g) : 1 - s.g / c.g;
                EXPECT_LT(contrast_ratio(mix(end, c, t - 2.0 / 255), *bg), 3.0);
            }
        }
    }
    // A higher ratio asks for a deeper shade.
    const Rgb yellow = rgb_hex("#FFD93D");
    // Yellow on white starts at about 1.38, so both ratios force a darker shade, and the call
    // without a ratio must stop earlier than the one asking for 4.5.
    EXPECT_GE(contrast_ratio(text_shade(yellow, kWhite, 4.5), kWhite), 4.5);
    EXPECT_GT(contrast_ratio(text_shade(yellow, kWhite, 4.5), kWhite),
              contrast_ratio(text_shade(yellow, kWhite), kWhite));
}

}  // namespace
