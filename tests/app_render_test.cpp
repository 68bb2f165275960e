// Frames rendered offscreen: an App without a window paints into a cairo image surface with a
// Pango context from the cairo font map, the way every later page test does.

#include <gtest/gtest.h>
#include <pango/pangocairo.h>

#include "app.h"
#include "render_support.h"
#include "settings.h"

namespace {

struct Frame {
    cairo_surface_t* surface;
    explicit Frame(App& app, int w = 1100, int h = 720)
        : surface(cairo_image_surface_create(CAIRO_FORMAT_ARGB32, w, h)) {
        cairo_t* cr = cairo_create(surface);
        app.paint(cr, w, h);
        cairo_destroy(cr);
        cairo_surface_flush(surface);
    }
    ~Frame() { cairo_surface_destroy(surface); }
    // The pixel as 0xRRGGBB.
    uint32_t at(int x, int y) const {
        const unsigned char* data = cairo_image_surface_get_data(surface);
        const int stride = cairo_image_surface_get_stride(surface);
        return *reinterpret_cast<const uint32_t*>(data + y * stride + x * 4) & 0xFFFFFF;
    }
};

TEST(app_render_test, a_frame_fills_the_window_with_the_palette_colour) {
    App app;
    app.use_pango_context(render_support::offscreen_pango());
    {
        Frame f(app);
        // A corner of the content band, where no page draws.
        EXPECT_EQ(f.at(272, 50), 0xF2F1F4u);
        EXPECT_EQ(app.view().m_width, 1100);
        EXPECT_EQ(app.view().m_height, 720);
    }
    SettingsStore::instance().mutable_get().theme = "dark";
    app.apply_theme();  // no display: only the palette changes
    Frame dark(app, 1280, 800);
    EXPECT_EQ(dark.at(272, 50), 0x1C1C1Eu);
    SettingsStore::instance().mutable_get().theme = "light";
}

TEST(app_render_test, a_paint_replaces_the_last_paints_targets) {
    App app;
    app.use_pango_context(render_support::offscreen_pango());
    app.view().m_targets.push_back({RectF{0, 0, 10, 10}, Act::Rescan, 0});
    Frame f(app);
    EXPECT_FALSE(app.view().m_targets.empty());
    EXPECT_EQ(app.view().hit_test(5, 5).act, Act::None);  // the stale target is gone
}

TEST(app_render_test, hit_testing_takes_the_last_target_and_counts_edges_as_inside) {
    ViewState v;
    v.m_targets = {{RectF{0, 0, 100, 100}, Act::CloseOverlay, 0},
                   {RectF{10, 10, 20, 20}, Act::DialogButton, 3}};
    EXPECT_EQ(v.hit_test(30, 30).act, Act::DialogButton);  // on the far edge
    EXPECT_EQ(v.hit_test(30, 30).index, 3);
    EXPECT_EQ(v.hit_test(31, 30).act, Act::CloseOverlay);
    const HitTarget none = v.hit_test(101, 0);
    EXPECT_EQ(none.act, Act::None);
    EXPECT_EQ(none.index, 0);
}

}  // namespace
