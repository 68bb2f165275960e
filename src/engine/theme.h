#pragma once

#include <string>

// A colour as three channels from 0 to 1.
struct Rgb {
    double r = 0, g = 0, b = 0;
};

// The fifteen named colours of the light or the dark appearance, each "#" + six upper-case hex
// digits.
struct Palette {
    bool dark = false;
    std::string window, bar, divider, text, secondary, accent, control, control_edge, track,
        warn_bg, warn_fg, danger_bg, danger_fg, ok_bg, ok_fg;

    static Palette light();
    static Palette dark_();
    // dark_() when `is_dark`, else light().
    static Palette for_theme(bool is_dark);
};

// Parses "#RRGGBB" or "RRGGBB" (either case) into `out`; false and `out` untouched otherwise.
bool hex_to_rgb(const std::string& hex, Rgb& out);

// "#RRGGBB" in upper case, each channel rounded and limited to 0..255.
std::string rgb_to_hex(const Rgb& c);

// `fg` laid over `bg` with opacity `alpha`; `fg` unchanged when either text is not a colour.
std::string mix_hex(const std::string& fg, const std::string& bg, double alpha);

// The relative luminance of `c` as the WCAG defines it: 0 for black, 1 for white.
double relative_luminance(const Rgb& c);

// The WCAG contrast ratio of two colour texts, from 1 (equal) to 21 (black on white); 1 when
// either text is not a colour.
double contrast_ratio(const std::string& a, const std::string& b);

// The shade of `colour` to write text in on `background`: `colour` itself when it already
// reaches `min_ratio` against it, else `colour` mixed towards black (on a light background) or
// white (on a dark one) just far enough to reach it. Keeps the hue, so a heading still reads as
// its group. `colour` unchanged when either text is not a colour. Any thread.
std::string text_shade(const std::string& colour, const std::string& background,
                       double min_ratio = 3.0);
