/*
 * Converts colours between text and channels, measures contrast and builds the two palettes. A
 * maker fixes the named colours, then with_group_text takes each group's catalogue colour through
 * parse_rgb and text_shade against the bar; the finished palette stays in a function static and
 * callers get copies. text_shade relies on mix and the luminance functions, so a change to their
 * rounding or formula can shift the group headings' colours.
 */
#include "theme.h"

#include <algorithm>
#include <cmath>
#include <cstdio>

namespace {

int hex_digit(char c) {
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    return -1;
}

// Clamps before converting: a channel far outside 0..1 (or NaN) must not reach the integer cast.
int to_byte(double channel) {
    const double v = channel * 255.0 + 0.5;
    // Negated on purpose: every comparison with NaN is false, so NaN ends here as 0, where a plain
    // v < 0.0 would let it through to the cast.
    if (!(v >= 0.0)) return 0;
    if (v >= 255.0) return 255;
    return static_cast<int>(v);
}

double linear(double channel) {
    return channel <= 0.04045 ? channel / 12.92 : std::pow((channel + 0.055) / 1.055, 2.4);
}

double ratio_of(double la, double lb) {
    return (std::max(la, lb) + 0.05) / (std::min(la, lb) + 0.05);
}

}  // namespace

namespace {

// Reads p.bar, so the makers call it last, once the bar is set. The array index is the group's
// enumeration value, which group_text_of uses again.
Palette with_group_text(Palette p) {
    for (size_t g = 0; g < p.group_text.size(); ++g) {
        p.group_text[g] =
            text_shade(parse_rgb(catalog::group_color(static_cast<GroupKind>(g))), p.bar);
    }
    return p;
}

Palette make_light() {
    Palette p;
    p.dark = false;
    p.window = rgb_hex("#F2F1F4");
    p.bar = kWhite;
    p.divider = rgb_hex("#E6E6E6");
    p.text = rgb_hex("#1E1E1E");
    p.secondary = rgb_hex("#808080");
    p.accent = kAccentFrom;
    p.control = kWhite;
    p.control_edge = rgb_hex("#C8C8C8");
    p.warn_fg = rgb_hex("#B26A00");
    p.danger_fg = rgb_hex("#C4342A");
    p.ok_fg = rgb_hex("#1E8E3E");
    return with_group_text(p);
}

Palette make_dark() {
    Palette p;
    p.dark = true;
    p.window = rgb_hex("#1C1C1E");
    p.bar = rgb_hex("#2C2C2E");
    p.divider = rgb_hex("#3A3A3C");
    p.text = rgb_hex("#E5E5E7");
    p.secondary = rgb_hex("#98989D");
    p.accent = rgb_hex("#FF6FAC");
    p.control = rgb_hex("#3A3A3C");
    p.control_edge = rgb_hex("#4E4E50");
    p.warn_fg = rgb_hex("#F0A030");
    p.danger_fg = rgb_hex("#FF6B60");
    p.ok_fg = rgb_hex("#4CD964");
    return with_group_text(p);
}

}  // namespace

const Rgb& Palette::group_text_of(GroupKind g) const {
    const auto i = static_cast<size_t>(g);
    // A negative value becomes a huge index in the cast, so this one test covers both ends.
    return i < group_text.size() ? group_text[i] : accent;
}

Palette Palette::light() {
    // The shades take a search each; they are worked out once, on first use.
    static const Palette p = make_light();
    return p;
}

Palette Palette::dark_() {
    static const Palette p = make_dark();
    return p;
}

Palette Palette::for_theme(bool is_dark) {
    return is_dark ? dark_() : light();
}

bool hex_to_rgb(const std::string& hex, Rgb& out) {
    if (hex.empty()) return false;
    const size_t start = hex[0] == '#' ? 1 : 0;
    // Exactly six digits keep v within 24 bits. "#FF8000" gives channels 255, 128 and 0, each then
    // divided by 255.
    if (hex.size() - start != 6) return false;
    unsigned v = 0;
    for (size_t i = start; i < hex.size(); ++i) {
        const int d = hex_digit(hex[i]);
        if (d < 0) return false;
        v = v * 16 + static_cast<unsigned>(d);
    }
    out.r = ((v >> 16) & 255) / 255.0;
    out.g = ((v >> 8) & 255) / 255.0;
    out.b = (v & 255) / 255.0;
    return true;
}

Rgb parse_rgb(const std::string& hex) {
    Rgb c;
    hex_to_rgb(hex, c);
    return c;
}

std::string rgb_to_hex(const Rgb& c) {
    char buf[8];
    std::snprintf(buf, sizeof buf, "#%02X%02X%02X", to_byte(c.r), to_byte(c.g), to_byte(c.b));
    return buf;
}

Rgb mix(const Rgb& fg, const Rgb& bg, double alpha) {
    const auto channel = [alpha](double f, double b) {
        // Rounded here so that the colour measured for contrast is the one rgb_to_hex would print:
        // 0 over 1 at 0.25 gives 191.75, cut to 191, then 191/255.
        return to_byte(f * alpha + b * (1 - alpha)) / 255.0;
    };
    return Rgb{channel(fg.r, bg.r), channel(fg.g, bg.g), channel(fg.b, bg.b)};
}

std::string mix_hex(const std::string& fg, const std::string& bg, double alpha) {
    Rgb f, b;
    if (!hex_to_rgb(fg, f) || !hex_to_rgb(bg, b)) return fg;
    return rgb_to_hex(mix(f, b, alpha));
}

double relative_luminance(const Rgb& c) {
    return 0.2126 * linear(c.r) + 0.7152 * linear(c.g) + 0.0722 * linear(c.b);
}

double contrast_ratio(const Rgb& a, const Rgb& b) {
    return ratio_of(relative_luminance(a), relative_luminance(b));
}

Rgb text_shade(const Rgb& colour, const Rgb& background, double min_ratio) {
    const double lb = relative_luminance(background);
    if (ratio_of(relative_luminance(colour), lb) >= min_ratio) return colour;
    // Towards whichever end lies farther from the background in contrast; the ratio then only
    // grows with the share of that end, so a bisection finds the least change that reaches it.
    const bool darken = ratio_of(0.0, lb) >= ratio_of(1.0, lb);
    const Rgb end = darken ? kBlack : kWhite;
    // The end colour is the one laid on top, so t = 0 gives the colour itself and t = 1 pure black
    // or white.
    const auto shade = [&](double t) { return mix(end, colour, t); };
    // lo is a share taken to fall short and hi one taken to suffice; 24 halvings bring them far
    // closer than one channel step. When no share tried reaches min_ratio, hi stays 1.
    double lo = 0, hi = 1;
    for (int i = 0; i < 24; ++i) {
        const double mid = (lo + hi) / 2;
        if (contrast_ratio(shade(mid), background) >= min_ratio) {
            hi = mid;
        } else {
            lo = mid;
        }
    }
    // Rounding to whole channel steps can land just short; the next steps make up for it.
    double t = hi;
    Rgb out = shade(t);
    // The bound on t ends the loop even when min_ratio cannot be reached; the result is then plain
    // black or white.
    while (t < 1 && contrast_ratio(out, background) < min_ratio) {
        t = std::min(1.0, t + 1.0 / 255);
        out = shade(t);
    }
    return out;
}
