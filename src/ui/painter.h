#pragma once

#include <cairo.h>
#include <pango/pango.h>

#include <cstdint>
#include <map>
#include <string>
#include <unordered_map>
#include <vector>

#include "catalog.h"
#include "gobject_ptr.h"
#include "rect.h"
#include "theme.h"
#include "view_state.h"

// The eight text styles of the window.
enum class Font : int32_t {
    Body = 0,         // interface family, 13 px
    BodyBold = 1,     // interface family, 13 px, bold
    Caption = 2,      // interface family, 11 px
    CaptionBold = 3,  // interface family, 11 px, bold
    Title = 4,        // interface family, 19 px, bold
    Hero = 5,         // interface family, 34 px, bold
    Mono = 6,         // monospace, 11.5 px
    MonoBold = 7,     // monospace, 13 px, bold
};

// What one paint can hand on to the next because it cannot differ between them: the laid-out
// text of each label (its shaping depends only on the text, the style, the interface language
// and the direction) and the colours of each gradient fill (they depend only on the colours, the
// opacity, the size and where in a pixel the rectangle starts). Drawing from it gives the very
// pixels that drawing afresh gives. Owned by whoever paints frame after frame (the App);
// interface thread only.
class PaintCache {
  public:
    PaintCache() = default;
    PaintCache(const PaintCache&) = delete;
    PaintCache& operator=(const PaintCache&) = delete;

    // Forgets everything, for instance when the Pango context the layouts came from is replaced.
    void clear();

  private:
    friend class Painter;
    struct GradientKey {
        Rgb from, to;
        double alpha, w, h, radius, fx, fy;
        bool operator<(const GradientKey& o) const;
    };
    std::string m_language;  // what the layouts were shaped for
    bool m_rtl = false;
    std::unordered_map<std::string, GObjectPtr<PangoLayout>> m_layouts[8];
    size_t m_layout_count = 0;
    std::map<GradientKey, CairoSurfacePtr> m_gradients;
};

// One frame's drawing: the cairo context borrowed for the paint, the Pango context every layout is
// made from, the palette, the frame's direction, and what the paint collects (hit targets and
// elements; what the pages lay out they return instead). Pages lay out left to right; every
// primitive that takes a rectangle or an x position mirrors it exactly once, at this level, when
// the language is written right to left, and only the positions move: shapes and glyphs are never
// flipped. Colours are values, checked once where they are named, so every primitive draws what it
// is given. Interface thread, one paint; the cairo context is only borrowed and never kept.
class Painter {
  public:
    // Sets the Pango context's base direction and language to the interface language's, so that
    // every line reads and shapes as that language does.
    // `cache` (may be null) hands laid-out text and gradient colours from frame to frame.
    Painter(cairo_t* cr, PangoContext* pango, double width, double height, bool rtl,
            const Palette& palette, PaintCache* cache = nullptr);

    cairo_t* cr() const { return m_cr; }
    double width() const { return m_width; }
    double height() const { return m_height; }
    const Palette& palette() const { return m_palette; }

    // The frame reads right to left.
    bool rtl() const { return m_rtl; }
    // `r` with its x replaced by width - x - w when rtl(); `r` itself otherwise.
    RectF mirror(const RectF& r) const {
        return m_rtl ? RectF{static_cast<float>(m_width - r.x - r.w), r.y, r.w, r.h} : r;
    }
    // width - x when rtl(); x otherwise.
    double mirror_x(double x) const { return m_rtl ? m_width - x : x; }
    // `s` between U+2066 and U+2069 when rtl(), so that a size, count or path reads left to right
    // inside right-to-left text; `s` unchanged otherwise (exactly six bytes more or none).
    std::string ltr(const std::string& s) const;

    // Shapes. `r` is unmirrored except for round_rect_path, which adds a closed rounded path for
    // an already mirrored rectangle (a plain one when the corner radius, at most half the smaller
    // side, is 0.5 or less) and paints nothing.
    void round_rect_path(const RectF& r, double radius);
    void fill_rect(const RectF& r, const Rgb& colour, double alpha);
    void fill_round_rect(const RectF& r, double radius, const Rgb& colour, double alpha);
    // A diagonal gradient from `from` at the top-left corner to `to` at the bottom-right.
    void fill_round_rect_gradient(const RectF& r, double radius, const Rgb& from, const Rgb& to,
                                  double alpha);
    // Lines of 1.5 pixels or less are inset by half a pixel, so they land on whole pixels.
    void stroke_round_rect(const RectF& r, double radius, const Rgb& colour, double width,
                           double alpha);
    // A one-pixel line in the palette's divider colour at floor(y) + 0.5 from x0 to x1.
    void draw_hairline(double y, double x0, double x1);
    // A pill-shaped progress bar: the track in the text colour at 0.09, the filled part (the
    // fraction clamped to 0..1, never narrower than 5 pixels when above 0) in `colour`.
    void draw_bar(const RectF& r, double fraction, const Rgb& colour);

