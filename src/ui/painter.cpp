// The drawing layer every page uses: shapes, text, buttons, pills, glyphs and hit targets.
//
// Sections: frame · shapes · text · buttons and pills · glyphs · targets.

#include "painter.h"

#include <glib.h>
#include <pango/pangocairo.h>

#include <algorithm>
#include <cmath>
#include <tuple>

#include "i18n.h"
#include "metrics.h"
#include "strutil.h"

namespace {

constexpr double kPi = 3.14159265358979323846;
constexpr const char kEllipsis[] = "\u2026";

double size_for(Font f) {
    switch (f) {
        case Font::Body:
        case Font::BodyBold:
        case Font::MonoBold:
            return metrics::kBodySize;
        case Font::Caption:
        case Font::CaptionBold:
            return metrics::kCaptionSize;
        case Font::Title:
            return metrics::kTitleSize;
        case Font::Hero:
            return metrics::kHeroSize;
        case Font::Mono:
            return metrics::kMonoSize;
    }
    return metrics::kBodySize;
}

bool is_bold(Font f) {
    return f == Font::BodyBold || f == Font::CaptionBold || f == Font::Title || f == Font::Hero ||
           f == Font::MonoBold;
}

bool is_mono(Font f) {
    return f == Font::Mono || f == Font::MonoBold;
}

// The byte offset of character `n` of `text` (valid UTF-8 from the catalogue, the file system's
// names are shown as they are and may not be: an invalid byte counts as one character).
size_t byte_of_char(const std::string& text, size_t n) {
    const char* begin = text.c_str();
    const char* end = begin + text.size();
    const char* p = begin;
    for (size_t i = 0; i < n && p < end; ++i) {
        const char* next = g_utf8_find_next_char(p, end);
        p = next ? next : end;
    }
    return static_cast<size_t>(p - begin);
}

size_t char_count(const std::string& text) {
    size_t n = 0;
    const char* p = text.c_str();
    const char* end = p + text.size();
    while (p < end) {
        const char* next = g_utf8_find_next_char(p, end);
        p = next ? next : end;
        ++n;
    }
    return n;
}

// The closed rounded path of round_rect_path on any context.
void rounded_path(cairo_t* cr, const RectF& r, double radius) {
    const double rad = std::min(radius, std::min(r.w, r.h) * 0.5);
    if (rad <= 0.5) {
        cairo_rectangle(cr, r.x, r.y, r.w, r.h);
        return;
    }
    const double x = r.x, y = r.y, w = r.w, h = r.h;
    cairo_new_sub_path(cr);
    cairo_arc(cr, x + w - rad, y + rad, rad, -kPi / 2, 0);
    cairo_arc(cr, x + w - rad, y + h - rad, rad, 0, kPi / 2);
    cairo_arc(cr, x + rad, y + h - rad, rad, kPi / 2, kPi);
    cairo_arc(cr, x + rad, y + rad, rad, kPi, 3 * kPi / 2);
    cairo_close_path(cr);
}

}  // namespace

// [SECTION] frame

bool PaintCache::GradientKey::operator<(const GradientKey& o) const {
    return std::tie(from.r, from.g, from.b, to.r, to.g, to.b, alpha, w, h, radius, fx, fy) <
           std::tie(o.from.r, o.from.g, o.from.b, o.to.r, o.to.g, o.to.b, o.alpha, o.w, o.h,
                    o.radius, o.fx, o.fy);
}

void PaintCache::clear() {
    for (auto& layouts : m_layouts)
        layouts.clear();
    m_layout_count = 0;
    m_gradients.clear();
    m_language.clear();
}

Painter::Painter(cairo_t* cr, PangoContext* pango, double width, double height, bool rtl,
                 const Palette& palette, PaintCache* cache)
    : m_cr(cr),
      m_pango(pango),
      m_width(width),
      m_height(height),
      m_rtl(rtl),
      m_palette(palette),
      m_cache(cache) {
    const std::string code = I18n::instance().effective_language();
    if (m_pango) {
        pango_context_set_base_dir(m_pango, rtl ? PANGO_DIRECTION_RTL : PANGO_DIRECTION_LTR);
        // Han characters take the interface language's shapes, and a Latin line in an Arabic
        // window keeps to the window's direction.
        pango_context_set_language(m_pango, pango_language_from_string(code.c_str()));
    }
    // Text shaped for another language or direction would not be what this frame shapes.
    if (m_cache && (m_cache->m_language != code || m_cache->m_rtl != rtl)) {
        for (auto& layouts : m_cache->m_layouts)
            layouts.clear();
        m_cache->m_layout_count = 0;
        m_cache->m_language = code;
        m_cache->m_rtl = rtl;
    }
}

