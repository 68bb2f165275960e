// The toolkit glue: start-up, the window and its signal handlers, the poll, the theme and the
// paint. What a click or a key does is the input's; what a frame shows is the pages'.
//
// Sections: start-up and window · signal handlers · poll, dialogs and theme · paint.

#include "app.h"

#include <algorithm>
#include <clocale>
#include <cstdio>

#include "accessible.h"
#include "actions.h"
#include "desktop.h"
#include "desktop_theme.h"
#include "focus.h"
#include "format.h"
#include "i18n.h"
#include "input.h"
#include "page_category.h"
#include "page_frame.h"
#include "painter.h"
#include "settings.h"
#include "window_manager.h"

namespace {

constexpr guint kPollMs = 120;

}  // namespace

// [SECTION] start-up and window

int App::run(int argc, char** argv) {
    // Without a display the toolkit would print its own warning and end the process; a user who
    // started the program from a headless shell gets one plain line instead.
    if (!gtk_init_check(&argc, &argv)) {
        std::fputs(
            "dustwren: no graphical session: could not open a display (DISPLAY or "
            "WAYLAND_DISPLAY)\n",
            stderr);
        return 1;
    }
    std::setlocale(LC_NUMERIC, "C");
    SettingsStore::instance().load();
    const Settings& s = SettingsStore::instance().get();
    I18n::instance().set_language(s.language);
    if (!s.projects_root.empty()) catalog::set_projects_root(s.projects_root);
    m_session.set_scan_options(usage::ScanOptions{.stale_days = s.stale_days});
    build_window();
    apply_theme();
    desktop_theme::watch([this] { apply_theme(); });
    m_session.load_categories();
    m_session.start_scan();
    g_timeout_add(kPollMs, &App::on_poll_cb, this);
    gtk_main();
    return 0;
}

void App::build_window() {
    m_window = gtk_window_new(GTK_WINDOW_TOPLEVEL);
    GtkWindow* win = GTK_WINDOW(m_window);
    gtk_window_set_title(win, "Dustwren");
    gtk_window_set_icon_name(win, "dustwren");

    const WindowGeometry g = WindowManager::instance().load();
    // A window that opens maximized goes back to the saved size when restored, so that is also
    // what it is saved with until the user gives it another.
    normal_geometry::observe(
        m_normal,
        g.valid ? WindowRect{g.has_position ? g.x : 0, g.has_position ? g.y : 0, g.width, g.height}
                : WindowRect{0, 0, kMinWindowWidth, kMinWindowHeight},
        false);
    GdkGeometry hints{};
    hints.min_width = kMinWindowWidth;
    hints.min_height = kMinWindowHeight;
    if (g.valid) {
        gtk_window_set_default_size(win, g.width, g.height);
        gtk_window_set_geometry_hints(win, nullptr, &hints, GDK_HINT_MIN_SIZE);
        if (g.maximized) {
            gtk_window_maximize(win);
        } else if (g.has_position && position_on_a_monitor(g.x, g.y, g.width, g.height)) {
            gtk_window_move(win, g.x, g.y);
        } else {
            gtk_window_set_position(win, GTK_WIN_POS_CENTER);
        }
    } else {
        gtk_window_set_default_size(win, kMinWindowWidth, kMinWindowHeight);
        gtk_window_set_geometry_hints(win, nullptr, &hints, GDK_HINT_MIN_SIZE);
        gtk_window_set_position(win, GTK_WIN_POS_CENTER);
    }

    // A screen reader's action runs the very code a click runs.
    m_canvas = accessible::canvas_new([this](Act act, int32_t index, bool secondary) {
        actions::perform(*this, act, index, secondary);
    });
    gtk_widget_set_can_focus(m_canvas, TRUE);
    gtk_widget_add_events(m_canvas, GDK_POINTER_MOTION_MASK | GDK_BUTTON_PRESS_MASK |
                                        GDK_BUTTON_RELEASE_MASK | GDK_KEY_PRESS_MASK |
                                        GDK_LEAVE_NOTIFY_MASK | GDK_SCROLL_MASK |
                                        GDK_SMOOTH_SCROLL_MASK);
    gtk_container_add(GTK_CONTAINER(m_window), m_canvas);

    g_signal_connect(m_canvas, "draw", G_CALLBACK(&App::on_draw_cb), this);
    g_signal_connect(m_canvas, "button-press-event", G_CALLBACK(&App::on_button_press_cb), this);
    g_signal_connect(m_canvas, "motion-notify-event", G_CALLBACK(&App::on_motion_cb), this);
    g_signal_connect(m_canvas, "leave-notify-event", G_CALLBACK(&App::on_leave_cb), this);
    g_signal_connect(m_canvas, "scroll-event", G_CALLBACK(&App::on_scroll_cb), this);
    g_signal_connect(m_window, "key-press-event", G_CALLBACK(&App::on_key_cb), this);
    g_signal_connect(m_window, "configure-event", G_CALLBACK(&App::on_configure_cb), this);
    g_signal_connect(m_window, "window-state-event", G_CALLBACK(&App::on_window_state_cb), this);
    g_signal_connect(m_window, "delete-event", G_CALLBACK(&App::on_delete_cb), this);

    use_pango_context(gtk_widget_create_pango_context(m_canvas));
    gtk_widget_show_all(m_window);
    gtk_widget_grab_focus(m_canvas);
}