    // Text. Labels draw one line at the start edge of `r` (the end edge for _right, the middle for
    // _center), vertically centred, never clipped or truncated; they return the text's width, or
    // 0 when nothing was drawn (an empty text).
    double draw_label(const std::string& text, Font font, const RectF& r, const Rgb& colour,
                      double alpha);
    double draw_label_right(const std::string& text, Font font, const RectF& r, const Rgb& colour,
                            double alpha);
    double draw_label_center(const std::string& text, Font font, const RectF& r, const Rgb& colour,
                             double alpha);
    // A new layout of `text` in `font`: family, absolute size and weight, nothing else set.
    GObjectPtr<PangoLayout> layout_for(const std::string& text, Font font) const;
    // The logical width of `text` in whole pixels.
    double measure_text(const std::string& text, Font font) const;
    // The logical height of "Ag" in `font`, in pixels.
    double font_height(Font font) const;
    // `text` when it fits `max_width`, else its longest prefix (whole characters) followed by "…"
    // that fits, else "…" alone; empty for a width of 0 or less.
    std::string truncate_to_width(const std::string& text, Font font, double max_width) const;
    // `text` when it fits, else a path shortened in its middle: as much of its start as fits,
    // "…", then its last component whole with the "/" before it; when even that is too wide,
    // as many characters from both ends as fit (the start getting the odd one); else
    // truncate_to_width. Texts of three characters or fewer go to truncate_to_width at once.
    std::string truncate_path_middle(const std::string& text, Font font, double max_width) const;
    // The lines of `text` wrapped at word boundaries to `max_width` (characters for words longer
    // than a line); explicit line feeds start new lines. Empty for an empty text.
    std::vector<std::string> wrap_text(const std::string& text, Font font, double max_width) const;

    // A button of the label's Body width + 26 by 30 at (x, y), radius 8: prominent ones in the
    // accent gradient with a white label, others in the control colours; drawn faded when not
    // enabled. Returns its unmirrored rectangle, ready for add_target.
    RectF draw_button(double x, double y, const std::string& label, bool prominent, bool enabled);
    // The prominent button filling `r` (unmirrored) with corners of `radius`: the accent gradient
    // with the label centred in white, faded when not enabled. Every prominent button is this.
    void draw_prominent_button(const RectF& r, double radius, const std::string& label,
                               bool enabled = true);
    // A pill-shaped tag: the text's width + 14 by font_height + 5, the background in `colour` at
    // `bg_alpha`, the text centred in `colour`. Returns its unmirrored rectangle.
    RectF draw_pill(double x, double y, const std::string& text, Font font, const Rgb& colour,
                    double bg_alpha);

    // Strokes `g` into `r`, placed at the mirrored rectangle but never flipped. Nothing for a
    // value outside the enumeration.
    void draw_glyph(Glyph g, const RectF& r, const Rgb& colour);
    // The coloured chip: a rounded square in the gradient from `colour` to 72 % of it over white,
    // with `g` in white inside it.
    void draw_icon_chip(Glyph g, const RectF& r, const Rgb& colour);

    // Appends a hit target for the unmirrored rectangle `r`, stored mirrored.
    void add_target(const RectF& r, Act act, int32_t index);
    // The same target, and beside it the element `e` that stands for it to the keyboard and a
    // screen reader, given the target's rectangle, action and index.
    void add_target(const RectF& r, Act act, int32_t index, Element e);
    // An element with no target: one that is only read (act None), or one laid out outside its
    // band (shown false) that the focus may still move to. `r` unmirrored, stored mirrored.
    void add_element(const RectF& r, Element e);
    // Discards every target and element registered so far in this frame (an overlay makes
    // itself modal).
    void clear_targets() {
        m_targets.clear();
        m_elements.clear();
    }
    // Moves the targets registered since the first `from` to the end of the list, keeping their
    // order, so that they win over everything registered after them.
    void raise_targets(size_t from, size_t to);
    // Limits the targets registered since the first `from` to the part of `band` (unmirrored)
    // they also reach already, so that a click outside the band where they show never takes them.
    void limit_reach(size_t from, const RectF& band);
    const std::vector<HitTarget>& targets() const { return m_targets; }
    // The elements in the order they were registered.
    const std::vector<Element>& elements() const { return m_elements; }
    // Gives the elements registered since the first `from` the scroll that brings them into view
    // and the band (top to bottom, in window pixels) they must then lie in.
    void set_band(size_t from, Scroller scroller, double top, double bottom);

    // The keyboard's focus ring: two pixels of the palette's accent colour just outside the
    // element's rectangle `r` (as stored, already mirrored).
    void draw_focus_ring(const RectF& r);

    // Fills the whole window with `colour`, opaque.
    void fill_window(const Rgb& colour);

    // One label as it reached the surface: for tests, which check what a user reads where.
    struct DrawnText {
        std::string text;
        Font font;
        RectF rect;  // where the text landed, in window coordinates (mirrored, aligned)
        Rgb colour;
        double alpha;
    };
    // When set, every label drawn appends itself here. Tests only; the program never sets it.
    std::vector<DrawnText>* text_log = nullptr;

  private:
    void set_source(const Rgb& c, double alpha);
    // The layout of `text` in `font`: from the cache when there is one, else the frame's one
    // layout of that style with its text set.
    PangoLayout* layout_of(const std::string& text, Font font) const;
    // The pixel size of `text` in `font`, through the style's layout.
    void pixel_size(const std::string& text, Font font, int& w, int& h) const;

    cairo_t* m_cr;
    PangoContext* m_pango;
    double m_width, m_height;
    bool m_rtl;
    const Palette& m_palette;
    std::vector<HitTarget> m_targets;
    std::vector<Element> m_elements;
    PaintCache* m_cache;
    mutable GObjectPtr<PangoLayout> m_layouts[8];
};