std::string Painter::ltr(const std::string& s) const {
    return I18n::ltr(s, m_rtl);
}

void Painter::set_source(const Rgb& c, double alpha) {
    cairo_set_source_rgba(m_cr, c.r, c.g, c.b, alpha);
}

void Painter::fill_window(const Rgb& colour) {
    cairo_set_source_rgb(m_cr, colour.r, colour.g, colour.b);
    cairo_paint(m_cr);
}

// [SECTION] shapes

void Painter::round_rect_path(const RectF& r, double radius) {
    rounded_path(m_cr, r, radius);
}

void Painter::fill_rect(const RectF& r, const Rgb& colour, double alpha) {
    const RectF m = mirror(r);
    set_source(colour, alpha);
    cairo_rectangle(m_cr, m.x, m.y, m.w, m.h);
    cairo_fill(m_cr);
}

void Painter::fill_round_rect(const RectF& r, double radius, const Rgb& colour, double alpha) {
    set_source(colour, alpha);
    round_rect_path(mirror(r), radius);
    cairo_fill(m_cr);
}

void Painter::fill_round_rect_gradient(const RectF& r, double radius, const Rgb& from,
                                       const Rgb& to, double alpha) {
    const RectF m = mirror(r);
    const Rgb& a = from;
    const Rgb& b = to;
    // Drawn onto `cr` with the rectangle's top-left corner at (x, y).
    const auto fill = [&](cairo_t* cr, double x, double y) {
        CairoPatternPtr g(cairo_pattern_create_linear(x, y, x + m.w, y + m.h));
        cairo_pattern_add_color_stop_rgba(g.get(), 0, a.r, a.g, a.b, alpha);
        cairo_pattern_add_color_stop_rgba(g.get(), 1, b.r, b.g, b.b, alpha);
        cairo_set_source(cr, g.get());
        rounded_path(cr, rect_of(x, y, m.w, m.h), radius);
        cairo_fill(cr);
    };
    // A gradient costs a great deal per pixel (the hero card alone is 100,000 of them), and the
    // shape's coverage as much again. Both depend only on the colours, the opacity, the size,
    // the radius and where in a pixel the rectangle starts, so the filled shape is drawn once
    // onto a clear image and laid over the window from then on: laying the shape's pixels over
    // the window at a whole-pixel offset is the same arithmetic as filling it there.
    const double ox = std::floor(m.x), oy = std::floor(m.y);
    const double fx = m.x - ox, fy = m.y - oy;
    const int iw = static_cast<int>(std::ceil(fx + m.w)) + 1;
    const int ih = static_cast<int>(std::ceil(fy + m.h)) + 1;
    // A clip that cuts the shape from the side starts the gradient's rows elsewhere, and the
    // colours of a few pixels come out a step apart: such a shape is filled afresh. Clips that
    // cut it from above or below (a scrolled page) leave every row as it is.
    double cx1, cy1, cx2, cy2;
    cairo_clip_extents(m_cr, &cx1, &cy1, &cx2, &cy2);
    const bool cut_sideways = cx1 > m.x || cx2 < m.x + m.w;
    if (!m_cache || iw <= 1 || ih <= 1 || cut_sideways) {
        fill(m_cr, m.x, m.y);
        return;
    }
    PaintCache::GradientKey key{from, to, alpha, m.w, m.h, radius, fx, fy};
    auto found = m_cache->m_gradients.find(key);
    if (found == m_cache->m_gradients.end()) {
        constexpr size_t kMaxGradients = 64;
        if (m_cache->m_gradients.size() >= kMaxGradients) m_cache->m_gradients.clear();
        CairoSurfacePtr shape(cairo_image_surface_create(CAIRO_FORMAT_ARGB32, iw, ih));
        CairoPtr c(cairo_create(shape.get()));
        fill(c.get(), fx, fy);
        cairo_surface_flush(shape.get());
        found = m_cache->m_gradients.emplace(std::move(key), std::move(shape)).first;
    }
    cairo_set_source_surface(m_cr, found->second.get(), ox, oy);
    cairo_paint(m_cr);
}

