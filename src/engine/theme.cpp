#include "theme.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <map>
#include <tuple>
#include <utility>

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
        v = v * 16 + static_cast<unsigned>(d);
    }
    out.r = ((v >> 16) & 255) / 255.0;
    out.g = ((v >> 8) & 255) / 255.0;
    out.b = (v & 255) / 255.0;
    return true;
}

std::string rgb_to_hex(const Rgb& c) {
    char buf[8];
    std::snprintf(buf, sizeof buf, "#%02X%02X%02X", to_byte(c.r), to_byte(c.g), to_byte(c.b));
    return buf;
}

std::string mix_hex(const std::string& fg, const std::string& bg, double alpha) {
    Rgb f, b;
    if (!hex_to_rgb(fg, f) || !hex_to_rgb(bg, b)) return fg;
    const Rgb mixed{f.r * alpha + b.r * (1 - alpha), f.g * alpha + b.g * (1 - alpha),
                    f.b * alpha + b.b * (1 - alpha)};
    return rgb_to_hex(mixed);
}

double relative_luminance(const Rgb& c) {
    return 0.2126 * linear(c.r) + 0.7152 * linear(c.g) + 0.0722 * linear(c.b);
}

double contrast_ratio(const std::string& a, const std::string& b) {
    Rgb ca, cb;
    if (!hex_to_rgb(a, ca) || !hex_to_rgb(b, cb)) return 1.0;
    return ratio_of(relative_luminance(ca), relative_luminance(cb));
}

namespace {

std::string find_text_shade(const std::string& colour, const std::string& background,
                            double min_ratio) {
    Rgb c, bg;
    if (!hex_to_rgb(colour, c) || !hex_to_rgb(background, bg)) return colour;
    const double lb = relative_luminance(bg);
    if (ratio_of(relative_luminance(c), lb) >= min_ratio) return colour;
    // Towards whichever end lies farther from the background in contrast; the ratio then only
    // grows with the share of that end, so a bisection finds the least change that reaches it.
    const bool darken = ratio_of(0.0, lb) >= ratio_of(1.0, lb);
    const std::string end = darken ? "#000000" : "#FFFFFF";
    const auto shade = [&](double t) { return mix_hex(end, colour, t); };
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
    std::string out = shade(t);
    while (t < 1 && contrast_ratio(out, background) < min_ratio) {
        t = std::min(1.0, t + 1.0 / 255);
        out = shade(t);
    }
    return out;
}

}  // namespace

std::string text_shade(const std::string& colour, const std::string& background, double min_ratio) {
    // Every paint asks again for the same few colours; the search is worth doing once.
    thread_local std::map<std::tuple<std::string, std::string, double>, std::string> known;
    auto key = std::make_tuple(colour, background, min_ratio);
    if (const auto it = known.find(key); it != known.end()) return it->second;
    std::string shade = find_text_shade(colour, background, min_ratio);
    // Bounded, should a caller ever pass colours of its own making.
    if (known.size() >= 256) known.clear();
    known.emplace(std::move(key), shade);
    return shade;
}
