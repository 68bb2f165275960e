#pragma once

#include <gtk/gtk.h>

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "desktop.h"
#include "gobject_ptr.h"
#include "model.h"
#include "painter.h"
#include "port.h"
#include "scan_session.h"
#include "theme.h"
#include "view_state.h"
#include "window_manager.h"

// The application: the toolkit glue around one scan session and one view. It owns the window and
// its drawing area, the Pango context and the palette, connects the toolkit's signals to the
// input and the paint, and runs the 120 ms poll that ends workers and repaints for them. One
// instance per process, on main's stack; interface thread only.
//
// Tests construct an App without a display: the session and the view need no window, and
// paint(cr, w, h) renders a frame into any cairo context once a Pango context is given with
// use_pango_context (for instance one from pango_cairo_font_map_get_default()).
class App final : public Port {
  public:
    App() = default;
    // Stops the background work (a deletion is finished first), then releases the rest.
    ~App() = default;
    App(const App&) = delete;
    App& operator=(const App&) = delete;

    // Start-up and the main loop; returns 0 when the window has been closed, 1 when no display
    // can be opened (after one line on standard error).
    int run(int argc, char** argv);
    // Makes and shows the window from the saved geometry.
    void build_window();
    // Marks a repaint due and queues a paint when the drawing area exists.
    void request_redraw() override;
    // Stores the window's size, position and maximized state.
    void save_geometry();
    // Whether a window at (x, y, w, h) would show at least 120 x 60 pixels on some monitor's
    // work area; false without a display.
    bool position_on_a_monitor(int x, int y, int w, int h) const;

    // Chooses the light or dark palette from the theme setting (and, for "auto", the desktop),
    // tells the toolkit, and repaints.
    void apply_theme() override;

    // Every 120 ms: ends a finished worker, opens the failed-deletion dialog, repaints when due.
    void on_poll();

    // Paints one frame of `width` x `height` on `cr` and keeps what it laid out and registered
    // for the input, the focus and the accessible children. The draw handler calls it, and so do
    // offscreen tests with their surface.
    void paint(cairo_t* cr, double width, double height);
    // Lays the frame out again, offscreen, when the view or the model changed since the last
    // paint, so that a key acts on what the window is about to show rather than on the frame
    // before; nothing without a Pango context or a size.
    void layout_now() override;

    // Quits as closing the window does: the geometry is saved; during a deletion the window
    // hides and the main loop ends with the worker, otherwise a scan is cancelled and the loop
    // ends now.
    void quit() override;
    // quit() was called (or the window closed).
    bool quitting() const { return m_quitting; }

    // Says `text` once through a screen reader, when one listens.
    void announce(const std::string& text);
    // The last text announced and how many there were, for tests.
    const std::string& last_announcement() const { return m_last_announcement; }
    size_t announced_count() const { return m_announced; }

    // Starts deleting the ticked items, or queues the deletion behind a running scan
    // (ScanSession::request_clean), noting the status line it replaces so that the end of the
    // deletion can tell whether space was freed.
    void start_deletion() override;

    // Starts looking up the system's file manager; `found` is called with its name when it
    // answers, unless a newer lookup replaced this one or the App has gone. Never blocks.
    void detect_file_manager(std::function<void(std::string)> found) override;
    // The text of the clipboard selection, waiting for its owner; empty without one or without
    // a display.
    std::string clipboard_text() const override;
    // Puts `text` on the clipboard selection, as Copy does; nothing without a display.
    void copy_to_clipboard(const std::string& text) const override;

    // The Pango context every layout is made from; the App owns it from now on.
    void use_pango_context(PangoContext* pango) {
        m_paint_cache.clear();
        m_pango.reset(pango);
    }

    ScanSession& session() override { return m_session; }
    const ScanSession& session() const { return m_session; }
    ViewState& view() override { return m_view; }
    const ViewState& view() const { return m_view; }
    const Palette& palette() const { return m_palette; }
    bool dark() const { return m_dark; }
    // The window, or null before build_window.
    GtkWidget* window() const override { return m_window; }

  private:
    static gboolean on_draw_cb(GtkWidget* w, cairo_t* cr, gpointer self);
    static gboolean on_button_press_cb(GtkWidget* w, GdkEventButton* e, gpointer self);
    static gboolean on_motion_cb(GtkWidget* w, GdkEventMotion* e, gpointer self);
    static gboolean on_leave_cb(GtkWidget* w, GdkEventCrossing* e, gpointer self);
    static gboolean on_scroll_cb(GtkWidget* w, GdkEventScroll* e, gpointer self);
    static gboolean on_key_cb(GtkWidget* w, GdkEventKey* e, gpointer self);
    static gboolean on_configure_cb(GtkWidget* w, GdkEventConfigure* e, gpointer self);
    static gboolean on_window_state_cb(GtkWidget* w, GdkEventWindowState* e, gpointer self);
    // The window's size and position now, as they are saved; all zero before build_window.
    WindowRect window_rect() const;
    static gboolean on_delete_cb(GtkWidget* w, GdkEvent* e, gpointer self);
    static gboolean on_poll_cb(gpointer self);
    // One announcement when a scan has ended uncancelled, or a deletion freed space.
    void announce_end(bool scan, bool deletion, bool failures);

    // Declared first so that it is destroyed last: the session's destructor waits for the
    // worker before anything it could read goes away.
    ScanSession m_session;
    ViewState m_view;
    GtkWidget* m_window = nullptr;  // the toolkit's once shown
    GtkWidget* m_canvas = nullptr;  // the window's only child; all painting and pointer input
    GObjectPtr<PangoContext> m_pango;
    PaintCache m_paint_cache;  // laid-out text and gradient shapes kept between paints
    bool m_maximized = false;  // kept current by the configure and state handlers, saved with it
    NormalGeometry m_normal;   // the size to save while maximized, from the configure handler
    // The window was closed while a deletion ran: it is hidden, and the main loop ends once the
    // worker does.
    bool m_quit_when_idle = false;
    bool m_quitting = false;
    bool m_layout_stale = true;  // the view or the model changed since the last paint
    double m_paint_w = 0, m_paint_h = 0;
    std::string m_status_before_deletion;
    std::string m_last_announcement;
    size_t m_announced = 0;
    // The settings card's file-manager lookup; a lookup still out when the App goes is revoked.
    shell_ops::FileManagerLookup m_fm_lookup;
    Palette m_palette = Palette::light();
    bool m_dark = false;
};