void Painter::stroke_round_rect(const RectF& r, double radius, const Rgb& colour, double width,
                                double alpha) {
    RectF m = mirror(r);
    set_source(colour, alpha);
    cairo_set_line_width(m_cr, width);
    if (width <= 1.5) m = rect_of(m.x + 0.5, m.y + 0.5, m.w - 1.0, m.h - 1.0);
    round_rect_path(m, radius);
    cairo_stroke(m_cr);
}

void Painter::draw_hairline(double y, double x0, double x1) {
    set_source(m_palette.divider, 1);
    cairo_set_line_width(m_cr, 1);
    const double yy = std::floor(y) + 0.5;
    cairo_move_to(m_cr, mirror_x(x0), yy);
    cairo_line_to(m_cr, mirror_x(x1), yy);
    cairo_stroke(m_cr);
}

void Painter::draw_bar(const RectF& r, double fraction, const Rgb& colour) {
    fill_round_rect(r, r.h / 2.0, m_palette.text, 0.09);
    const double filled = std::clamp(fraction, 0.0, 1.0) * r.w;
    if (!(filled > 0)) return;
    fill_round_rect(rect_of(r.x, r.y, std::max(filled, metrics::kBarMinFill), r.h), r.h / 2.0,
                    colour, 1);
}

// [SECTION] text

GObjectPtr<PangoLayout> Painter::layout_for(const std::string& text, Font font) const {
    GObjectPtr<PangoLayout> layout(pango_layout_new(m_pango));
    pango_layout_set_text(layout.get(), text.data(), static_cast<int>(text.size()));
    PangoFontDescriptionPtr desc(pango_font_description_new());
    pango_font_description_set_family(
        desc.get(), is_mono(font) ? I18n::mono_font_family() : I18n::instance().ui_font_family());
    pango_font_description_set_absolute_size(desc.get(), size_for(font) * PANGO_SCALE);
    pango_font_description_set_weight(desc.get(),
                                      is_bold(font) ? PANGO_WEIGHT_BOLD : PANGO_WEIGHT_NORMAL);
    pango_layout_set_font_description(layout.get(), desc.get());
    return layout;
}

PangoLayout* Painter::layout_of(const std::string& text, Font font) const {
    const int style = static_cast<int>(font);
    if (m_cache) {
        auto& layouts = m_cache->m_layouts[style];
        const auto found = layouts.find(text);
        if (found != layouts.end()) return found->second.get();
        // Bounded: a page of long paths tries many truncation candidates.
        constexpr size_t kMaxLayouts = 4096;
        if (m_cache->m_layout_count >= kMaxLayouts) {
            for (auto& l : m_cache->m_layouts)
                l.clear();
            m_cache->m_layout_count = 0;
        }
        ++m_cache->m_layout_count;
        return layouts.emplace(text, layout_for(text, font)).first->second.get();
    }
    GObjectPtr<PangoLayout>& layout = m_layouts[style];
    if (!layout) layout = layout_for("", font);
    pango_layout_set_text(layout.get(), text.data(), static_cast<int>(text.size()));
    return layout.get();
}

void Painter::pixel_size(const std::string& text, Font font, int& w, int& h) const {
    w = h = 0;
    pango_layout_get_pixel_size(layout_of(text, font), &w, &h);
}

double Painter::measure_text(const std::string& text, Font font) const {
    int w, h;
    pixel_size(text, font, w, h);
    return w;
}

double Painter::font_height(Font font) const {
    int w, h;
    pixel_size("Ag", font, w, h);
    return h;
}

double Painter::draw_label(const std::string& text, Font font, const RectF& r, const Rgb& colour,
                           double alpha) {
    if (text.empty()) return 0;
    const RectF m = mirror(r);
    int tw = 0, th = 0;
    pixel_size(text, font, tw, th);
    const double top = r.y + (r.h - th) * 0.5;
    // The label hugs the start edge of its rectangle in either direction.
    const double left = m_rtl ? m.x + m.w - tw : m.x;
    set_source(colour, alpha);
    cairo_move_to(m_cr, left, top);
    pango_cairo_show_layout(m_cr, layout_of(text, font));
    cairo_new_path(m_cr);
    if (text_log) text_log->push_back({text, font, rect_of(left, top, tw, th), colour, alpha});
    return tw;
}

