#pragma once

#include <array>
#include <string>

#include "catalog.h"

// A colour as three channels from 0 to 1.
struct Rgb {
    double r = 0, g = 0, b = 0;
    friend bool operator==(const Rgb&, const Rgb&) = default;
};

namespace theme_detail {

// Declared and never defined: a literal whose parsing reaches it is no constant, and so does
// not build. Never called at run time.
int not_a_colour_literal();

// The value of the upper-case hex digit `c`; stops the build for any other character.
consteval int hex_digit(char c) {
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    return not_a_colour_literal();
}

}  // namespace theme_detail

// The colour of a "#RRGGBB" literal (upper-case digits), worked out while compiling: a literal
// of any other form does not build.
consteval Rgb rgb_hex(const char (&hex)[8]) {
    if (hex[0] != '#') theme_detail::not_a_colour_literal();
    unsigned v = 0;
    for (int i = 1; i < 7; ++i)
        v = v * 16 + static_cast<unsigned>(theme_detail::hex_digit(hex[i]));
    return Rgb{((v >> 16) & 255) / 255.0, ((v >> 8) & 255) / 255.0, (v & 255) / 255.0};
}

// The colours that stay the same in both appearances, one name each.
inline constexpr Rgb kWhite = rgb_hex("#FFFFFF");
inline constexpr Rgb kBlack = rgb_hex("#000000");
// The accent gradient's two ends: prominent buttons, the hero card, the product's chip, progress,
// the light accent and the projects' group. As a text too, for the catalogue's tables.
inline constexpr char kAccentFromHex[] = "#FF599E";
inline constexpr Rgb kAccentFrom = rgb_hex(kAccentFromHex);
inline constexpr Rgb kAccentTo = rgb_hex("#FF9C6B");
// What the user must remove by hand (its chip, pills, badge and card edge) and the risky level.
inline constexpr char kManualRedHex[] = "#E5484D";
inline constexpr Rgb kManualRed = rgb_hex(kManualRedHex);

// The named colours of the light or the dark appearance, and each group's heading shade on its
// bars. Built once per appearance; any thread.
struct Palette {
    bool dark = false;
    Rgb window, bar, divider, text, secondary, accent, control, control_edge, warn_fg, danger_fg,
        ok_fg;
    // text_shade of each group's colour on `bar`, by GroupKind.
    std::array<Rgb, static_cast<size_t>(GroupKind::_Count)> group_text{};

    // group_text of `g`; the accent's for a value outside the enumeration.
    const Rgb& group_text_of(GroupKind g) const;

    // The light or the dark appearance's palette: a copy of the one built on first use.
    static Palette light();
    static Palette dark_();
    // dark_() when `is_dark`, else light().
    static Palette for_theme(bool is_dark);
};

// Parses "#RRGGBB" or "RRGGBB" (either case) into `out`; false and `out` untouched otherwise.
bool hex_to_rgb(const std::string& hex, Rgb& out);

// The colour of a "#RRGGBB" text, such as a catalogue table's; black when it is not one.
Rgb parse_rgb(const std::string& hex);

// "#RRGGBB" in upper case, each channel rounded and limited to 0..255.
std::string rgb_to_hex(const Rgb& c);

// `fg` laid over `bg` with opacity `alpha`, each channel rounded to a whole step of 255.
Rgb mix(const Rgb& fg, const Rgb& bg, double alpha);

// mix of two colour texts as a colour text; `fg` unchanged when either text is not a colour.
std::string mix_hex(const std::string& fg, const std::string& bg, double alpha);

// The relative luminance of `c` as the WCAG defines it: 0 for black, 1 for white.
double relative_luminance(const Rgb& c);

// The WCAG contrast ratio of two colours, from 1 (equal) to 21 (black on white).
double contrast_ratio(const Rgb& a, const Rgb& b);

// The shade of `colour` to write text in on `background`: `colour` itself when it already
// reaches `min_ratio` against it, else `colour` mixed towards black (on a light background) or
// white (on a dark one) just far enough to reach it. Keeps the hue, so a heading still reads as
// its group. Any thread.
Rgb text_shade(const Rgb& colour, const Rgb& background, double min_ratio = 3.0);
