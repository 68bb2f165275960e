#pragma once

// Rendering frames offscreen for the page tests: an image surface, a Pango context from the
// cairo font map with fixed font options, and one call that paints a frame from a view and a
// snapshot of a session, as the window does, and keeps what it drew (pixels, targets, labels).

#include <cairo.h>
#include <gtest/gtest.h>
#include <pango/pangocairo.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <type_traits>
#include <vector>

#include "frame.h"
#include "gobject_ptr.h"
#include "page_category.h"
#include "page_frame.h"
#include "painter.h"
#include "scan_session.h"
#include "theme.h"
#include "view_state.h"

namespace render_support {

// A category `id` of group `g`, titled `title` (its id when null), with one item of known size
// per entry of `sizes`, in that order: item k lies at "/nowhere/<id>/<k>" and is named
// "item<k>". With `did_scan` false the category is still waiting.
inline CatState category(const char* id, GroupKind g, const char* title,
                         const std::vector<int64_t>& sizes, bool did_scan = true) {
    CategoryDef def;
    def.id = id;
    def.group = g;
    def.title = title ? title : id;
    def.path = std::string("/nowhere/") + id;
    CatState c(def);
    c.did_scan = did_scan;
    std::vector<Item> items;
    for (int64_t s : sizes) {
        Item it;
        it.path = def.path + "/" + std::to_string(items.size());
        it.name = "item" + std::to_string(items.size());
        it.size = s;
        it.size_known = true;
        items.push_back(it);
    }
    c.set_items(std::move(items));
    return c;
}

// The node_modules page of two projects, as of `now`: item 0 (300 bytes) in /home/u/old, idle
// for 400 days, item 1 (200 bytes) in /home/u/new, active two days ago.
inline CatState stale_and_fresh_projects(int64_t now) {
    CatState node = category("nodeModules", GroupKind::Projects, "node_modules", {300, 200});
    node.def.listing = ListingKind::Recursive;
    std::vector<Item> items = node.items();
    items[0].project = "/home/u/old";
    items[0].project_active = now - 400 * 86400;
    items[1].project = "/home/u/new";
    items[1].project_active = now - 2 * 86400;
    node.set_items(std::move(items));
    return node;
}

// A Pango context like the window's, independent of any display or desktop font settings.
inline PangoContext* offscreen_pango() {
    PangoContext* ctx = pango_font_map_create_context(pango_cairo_font_map_get_default());
    cairo_font_options_t* options = cairo_font_options_create();
    cairo_font_options_set_antialias(options, CAIRO_ANTIALIAS_GRAY);
    cairo_font_options_set_hint_style(options, CAIRO_HINT_STYLE_NONE);
    pango_cairo_context_set_font_options(ctx, options);
    cairo_font_options_destroy(options);
    return ctx;
}

// One painted frame: its pixels, its targets, its labels and what the pages reported.
class Rendered {
  public:
    // Paints `draw` (by default the whole frame) at `w` x `h` with `palette` from one snapshot of
    // `session` for the view's selection (its lock is taken once, so the caller must not hold
    // it); `rtl` mirrors it. With `cache` the frame is drawn from what earlier frames kept, as
    // the window draws.
    template <typename Draw>
    Rendered(const ViewState& view, const ScanSession& session, Draw draw, int w = 1100,
             int h = 720, bool rtl = false, const Palette& palette = Palette::light(),
             PaintCache* cache = nullptr)
        : Rendered(
              view,
              session.snapshot(view.m_selection, pages::category_item_window(view.m_scroll, h)),
              draw, w, h, rtl, palette, cache) {}
    // The same from a snapshot already taken.
    template <typename Draw>
    Rendered(const ViewState& view, const Snapshot& snap, Draw draw, int w = 1100, int h = 720,
             bool rtl = false, const Palette& palette = Palette::light(),
             PaintCache* cache = nullptr)
        : m_surface(cairo_image_surface_create(CAIRO_FORMAT_ARGB32, w, h)),
          m_pango(offscreen_pango()),
          m_palette(palette) {
        CairoPtr cr(cairo_create(m_surface.get()));
        Painter p(cr.get(), m_pango.get(), w, h, rtl, m_palette, cache);
        p.text_log = &texts;
        Frame f{p, view, snap};
        // A page returns what it laid out; a test's own drawing may return nothing.
        Laid laid;
        if constexpr (std::is_same_v<decltype(draw(f)), Laid>) {
            laid = draw(f);
        } else {
            draw(f);
        }
        laid.bands = f.bands;
        targets = p.targets();
        elements = p.elements();
        content_height = laid.content_height;
        sidebar_height = laid.sidebar_height;
        toolbar = laid.bands.toolbar;
        sidebar = laid.bands.sidebar;
        content = laid.bands.content;
        footer = laid.bands.footer;
        cairo_surface_flush(m_surface.get());
        if (const char* dir = std::getenv("DUSTWREN_FRAME_DUMP"); dir && *dir)
            dump_variants(dir, view, snap, draw, w, h, rtl, palette);
    }
    Rendered(const ViewState& view, const ScanSession& session, int w = 1100, int h = 720,
             bool rtl = false, const Palette& palette = Palette::light())
        : Rendered(
              view, session, [](Frame& f) { return pages::draw_all(f); }, w, h, rtl, palette) {}