double Painter::draw_label_right(const std::string& text, Font font, const RectF& r,
                                 const Rgb& colour, double alpha) {
    if (text.empty()) return 0;
    const double tw = measure_text(text, font);
    return draw_label(text, font, rect_of(r.x + r.w - tw, r.y, tw, r.h), colour, alpha);
}

double Painter::draw_label_center(const std::string& text, Font font, const RectF& r,
                                  const Rgb& colour, double alpha) {
    if (text.empty()) return 0;
    const double tw = measure_text(text, font);
    return draw_label(text, font, rect_of(r.x + (r.w - tw) * 0.5, r.y, tw, r.h), colour, alpha);
}

namespace {

// Both truncations look for the longest candidate that fits, trying one after another from the
// longest. In scripts whose glyphs never change with their neighbours, a candidate's width never
// shrinks as it keeps more characters, so a bisection finds that same candidate with a
// logarithmic number of layouts. Where shaping joins or composes characters (Arabic's joining
// forms, conjuncts, emoji sequences) a longer candidate can be narrower, and only the one-by-one
// search gives the right answer.
bool widths_grow_evenly(const std::string& text) {
    const char* p = text.c_str();
    const char* end = p + text.size();
    while (p < end) {
        const gunichar c = g_utf8_get_char_validated(p, end - p);
        if (c == static_cast<gunichar>(-1) || c == static_cast<gunichar>(-2)) return false;
        if (c == 0x200D || (c >= 0x1100 && c <= 0x11FF)) return false;  // joiner, conjoining jamo
        switch (g_unichar_get_script(c)) {
            case G_UNICODE_SCRIPT_COMMON:
            case G_UNICODE_SCRIPT_INHERITED:
            case G_UNICODE_SCRIPT_LATIN:
            case G_UNICODE_SCRIPT_GREEK:
            case G_UNICODE_SCRIPT_CYRILLIC:
            case G_UNICODE_SCRIPT_ARMENIAN:
            case G_UNICODE_SCRIPT_GEORGIAN:
            case G_UNICODE_SCRIPT_HEBREW:
            case G_UNICODE_SCRIPT_HAN:
            case G_UNICODE_SCRIPT_HIRAGANA:
            case G_UNICODE_SCRIPT_KATAKANA:
            case G_UNICODE_SCRIPT_BOPOMOFO:
            case G_UNICODE_SCRIPT_HANGUL:
                break;
            default:
                return false;
        }
        p = g_utf8_next_char(p);
    }
    return true;
}

// The largest n in [lo, hi] for which `fits(n)` holds, given that fits(lo) holds and that fits
// only ever turns from true to false as n grows.
template <typename Fits>
size_t bisect_longest(size_t lo, size_t hi, Fits fits) {
    while (lo < hi) {
        const size_t mid = lo + (hi - lo + 1) / 2;
        if (fits(mid)) {
            lo = mid;
        } else {
            hi = mid - 1;
        }
    }
    return lo;
}

// The same answer, or 0 when fits(lo) does not hold, searched from `guess`: steps that double
// away from it until the answer is bracketed, then a bisection, so that a good guess costs two
// layouts.
template <typename Fits>
size_t longest_near(size_t lo, size_t hi, size_t guess, Fits fits) {
    size_t n = std::clamp(guess, lo, hi);
    size_t step = 1;
    if (fits(n)) {
        while (n + step <= hi && fits(n + step)) {
            n += step;
            step *= 2;
        }
        return bisect_longest(n, std::min(hi, n + step - 1), fits);
    }
    while (n > lo) {
        const size_t m = n - lo >= step ? n - step : lo;
        if (fits(m)) return bisect_longest(m, n - 1, fits);
        n = m;
        step *= 2;
    }
    return 0;
}

}  // namespace

std::string Painter::truncate_to_width(const std::string& text, Font font, double max_width) const {
    if (max_width <= 0) return {};
    if (measure_text(text, font) <= max_width) return text;
    const size_t len = char_count(text);
    const auto candidate = [&](size_t n) {
        return text.substr(0, byte_of_char(text, n)) + kEllipsis;
    };
    const auto fits = [&](size_t n) { return measure_text(candidate(n), font) <= max_width; };
    if (len < 2) return kEllipsis;
    if (widths_grow_evenly(text)) {
        return fits(1) ? candidate(bisect_longest(1, len - 1, fits)) : kEllipsis;
    }
    for (size_t n = len - 1; n >= 1; --n) {
        if (fits(n)) return candidate(n);
    }
    return kEllipsis;
}