void App::request_redraw() {
    m_layout_stale = true;
    m_session.mark_dirty();
    if (m_canvas) gtk_widget_queue_draw(m_canvas);
}

WindowRect App::window_rect() const {
    if (!m_window) return {};
    int w = 0, h = 0, x = 0, y = 0;
    gtk_window_get_size(GTK_WINDOW(m_window), &w, &h);
    gtk_window_get_position(GTK_WINDOW(m_window), &x, &y);
    return {x, y, w, h};
}

void App::save_geometry() {
    if (!m_window) return;
    // Maximized, the window is saved with the size it had before, so that restoring it after the
    // next start gives that size back rather than the whole screen again.
    const WindowRect r = normal_geometry::to_save(m_normal, window_rect(), m_maximized);
    WindowManager::instance().save(r.x, r.y, r.width, r.height, m_maximized);
}

bool App::position_on_a_monitor(int x, int y, int w, int h) const {
    GdkDisplay* display = gdk_display_get_default();
    if (!display) return false;
    const int n = gdk_display_get_n_monitors(display);
    for (int i = 0; i < n; ++i) {
        GdkMonitor* mon = gdk_display_get_monitor(display, i);
        if (!mon) continue;
        GdkRectangle a;
        gdk_monitor_get_workarea(mon, &a);
        const int vertical = std::min(y + h, a.y + a.height) - std::max(y, a.y);
        const int horizontal = std::min(x + w, a.x + a.width) - std::max(x, a.x);
        if (vertical >= 60 && horizontal >= 120) return true;
    }
    return false;
}

// [SECTION] signal handlers

gboolean App::on_draw_cb(GtkWidget* w, cairo_t* cr, gpointer self) {
    GtkAllocation alloc;
    gtk_widget_get_allocation(w, &alloc);
    static_cast<App*>(self)->paint(cr, alloc.width, alloc.height);
    return TRUE;
}

gboolean App::on_button_press_cb(GtkWidget*, GdkEventButton* e, gpointer self) {
    // A double click arrives as press, press, 2BUTTON_PRESS: only the single presses act.
    if (e->type == GDK_BUTTON_PRESS) {
        input::on_click(*static_cast<App*>(self), e->x, e->y, e->button == 3);
    }
    return TRUE;
}

gboolean App::on_motion_cb(GtkWidget*, GdkEventMotion* e, gpointer self) {
    input::on_motion(*static_cast<App*>(self), e->x, e->y);
    return TRUE;
}

gboolean App::on_leave_cb(GtkWidget*, GdkEventCrossing*, gpointer self) {
    input::on_leave(*static_cast<App*>(self));
    return TRUE;
}

gboolean App::on_scroll_cb(GtkWidget*, GdkEventScroll* e, gpointer self) {
    double d = 0;
    switch (e->direction) {
        case GDK_SCROLL_UP:
            d = -60;
            break;
        case GDK_SCROLL_DOWN:
            d = 60;
            break;
        case GDK_SCROLL_SMOOTH:
            d = 60 * e->delta_y;
            break;
        default:
            break;
    }
    input::on_scroll(*static_cast<App*>(self), e->x, e->y, d);
    return TRUE;
}

gboolean App::on_key_cb(GtkWidget*, GdkEventKey* e, gpointer self) {
    input::Key key{e->keyval, e->state, e->keyval};
    GdkKeymapKey* keys = nullptr;
    guint* keyvals = nullptr;
    gint n = 0;
    GdkKeymap* keymap = gdk_keymap_get_for_display(gdk_window_get_display(e->window));
    if (gdk_keymap_get_entries_for_keycode(keymap, e->hardware_keycode, &keys, &keyvals, &n)) {
        key.latin = input::latin_keyval(e->keyval, keyvals, n);
        g_free(keys);
        g_free(keyvals);
    }
    input::on_key(*static_cast<App*>(self), key);
    return TRUE;
}

gboolean App::on_configure_cb(GtkWidget* w, GdkEventConfigure*, gpointer self) {
    if (GdkWindow* gw = gtk_widget_get_window(w)) {
        App* app = static_cast<App*>(self);
        app->m_maximized = (gdk_window_get_state(gw) & GDK_WINDOW_STATE_MAXIMIZED) != 0;
        normal_geometry::observe(app->m_normal, app->window_rect(), app->m_maximized);
    }
    return FALSE;
}

gboolean App::on_window_state_cb(GtkWidget*, GdkEventWindowState* e, gpointer self) {
    // A window manager may change the state without moving or resizing the window afterwards.
    static_cast<App*>(self)->m_maximized = (e->new_window_state & GDK_WINDOW_STATE_MAXIMIZED) != 0;
    return FALSE;
}

gboolean App::on_delete_cb(GtkWidget*, GdkEvent*, gpointer self) {
    App* app = static_cast<App*>(self);
    app->quit();
    // While a deletion finishes, the window is only hidden; otherwise it goes with the loop.
    return app->m_quit_when_idle ? TRUE : FALSE;
}

