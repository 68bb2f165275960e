#pragma once

#include <cairo.h>
#include <pango/pango.h>

#include <string>
#include <vector>

#include "rect.h"
#include "theme.h"
#include "view_state.h"

// One frame's drawing: the cairo context borrowed for the paint, the Pango context, the palette,
// the frame's direction, and what the paint collects (hit targets, heights, layout bands). Pages
// lay out left to right; the painter mirrors rectangles and x positions exactly once, at the
// lowest level, when the language is written right to left. Interface thread, one paint.
class Painter {
  public:
    Painter(cairo_t* cr, PangoContext* pango, double width, double height, bool rtl,
            const Palette& palette)
        : m_cr(cr),
          m_pango(pango),
          m_width(width),
          m_height(height),
          m_rtl(rtl),
          m_palette(palette) {}

    cairo_t* cr() const { return m_cr; }
    PangoContext* pango() const { return m_pango; }
    double width() const { return m_width; }
    double height() const { return m_height; }
    const Palette& palette() const { return m_palette; }

    // The frame reads right to left.
    bool rtl() const { return m_rtl; }
    // `r` with its x reflected across the window when rtl(); `r` itself otherwise.
    RectF mirror(const RectF& r) const {
        return m_rtl ? RectF{static_cast<float>(m_width - r.x - r.w), r.y, r.w, r.h} : r;
    }
    // `x` reflected across the window when rtl().
    double mirror_x(double x) const { return m_rtl ? m_width - x : x; }
    // `s` between a left-to-right isolate and its end when rtl(); unchanged otherwise.
    std::string ltr(const std::string& s) const;

    // Appends a hit target for the unmirrored rectangle `r`, stored mirrored.
    void add_target(const RectF& r, Act act, int32_t index);
    // Discards every target registered so far in this frame (an overlay makes itself modal).
    void clear_targets() { m_targets.clear(); }
    const std::vector<HitTarget>& targets() const { return m_targets; }

    // Fills the whole window with `colour` (#RRGGBB); nothing for an invalid colour.
    void fill_window(const std::string& colour);

    // What the pages report for scrolling and input, copied into the view after the paint.
    double content_height = 0;
    double sidebar_height = 0;
    RectF r_toolbar, r_sidebar, r_content, r_footer;

  private:
    cairo_t* m_cr;
    PangoContext* m_pango;
    double m_width, m_height;
    bool m_rtl;
    const Palette& m_palette;
    std::vector<HitTarget> m_targets;
};