std::string Painter::truncate_path_middle(const std::string& text, Font font,
                                          double max_width) const {
    if (max_width <= 0) return {};
    const double full = measure_text(text, font);
    if (full <= max_width) return text;
    const size_t len = char_count(text);
    if (len <= 3) return truncate_to_width(text, font, max_width);
    const bool even = widths_grow_evenly(text);
    // How many characters of the text's average width, the ellipsis counted as one, fill the
    // width: exact for a monospace path, near for others.
    const double fill = max_width / (full / static_cast<double>(len)) - 1;
    // The longest candidate(n), n from lo to hi, that fits, or 0 when none does; `guess` is
    // where the search starts when widths grow evenly.
    const auto longest = [&](size_t lo, size_t hi, double guess, const auto& candidate) -> size_t {
        const auto fits = [&](size_t n) { return measure_text(candidate(n), font) <= max_width; };
        if (lo > hi) return 0;
        if (even) {
            return longest_near(lo, hi, guess > 0 ? static_cast<size_t>(guess) : 0, fits);
        }
        for (size_t n = hi; n >= lo; --n) {
            if (fits(n)) return n;
        }
        return 0;
    };

    // The item's own name whole, after as much of the start as fits: the start says where the
    // item lies, the name what it is.
    const size_t sep = su::last_separator(text);
    if (sep != std::string::npos) {
        const std::string name = text.substr(sep);
        const auto with_name = [&](size_t head) {
            return text.substr(0, byte_of_char(text, head)) + kEllipsis + name;
        };
        // Keeping every character before the name as well would be the whole text and more.
        const size_t before = char_count(text.substr(0, sep));
        const double guess = fill - static_cast<double>(len - before);
        if (const size_t head = before >= 2 ? longest(1, before - 1, guess, with_name) : 0)
            return with_name(head);
    }

    // No room for the name: as many characters as fit from both ends, the start getting the odd
    // one.
    const auto both_ends = [&](size_t keep) {
        const size_t tail = keep / 2;
        const size_t head = keep - tail;
        return text.substr(0, byte_of_char(text, head)) + kEllipsis +
               text.substr(byte_of_char(text, len - tail));
    };
    if (const size_t keep = longest(2, len - 1, fill, both_ends)) return both_ends(keep);
    return truncate_to_width(text, font, max_width);
}

std::vector<std::string> Painter::wrap_text(const std::string& text, Font font,
                                            double max_width) const {
    std::vector<std::string> lines;
    if (text.empty()) return lines;
    GObjectPtr<PangoLayout> layout = layout_for(text, font);
    pango_layout_set_width(layout.get(), static_cast<int>(max_width * PANGO_SCALE));
    pango_layout_set_wrap(layout.get(), PANGO_WRAP_WORD_CHAR);
    for (GSList* l = pango_layout_get_lines_readonly(layout.get()); l; l = l->next) {
        const auto* line = static_cast<const PangoLayoutLine*>(l->data);
        lines.push_back(
            text.substr(static_cast<size_t>(line->start_index), static_cast<size_t>(line->length)));
    }
    return lines;
}

// [SECTION] buttons and pills

RectF Painter::draw_button(double x, double y, const std::string& label, bool prominent,
                           bool enabled) {
    const double tw = measure_text(label, Font::Body);
    const RectF r = rect_of(x, y, tw + metrics::kButtonPadding, metrics::kButtonHeight);
    if (prominent) {
        draw_prominent_button(r, metrics::kButtonRadius, label, enabled);
    } else {
        const double alpha = enabled ? 1.0 : 0.45;
        fill_round_rect(r, metrics::kButtonRadius, m_palette.control, alpha);
        stroke_round_rect(r, metrics::kButtonRadius, m_palette.control_edge, 1, alpha);
        draw_label_center(label, Font::Body, r, m_palette.text, alpha);
    }
    return r;
}

void Painter::draw_prominent_button(const RectF& r, double radius, const std::string& label,
                                    bool enabled) {
    fill_round_rect_gradient(r, radius, kAccentFrom, kAccentTo, enabled ? 1.0 : 0.4);
    draw_label_center(label, Font::Body, r, kWhite, enabled ? 1.0 : 0.45);
}

