// The drawing layer every page uses.

#include "painter.h"

std::string Painter::ltr(const std::string& s) const {
    if (!m_rtl) return s;
    // The isolate stops surrounding right-to-left text from reordering s.
    return "\u2066" + s + "\u2069";
}

void Painter::add_target(const RectF& r, Act act, int32_t index) {
    // In a right-to-left window 1000 wide, x 20 with w 100 is stored at x 880.
    m_targets.push_back(HitTarget{mirror(r), act, index});
}

void Painter::fill_window(const std::string& colour) {
    Rgb c;
    if (!hex_to_rgb(colour, c)) return;
    cairo_set_source_rgb(m_cr, c.r, c.g, c.b);
    cairo_paint(m_cr);
}
