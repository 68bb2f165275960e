// Painting of the window. The frame is laid out afresh at every paint from the model.

#include <mutex>

#include "app.h"
#include "i18n.h"

void App::paint(cairo_t* cr, double width, double height) {
    m_cr = cr;
    m_width = width;
    m_height = height;
    m_rtl = I18n::instance().is_rtl();
    draw_all(cr);
    m_cr = nullptr;
}

void App::draw_all(cairo_t* cr) {
    m_targets.clear();
    Rgb bg;
    if (hex_to_rgb(m_palette.window, bg)) {
        cairo_set_source_rgb(cr, bg.r, bg.g, bg.b);
        cairo_paint(cr);
    }
}

std::string App::ltr(const std::string& s) const {
    if (!rtl()) return s;
    return "\u2066" + s + "\u2069";
}