RectF Painter::draw_pill(double x, double y, const std::string& text, Font font, const Rgb& colour,
                         double bg_alpha) {
    const double tw = measure_text(text, font);
    const double h = font_height(font) + metrics::kPillPaddingY;
    const RectF r = rect_of(x, y, tw + metrics::kPillPaddingX, h);
    fill_round_rect(r, h / 2.0, colour, bg_alpha);
    draw_label_center(text, font, r, colour, 1);
    return r;
}

// [SECTION] glyphs

void Painter::draw_glyph(Glyph g, const RectF& r, const Rgb& colour) {
    const int gi = static_cast<int>(g);
    if (gi < 0 || gi > static_cast<int>(Glyph::Clock)) return;
    cairo_new_path(m_cr);
    const RectF m = mirror(r);
    cairo_save(m_cr);
    cairo_set_source_rgb(m_cr, colour.r, colour.g, colour.b);
    cairo_set_line_width(m_cr, std::max(0.085 * m.w, 1.3));
    cairo_set_line_cap(m_cr, CAIRO_LINE_CAP_ROUND);
    cairo_set_line_join(m_cr, CAIRO_LINE_JOIN_ROUND);

    // A point of the unit square, on the target rectangle; radii follow the width only.
    const auto px = [&](double u) { return m.x + u * m.w; };
    const auto py = [&](double v) { return m.y + v * m.h; };
    const auto line = [&](double u0, double v0, double u1, double v1) {
        cairo_move_to(m_cr, px(u0), py(v0));
        cairo_line_to(m_cr, px(u1), py(v1));
        cairo_stroke(m_cr);
    };
    const auto poly = [&](std::initializer_list<std::pair<double, double>> pts, bool closed) {
        bool first = true;
        for (const auto& [u, v] : pts) {
            if (first) {
                cairo_move_to(m_cr, px(u), py(v));
                first = false;
            } else {
                cairo_line_to(m_cr, px(u), py(v));
            }
        }
        if (closed) cairo_close_path(m_cr);
        cairo_stroke(m_cr);
    };
    const auto rect = [&](double u, double v, double w, double h) {
        cairo_rectangle(m_cr, px(u), py(v), w * m.w, h * m.h);
        cairo_stroke(m_cr);
    };
    const auto circle = [&](double u, double v, double radius) {
        cairo_new_sub_path(m_cr);
        cairo_arc(m_cr, px(u), py(v), radius * m.w, 0, 2 * kPi);
        cairo_stroke(m_cr);
    };

    switch (g) {
        case Glyph::Box:
            rect(0.18, 0.30, 0.64, 0.46);
            line(0.18, 0.44, 0.82, 0.44);
            line(0.5, 0.44, 0.5, 0.76);
            break;
        case Glyph::Cube:
            poly({{0.5, 0.2}, {0.82, 0.36}, {0.82, 0.68}, {0.5, 0.84}, {0.18, 0.68}, {0.18, 0.36}},
                 true);
            poly({{0.18, 0.36}, {0.5, 0.52}, {0.82, 0.36}}, false);
            line(0.5, 0.52, 0.5, 0.84);
            break;
        case Glyph::Phone:
            round_rect_path(rect_of(px(0.3), py(0.16), 0.4 * m.w, 0.68 * m.h), 0.09 * m.w);
            cairo_stroke(m_cr);
            line(0.42, 0.74, 0.58, 0.74);
            break;
        case Glyph::Doc:
            poly({{0.26, 0.16}, {0.6, 0.16}, {0.76, 0.34}, {0.76, 0.84}, {0.26, 0.84}}, true);
            poly({{0.6, 0.16}, {0.6, 0.34}, {0.76, 0.34}}, false);
            line(0.36, 0.56, 0.64, 0.56);
            line(0.36, 0.68, 0.64, 0.68);
            break;
        case Glyph::Wrench:
            circle(0.34, 0.34, 0.15);
            line(0.44, 0.44, 0.78, 0.78);
            break;
        case Glyph::Code:
            poly({{0.4, 0.28}, {0.2, 0.5}, {0.4, 0.72}}, false);
            poly({{0.6, 0.28}, {0.8, 0.5}, {0.6, 0.72}}, false);
            break;
        case Glyph::Layers:
            for (double c : {0.2, 0.4, 0.6})
                poly({{0.5, c - 0.1}, {0.82, c}, {0.5, c + 0.1}, {0.18, c}}, true);
            break;
        case Glyph::Puzzle:
            rect(0.22, 0.26, 0.5, 0.5);
            circle(0.74, 0.51, 0.11);
            break;
        case Glyph::Snake:
            cairo_move_to(m_cr, px(0.72), py(0.24));
            cairo_curve_to(m_cr, px(0.28), py(0.2), px(0.28), py(0.48), px(0.5), py(0.5));
            cairo_curve_to(m_cr, px(0.72), py(0.52), px(0.72), py(0.8), px(0.28), py(0.76));
            cairo_stroke(m_cr);
            break;
        case Glyph::Gear:
            circle(0.5, 0.5, 0.2);
            for (int k = 0; k < 6; ++k) {
                const double a = k * kPi / 3;
                line(0.5 + 0.24 * std::cos(a), 0.5 + 0.24 * std::sin(a), 0.5 + 0.34 * std::cos(a),
                     0.5 + 0.34 * std::sin(a));
            }
            break;
        case Glyph::Folder:
            poly(
                {{0.16, 0.76}, {0.16, 0.26}, {0.42, 0.26}, {0.5, 0.36}, {0.84, 0.36}, {0.84, 0.76}},
                true);
            break;
        case Glyph::Pencil:
            poly({{0.22, 0.78}, {0.3, 0.52}, {0.7, 0.14}, {0.86, 0.3}, {0.46, 0.68}}, true);
            break;
        case Glyph::Clock:
            circle(0.5, 0.5, 0.32);
            poly({{0.5, 0.3}, {0.5, 0.52}, {0.68, 0.62}}, false);
            break;
    }
    cairo_restore(m_cr);
}

