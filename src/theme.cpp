/*
 * Supplies the light and dark palettes as hex strings and converts between such strings and
 * channels from 0 to 1. Blending parses both colours, mixes them channel by channel and formats
 * the result again. The functions keep no state, so each call to for_theme builds a fresh palette.
 */
#include "theme.h"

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
    // Adding a half makes the cast round to nearest: 0.5 gives 128.0 and so 128, and a byte parsed
    // by hex_to_rgb comes back unchanged.
    const double v = channel * 255.0 + 0.5;
    // Written as a negation because every comparison with NaN is false; v < 0.0 would let NaN
    // through to the cast.
    if (!(v >= 0.0)) return 0;
    if (v >= 255.0) return 255;
    return static_cast<int>(v);
}

}  // namespace

Palette Palette::light() {
    Palette p;
    p.dark = false;
    p.window = "#F2F1F4";
    p.bar = "#FFFFFF";
    p.divider = "#E6E6E6";
    p.text = "#1E1E1E";
    p.secondary = "#808080";
    p.accent = "#FF599E";
    p.control = "#FFFFFF";
    p.control_edge = "#C8C8C8";
    p.track = "#ECECEC";
    p.warn_bg = "#FDF0DF";
    p.warn_fg = "#B26A00";
    p.danger_bg = "#FDECEB";
    p.danger_fg = "#C4342A";
    p.ok_bg = "#E4F6E8";
    p.ok_fg = "#1E8E3E";
    return p;
}

Palette Palette::dark_() {
    Palette p;
    p.dark = true;
    p.window = "#1C1C1E";
    p.bar = "#2C2C2E";
    p.divider = "#3A3A3C";
    p.text = "#E5E5E7";
    p.secondary = "#98989D";
    p.accent = "#FF6FAC";
    p.control = "#3A3A3C";
    p.control_edge = "#4E4E50";
    p.track = "#3A3A3C";
    p.warn_bg = "#3A3324";
    p.warn_fg = "#F0A030";
    p.danger_bg = "#3A2725";
    p.danger_fg = "#FF6B60";
    p.ok_bg = "#233529";
    p.ok_fg = "#4CD964";
    return p;
}

Palette Palette::for_theme(bool is_dark) {
    return is_dark ? dark_() : light();
}

bool hex_to_rgb(const std::string& hex, Rgb& out) {
    if (hex.empty()) return false;
    const size_t start = hex[0] == '#' ? 1 : 0;
    if (hex.size() - start != 6) return false;
    unsigned v = 0;
    for (size_t i = start; i < hex.size(); ++i) {
        const int d = hex_digit(hex[i]);
        if (d < 0) return false;
        // Six digits fill 24 bits, red highest. `out` is written only after the last digit has
        // passed, which keeps it untouched on failure.
        v = v * 16 + static_cast<unsigned>(d);
    }
    out.r = ((v >> 16) & 255) / 255.0;
    out.g = ((v >> 8) & 255) / 255.0;
    out.b = (v & 255) / 255.0;
    return true;
}

std::string rgb_to_hex(const Rgb& c) {
    // Exactly "#", six digits and the terminator; to_byte's limit of 255 keeps each channel to two
    // digits.
    char buf[8];
    std::snprintf(buf, sizeof buf, "#%02X%02X%02X", to_byte(c.r), to_byte(c.g), to_byte(c.b));
    return buf;
}

std::string mix_hex(const std::string& fg, const std::string& bg, double alpha) {
    Rgb f, b;
    if (!hex_to_rgb(fg, f) || !hex_to_rgb(bg, b)) return fg;
    // White over black at alpha 0.5 gives 0.5 per channel, hence "#808080".
    const Rgb mixed{f.r * alpha + b.r * (1 - alpha), f.g * alpha + b.g * (1 - alpha),
                    f.b * alpha + b.b * (1 - alpha)};
    return rgb_to_hex(mixed);
}