    // The pixel at (x, y) as 0xRRGGBB (the surface is opaque where the window was filled).
    uint32_t at(int x, int y) const {
        const unsigned char* data = cairo_image_surface_get_data(m_surface.get());
        const int stride = cairo_image_surface_get_stride(m_surface.get());
        return *reinterpret_cast<const uint32_t*>(data + y * stride + x * 4) & 0xFFFFFF;
    }

    // The targets with this action (and index, unless -1), in registration order.
    std::vector<HitTarget> find(Act act, int32_t index = -1) const {
        std::vector<HitTarget> out;
        for (const HitTarget& t : targets) {
            if (t.act == act && (index < 0 || t.index == index)) out.push_back(t);
        }
        return out;
    }
    // The first label whose text equals `text`, or null.
    const Painter::DrawnText* text(const std::string& text) const {
        for (const Painter::DrawnText& d : texts) {
            if (d.text == text) return &d;
        }
        return nullptr;
    }

    // The frame's pixels as bytes, row after row.
    std::string bytes() const {
        const unsigned char* data = cairo_image_surface_get_data(m_surface.get());
        return std::string(reinterpret_cast<const char*>(data),
                           static_cast<size_t>(cairo_image_surface_get_stride(m_surface.get())) *
                               cairo_image_surface_get_height(m_surface.get()));
    }

    // Writes the frame as a PNG, for a person looking at a failure.
    void save(const std::string& path) const {
        cairo_surface_write_to_png(m_surface.get(), path.c_str());
    }

    std::vector<HitTarget> targets;
    std::vector<Painter::DrawnText> texts;
    std::vector<Element> elements;  // as the painter registered them, before reading order
    double content_height = 0;
    double sidebar_height = 0;
    RectF toolbar, sidebar, content, footer;

  private:
    // With DUSTWREN_FRAME_DUMP set to a folder, every frame a test renders is written there as a
    // PNG in both directions and both palettes, named by the test and the frame's number within
    // it, so that two builds can be compared image by image (a change meant to keep every pixel
    // compares equal with cmp).
    template <typename Draw>
    void dump_variants(const std::string& dir, const ViewState& view, const Snapshot& snap,
                       Draw& draw, int w, int h, bool rtl, const Palette& palette) {
        static std::string last_test;
        static int frame = 0;
        const testing::TestInfo* info = testing::UnitTest::GetInstance()->current_test_info();
        const std::string test =
            info ? std::string(info->test_suite_name()) + "." + info->name() : "none";
        if (test != last_test) {
            last_test = test;
            frame = 0;
        }
        const std::string stem = dir + "/" + test + "." + std::to_string(frame++);
        save(stem + ".png");
        const bool dark = palette.dark;
        for (int variant = 1; variant < 4; ++variant) {
            const bool v_rtl = (variant & 1) ? !rtl : rtl;
            const bool v_dark = (variant & 2) ? !dark : dark;
            const Palette v_palette = Palette::for_theme(v_dark);
            CairoSurfacePtr surface(cairo_image_surface_create(CAIRO_FORMAT_ARGB32, w, h));
            CairoPtr cr(cairo_create(surface.get()));
            // A context of its own: the frame's context may back layouts a cache keeps.
            GObjectPtr<PangoContext> pango(offscreen_pango());
            Painter p(cr.get(), pango.get(), w, h, v_rtl, v_palette, nullptr);
            Frame f{p, view, snap};
            draw(f);
            cairo_surface_flush(surface.get());
            cairo_surface_write_to_png(surface.get(), (stem + (v_rtl ? ".rtl" : ".ltr") +
                                                       (v_dark ? ".dark" : ".light") + ".png")
                                                          .c_str());
        }
    }

    CairoSurfacePtr m_surface;
    GObjectPtr<PangoContext> m_pango;
    Palette m_palette;
};

// 0xRRGGBB of a "#RRGGBB" text.
inline uint32_t rgb_of(const std::string& hex) {
    return static_cast<uint32_t>(std::stoul(hex.substr(1), nullptr, 16));
}

// 0xRRGGBB of a colour.
inline uint32_t rgb_of(const Rgb& c) {
    return rgb_of(rgb_to_hex(c));
}

// A colour channel-wise within `tol` of another (antialiasing and blending round differently).
inline bool near(uint32_t a, uint32_t b, int tol = 2) {
    for (int shift : {0, 8, 16}) {
        const int ca = static_cast<int>((a >> shift) & 0xFF);
        const int cb = static_cast<int>((b >> shift) & 0xFF);
        if (ca - cb > tol || cb - ca > tol) return false;
    }
    return true;
}

// The contrast of two colours 0xRRGGBB, from the WCAG relative luminance, computed here from the
// definition rather than by the code under test.
inline double contrast(uint32_t a, uint32_t b) {
    const auto luminance = [](uint32_t c) {
        const auto lin = [](uint32_t v) {
            const double s = v / 255.0;
            return s <= 0.04045 ? s / 12.92 : std::pow((s + 0.055) / 1.055, 2.4);
        };
        return 0.2126 * lin((c >> 16) & 0xFF) + 0.7152 * lin((c >> 8) & 0xFF) +
               0.0722 * lin(c & 0xFF);
    };
    const double la = luminance(a), lb = luminance(b);
    return (std::max(la, lb) + 0.05) / (std::min(la, lb) + 0.05);
}

}  // namespace render_support