void Painter::draw_icon_chip(Glyph g, const RectF& r, const Rgb& colour) {
    const Rgb light = mix(colour, kWhite, 0.72);
    fill_round_rect_gradient(r, 0.26 * r.w, colour, light, 1);
    draw_glyph(g, rect_of(r.x + 0.16 * r.w, r.y + 0.16 * r.h, 0.68 * r.w, 0.68 * r.h), kWhite);
}

// [SECTION] targets

void Painter::add_target(const RectF& r, Act act, int32_t index) {
    m_targets.push_back(HitTarget{mirror(r), act, index});
}

void Painter::add_target(const RectF& r, Act act, int32_t index, Element e) {
    add_target(r, act, index);
    e.rect = m_targets.back().rect;
    e.act = act;
    e.index = index;
    e.shown = true;
    m_elements.push_back(std::move(e));
}

void Painter::add_element(const RectF& r, Element e) {
    e.rect = mirror(r);
    m_elements.push_back(std::move(e));
}

void Painter::set_band(size_t from, Scroller scroller, double top, double bottom) {
    for (size_t i = from; i < m_elements.size(); ++i) {
        m_elements[i].scroller = scroller;
        m_elements[i].band_top = static_cast<float>(top);
        m_elements[i].band_bottom = static_cast<float>(bottom);
    }
}

void Painter::limit_reach(size_t from, const RectF& band) {
    const RectF b = mirror(band);
    for (size_t i = from; i < m_targets.size(); ++i) {
        RectF& r = m_targets[i].reach;
        const float x0 = std::max(r.x, b.x), y0 = std::max(r.y, b.y);
        const float x1 = std::min(r.x + r.w, b.x + b.w), y1 = std::min(r.y + r.h, b.y + b.h);
        // A negative extent contains no point, not even an edge.
        r = RectF{x0, y0, x1 >= x0 ? x1 - x0 : -1, y1 >= y0 ? y1 - y0 : -1};
    }
}

void Painter::draw_focus_ring(const RectF& r) {
    constexpr auto gap = static_cast<float>(metrics::kFocusRingGap);
    const RectF ring{r.x - gap, r.y - gap, r.w + 2 * gap, r.h + 2 * gap};
    const double radius = std::min(metrics::kFocusRingMaxRadius, ring.h / 2.0);
    cairo_save(m_cr);
    cairo_new_path(m_cr);
    round_rect_path(ring, radius);
    set_source(m_palette.accent, 1);
    cairo_set_line_width(m_cr, metrics::kFocusRingWidth);
    cairo_stroke(m_cr);
    cairo_restore(m_cr);
}

void Painter::raise_targets(size_t from, size_t to) {
    to = std::min(to, m_targets.size());
    if (from >= to) return;
    std::rotate(m_targets.begin() + static_cast<std::ptrdiff_t>(from),
                m_targets.begin() + static_cast<std::ptrdiff_t>(to), m_targets.end());
}