void App::quit() {
    save_geometry();
    m_quitting = true;
    // The confirmed deletion still happens: the scan it waits for ends now.
    m_session.start_queued_clean_now();
    if (m_session.cleaning()) {
        // A deletion cannot be interrupted and may take long: rather than a window that stops
        // answering until it is done, the window goes at once and the process ends with the
        // worker (see on_poll).
        if (m_window) gtk_widget_hide(m_window);
        m_quit_when_idle = true;
        // Nobody waits for the outcome now: an item whose folder stopped answering ends it.
        m_session.stop_after_stall();
        return;
    }
    m_session.cancel_scan();
    if (gtk_main_level() > 0) gtk_main_quit();
}

gboolean App::on_poll_cb(gpointer self) {
    static_cast<App*>(self)->on_poll();
    return TRUE;
}

// [SECTION] poll, dialogs and theme

void App::start_deletion() {
    m_status_before_deletion = m_session.status_message();
    m_session.request_clean();
}

void App::on_poll() {
    const bool was_scanning = m_session.scanning();
    const bool was_cleaning = m_session.cleaning();
    const ScanSession::Finished f = m_session.poll();
    if (m_quit_when_idle) {
        if (f.ended) gtk_main_quit();
        return;
    }
    // Failures and refusals have their dialog, which is read out.
    if (f.ended) {
        announce_end(was_scanning, was_cleaning, f.failures_to_show > 0 || !f.refused.empty());
    }
    actions::explain_failures(*this, f.failures_to_show, f.refused);
    if (m_session.take_dirty() && m_canvas) {
        // The model changed under the last frame: a key before the paint lays it out anew.
        m_layout_stale = true;
        gtk_widget_queue_draw(m_canvas);
    }
}

void App::announce_end(bool scan, bool deletion, bool failures) {
    const I18n& i18n = I18n::instance();
    std::string text;
    if (scan && !m_session.cancelled()) {
        // %s: the size of everything found
        text = i18n.trf("Scan finished: %s to reclaim",
                        i18n.ltr(fmt::bytes(m_session.total_reclaimable())).c_str());
    } else if (deletion && !failures) {
        std::string status = m_session.status_message();
        // What the deletion freed ("3.1 GB freed"); failures have their own dialog.
        if (status != m_status_before_deletion) text = std::move(status);
    }
    if (!text.empty()) announce(text);
}

void App::announce(const std::string& text) {
    m_last_announcement = text;
    ++m_announced;
    accessible::announce(m_canvas, text);
}

void App::detect_file_manager(std::function<void(std::string)> found) {
    m_fm_lookup = shell_ops::detect_file_manager_async(std::move(found));
}

std::string App::clipboard_text() const {
    if (!gdk_display_get_default()) return {};
    GtkClipboard* clipboard = gtk_clipboard_get(GDK_SELECTION_CLIPBOARD);
    GCharPtr text(gtk_clipboard_wait_for_text(clipboard));
    return text ? std::string(text.get()) : std::string();
}

void App::copy_to_clipboard(const std::string& text) const {
    if (!gdk_display_get_default()) return;
    gtk_clipboard_set_text(gtk_clipboard_get(GDK_SELECTION_CLIPBOARD), text.c_str(),
                           static_cast<gint>(text.size()));
}

void App::apply_theme() {
    const std::string& theme = SettingsStore::instance().get().theme;
    bool dark = false;
    if (theme == "dark") {
        dark = true;
    } else if (theme != "light") {
        dark = desktop_theme::prefers_dark();
    }
    m_dark = dark;
    m_palette = Palette::for_theme(dark);
    desktop_theme::set_toolkit_dark(dark);
    request_redraw();
}

// [SECTION] paint

void App::paint(cairo_t* cr, double width, double height) {
    Painter p(cr, m_pango.get(), width, height, I18n::instance().is_rtl(), m_palette,
              &m_paint_cache);
    // One copy of the model per paint, taken under one lock: every page draws the same moment.
    const Snapshot snap = m_session.snapshot(m_view.m_selection,
                                             pages::category_item_window(m_view.m_scroll, height));
    Frame frame{p, m_view, snap};
    const Laid laid = pages::draw_all(frame);
    const bool moved = input::take_layout(m_view, p, laid, width, height);
    m_layout_stale = false;
    m_paint_w = width;
    m_paint_h = height;
    accessible::update(m_canvas, m_view.m_elements, focus::focused_element(m_view),
                       m_view.m_focus_visible);
    // The ring follows the focus to where it went.
    if (moved && m_view.m_focus_visible) request_redraw();
}

void App::layout_now() {
    if (!m_layout_stale || !m_pango || m_paint_w <= 0 || m_paint_h <= 0) return;
    // A surface of one pixel: the frame is laid out and registered in full, and almost nothing
    // is drawn.
    CairoSurfacePtr surface(cairo_image_surface_create(CAIRO_FORMAT_ARGB32, 1, 1));
    CairoPtr cr(cairo_create(surface.get()));
    paint(cr.get(), m_paint_w, m_paint_h);
}
