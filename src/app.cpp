// The application object: start-up, the window and its handlers, the scan orchestration, the
// model views (groups, totals, selection) and the dialog state. Painting is in app_render.cpp.
//
// Sections: start-up and window · scan orchestration · groups, totals and selection · dialogs
// and theme · input.

#include "app.h"

#include <sys/resource.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <algorithm>
#include <clocale>
#include <cstdio>

#include "desktop_theme.h"
#include "format.h"
#include "i18n.h"
#include "scanner.h"
#include "settings.h"
#include "window_manager.h"

namespace {

// Goes to scanner::list_guarded once per category, while kMeasureDeadline goes to
// scanner::measure_guarded once per item; neither limits the scan as a whole.
constexpr double kListDeadline = 120.0;
constexpr double kMeasureDeadline = 45.0;
constexpr size_t kMaxMeasureThreads = 6;
// The worker does not call the toolkit, it only sets m_dirty, so a finished category can wait up
// to this many milliseconds before on_poll queues the repaint.
constexpr guint kPollMs = 120;

const char* tr(const char* key) {
    return I18n::instance().tr(key);
}

// One waiting state per catalogue category, in catalogue order.
std::vector<CatState> fresh_states() {
    std::vector<CatState> states;
    for (const CategoryDef& def : catalog::all())
        states.push_back(CatState{def, {}, false, false});
    return states;
}

}  // namespace

// Sizes of zero or below are skipped, so an item without a usable size cannot pull the sum down.
// The sum is computed afresh on each call and follows the items as the scan replaces them.
int64_t CatState::total_size() const {
    int64_t sum = 0;
    for (const Item& it : items) {
        if (it.size > 0) sum += it.size;
    }
    return sum;
}

App::App() = default;

// The worker runs on this object's members, and destroying a std::thread that is still joinable
// ends the process, so the flag is raised first and the thread joined before any member goes.
App::~App() {
    m_cancel->store(true);
    if (m_worker.joinable()) m_worker.join();
    m_scanning = false;
    if (m_pango) g_object_unref(m_pango);
}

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
    // Has to follow gtk_init_check, which sets the whole locale from the environment. With
    // LC_NUMERIC back at "C", the C library's number formatting and parsing use "." as the decimal
    // point whatever the user's language.
    std::setlocale(LC_NUMERIC, "C");
    SettingsStore::instance().load();
    const Settings& s = SettingsStore::instance().get();
    I18n::instance().set_language(s.language);
    // Set before start_scan, because the scan takes its category definitions from the catalogue
    // through fresh_states.
    if (!s.projects_root.empty()) catalog::set_projects_root(s.projects_root);
    build_window();
    apply_theme();
    desktop_theme::watch([this] { apply_theme(); });
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        m_cats = fresh_states();
    }
    start_scan();
    // The timer runs on the main loop, the same thread as the input handlers, so on_poll never
    // overlaps with start_scan or cancel_scan when they are called from a click or key.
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
    GdkGeometry hints{};
    hints.min_width = kMinWindowWidth;
    hints.min_height = kMinWindowHeight;
    if (g.valid) {
        gtk_window_set_default_size(win, g.width, g.height);
        gtk_window_set_geometry_hints(win, nullptr, &hints, GDK_HINT_MIN_SIZE);
        // A maximized window gets its saved size but not its saved position; otherwise the
        // position is used only if enough of the window would show on a current monitor, and the
        // window is centred if not.
        if (g.maximized) {
            gtk_window_maximize(win);
        } else if (g.has_position && position_on_a_monitor(g.x, g.y, g.width, g.height)) {
            gtk_window_move(win, g.x, g.y);
        } else {
            gtk_window_set_position(win, GTK_WIN_POS_CENTER);
        }
    } else {
        gtk_window_set_default_size(win, m_win_w, m_win_h);
        gtk_window_set_geometry_hints(win, nullptr, &hints, GDK_HINT_MIN_SIZE);
        gtk_window_set_position(win, GTK_WIN_POS_CENTER);
    }

    m_canvas = gtk_drawing_area_new();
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
    g_signal_connect(m_window, "delete-event", G_CALLBACK(&App::on_delete_cb), this);

    m_pango = gtk_widget_create_pango_context(m_canvas);
    gtk_widget_show_all(m_window);
    gtk_widget_grab_focus(m_canvas);
}

// Touches a widget, so it belongs to the main thread; the worker sets m_dirty alone and leaves the
// queueing to on_poll. The canvas test lets apply_theme and the dialogs call this before the
// window is built.
void App::request_redraw() {
    m_dirty.exchange(true);
    if (m_canvas) gtk_widget_queue_draw(m_canvas);
}

void App::save_geometry() {
    if (!m_window) return;
    int w = 0, h = 0, x = 0, y = 0;
    gtk_window_get_size(GTK_WINDOW(m_window), &w, &h);
    gtk_window_get_position(GTK_WINDOW(m_window), &x, &y);
    WindowManager::instance().save(x, y, w, h, m_maximized);
}

// True when at least 120 by 60 pixels of the window lie in the work area of a single monitor. With
// a work area 1920 wide at x 0, a window 900 wide at x 1850 overlaps by min(2750, 1920) - 1850 =
// 70, which is too little. A window wholly outside gives a negative overlap and fails the same
// test.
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

gboolean App::on_draw_cb(GtkWidget* w, cairo_t* cr, gpointer self) {
    GtkAllocation alloc;
    gtk_widget_get_allocation(w, &alloc);
    static_cast<App*>(self)->paint(cr, alloc.width, alloc.height);
    return TRUE;
}

gboolean App::on_button_press_cb(GtkWidget*, GdkEventButton* e, gpointer self) {
    // GTK sends an extra GDK_2BUTTON_PRESS after the second ordinary press of a double click;
    // without this test a double click would act three times.
    if (e->type == GDK_BUTTON_PRESS) static_cast<App*>(self)->on_click(e->x, e->y, e->button == 3);
    return TRUE;
}

gboolean App::on_motion_cb(GtkWidget*, GdkEventMotion* e, gpointer self) {
    static_cast<App*>(self)->on_motion(e->x, e->y);
    return TRUE;
}

gboolean App::on_leave_cb(GtkWidget*, GdkEventCrossing*, gpointer self) {
    App* app = static_cast<App*>(self);
    app->m_hover_act = Act::None;
    // Moves the pointer position outside the canvas, so that painting does not go on treating the
    // last place as hovered.
    app->m_mouse_x = -1;
    app->m_mouse_y = -1;
    app->request_redraw();
    return TRUE;
}

gboolean App::on_scroll_cb(GtkWidget*, GdkEventScroll* e, gpointer self) {
    static_cast<App*>(self)->on_scroll(e);
    return TRUE;
}

gboolean App::on_key_cb(GtkWidget*, GdkEventKey* e, gpointer self) {
    static_cast<App*>(self)->on_key(e->keyval, e->state);
    return TRUE;
}

gboolean App::on_configure_cb(GtkWidget* w, GdkEventConfigure*, gpointer self) {
    if (GdkWindow* gw = gtk_widget_get_window(w)) {
        static_cast<App*>(self)->m_maximized =
            (gdk_window_get_state(gw) & GDK_WINDOW_STATE_MAXIMIZED) != 0;
    }
    // FALSE lets GTK's own configure handling run, which the window needs to take on its new size.
    return FALSE;
}

gboolean App::on_delete_cb(GtkWidget*, GdkEvent*, gpointer self) {
    App* app = static_cast<App*>(self);
    // The geometry is read while the window still exists: returning FALSE lets GTK destroy it
    // after this handler. cancel_scan then joins the worker before the main loop is told to stop.
    app->save_geometry();
    app->cancel_scan();
    gtk_main_quit();
    return FALSE;
}

gboolean App::on_poll_cb(gpointer self) {
    static_cast<App*>(self)->on_poll();
    return TRUE;
}

// On Linux, PRIO_PROCESS with a thread id changes that thread alone, so the window's thread keeps
// its priority. The value is absolute, not an increment, so a measuring thread started by the
// already niced worker also ends at 10.
void App::be_nice() {
    ::setpriority(PRIO_PROCESS, static_cast<id_t>(::syscall(SYS_gettid)), 10);
}

// Blocks the caller until the worker has noticed the flag and returned. The flag stays raised
// afterwards; start_scan lowers it again. Calling this with no worker is harmless, as joinable()
// is then false.
void App::cancel_scan() {
    m_cancel->exchange(true);
    if (m_worker.joinable()) m_worker.join();
    m_scanning = false;
}

// Main thread only. The old worker is joined first, so it cannot write into the new list, and
// assigning to m_worker while it was still joinable would end the process.
void App::start_scan() {
    cancel_scan();
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        m_cats = fresh_states();
        m_status_message.clear();
        m_freed_bytes = 0;
    }
    // Lowered only after the join in cancel_scan; any earlier and the old worker could miss the
    // request and carry on.
    m_cancel->exchange(false);
    m_scanning = true;
    // Raised before the thread exists. Set afterwards, it could overwrite the false of a worker
    // that had already finished, and on_poll would then never join it.
    m_worker_running.exchange(true);
    m_worker = std::thread([this] {
        scan_worker();
        m_worker_running.exchange(false);
    });
}

void App::scan_worker() {
    be_nice();
    size_t count = 0;
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        count = m_cats.size();
    }
    for (size_t i = 0; i < count; ++i) {
        if (m_cancel->load()) return;
        // The slow work is done on this private copy, so m_mutex is held only for the short
        // hand-overs before and after and the main thread is not kept waiting for the disk.
        CatState snapshot;
        {
            std::lock_guard<std::mutex> lock(m_mutex);
            if (i >= m_cats.size()) return;
            m_cats[i].scanning = true;
            snapshot.def = m_cats[i].def;
        }
        m_dirty.exchange(true);
        scan_category(snapshot);
        {
            std::lock_guard<std::mutex> lock(m_mutex);
            // The list is checked again because the lock was released during the scan; the id
            // makes sure the results go to the category they were read for.
            if (i >= m_cats.size() || m_cats[i].def.id != snapshot.def.id) return;
            // A cancel during scan_category does not discard its result: what was gathered is
            // stored here, and the test at the top of the loop ends the scan before the next
            // category.
            m_cats[i].items = std::move(snapshot.items);
            m_cats[i].scanning = false;
            m_cats[i].did_scan = true;
        }
        m_dirty.exchange(true);
    }
}

// Lists the category, builds the items, marks the one to keep, measures them all in parallel and
// sorts them. It works only on the caller's copy and takes no lock, so the caller has to publish
// the result.
void App::scan_category(CatState& cat) {
    const std::vector<ScannedInfo> infos = scanner::list_guarded(cat.def, kListDeadline, m_cancel);
    cat.items.clear();
    cat.items.reserve(infos.size());
    for (const ScannedInfo& info : infos) {
        Item it;
        it.path = info.path;
        it.name = info.name;
        it.detail = info.detail;
        it.modified = info.modified;
        it.safety = cat.def.safety;
        cat.items.push_back(std::move(it));
    }

    // The newest item is the one whose name comes last in natural order, not the one with the
    // latest time: of "1.9" and "1.10" it is "1.10". Raising it to Risky and setting keep_hint
    // keeps it out of select_all_safe and safe_reclaimable. On equal names the earlier item wins.
    if (cat.def.keep_newest && !cat.items.empty()) {
        size_t newest = 0;
        for (size_t k = 1; k < cat.items.size(); ++k) {
            if (natural_less(cat.items[newest].name, cat.items[k].name)) newest = k;
        }
        cat.items[newest].safety = SafetyLevel::Risky;
        cat.items[newest].keep_hint = true;
    }

    // Each index is handed to exactly one thread, so items are written without a lock; the list
    // is not resized until every thread has been joined.
    std::atomic<size_t> next{0};
    // Between one and six threads. An empty category still gets one, which draws index 0, finds it
    // past the end and returns.
    const size_t n = std::clamp<size_t>(cat.items.size(), 1, kMaxMeasureThreads);
    std::vector<std::thread> threads;
    threads.reserve(n);
    for (size_t t = 0; t < n; ++t) {
        threads.emplace_back([this, &cat, &next] {
            be_nice();
            for (;;) {
                // The counter runs past the end, since each thread draws one index too many before
                // it stops; the bounds test has to come before the item is touched.
                const size_t k = next.fetch_add(1);
                if (k >= cat.items.size() || m_cancel->load()) return;
                Item& it = cat.items[k];
                const scanner::Measure m =
                    scanner::measure_guarded(it.path, kMeasureDeadline, m_cancel);
                it.size = m.bytes;
                it.size_known = true;
                // The modification time only ever moves forward, to the newest time the measuring
                // found, so the time from the listing stays as the lower bound.
                if (m.newest_mtime > it.modified) it.modified = m.newest_mtime;
            }
        });
    }
    // The lambdas hold references to cat and next, so the threads must end before the sort moves
    // the items and before next goes out of scope.
    for (std::thread& t : threads)
        t.join();

    // Largest first. Sorting has to wait for the sizes, and the keep mark travels inside the item,
    // so the index used above is no longer needed.
    std::sort(cat.items.begin(), cat.items.end(),
              [](const Item& a, const Item& b) { return a.size > b.size; });
}

void App::on_poll() {
    // The worker lowers m_worker_running as its last step, so this join returns almost at once and
    // does not hold up the window. joinable() makes the branch run once per worker.
    if (!m_worker_running.load() && m_worker.joinable()) {
        m_worker.join();
        m_scanning = false;
        m_cleaning = false;
        m_dirty.exchange(true);
        bool pending = false;
        std::vector<std::string> failed;
        {
            // The failures are copied and the pending mark cleared under the lock, so the dialog
            // appears once and is built with the lock released.
            std::lock_guard<std::mutex> lock(m_mutex);
            pending = m_failed_dialog_pending;
            failed = m_failed_paths;
            m_failed_dialog_pending = false;
        }
        if (pending && !failed.empty()) {
            const std::string message =
                I18n::instance().trf("%s item(s) could not be deleted here.",
                                     ltr(fmt::count(static_cast<int64_t>(failed.size()))).c_str()) +
                "\n" +
                tr("Your file manager can remove them — it runs outside this app's restrictions. "
                   "One click opens the location.");
            // The first number of each button is the index on_click receives: 3 leads to the
            // manual page, and any other value only closes the dialog.
            show_dialog(tr("Could not delete everything"), message,
                        {DialogButton{3, tr("Show the list"), false, false},
                         DialogButton{0, tr("Close"), false, true}});
        }
    }
    // exchange reads and clears in one step, so a change the worker reports just afterwards sets
    // the flag again and is painted on the next tick.
    if (m_dirty.exchange(false) && m_canvas) gtk_widget_queue_draw(m_canvas);
}

// Orders names with runs of digits compared as numbers, so "v9" comes before "v10". Runs are
// compared as text, never converted, so a number of any length cannot overflow.
bool natural_less(const std::string& a, const std::string& b) {
    const auto is_digit = [](char c) { return c >= '0' && c <= '9'; };
    size_t i = 0, j = 0;
    while (i < a.size() && j < b.size()) {
        if (is_digit(a[i]) && is_digit(b[j])) {
            size_t ie = i, je = j;
            while (ie < a.size() && is_digit(a[ie]))
                ++ie;
            while (je < b.size() && is_digit(b[je]))
                ++je;
            size_t is = i, js = j;
            // Drops leading zeros but leaves the last digit, so "007" becomes "7" and "000"
            // becomes "0". "a01" and "a1" therefore count as equal, with neither less than the
            // other.
            while (is + 1 < ie && a[is] == '0')
                ++is;
            while (js + 1 < je && b[js] == '0')
                ++js;
            const std::string_view ra(a.data() + is, ie - is), rb(b.data() + js, je - js);
            // Without leading zeros the longer run is the larger number: "9" has one digit and
            // "10" two, so 9 is less. Only runs of the same length need the digit-by-digit
            // comparison.
            if (ra.size() != rb.size()) return ra.size() < rb.size();
            if (ra != rb) return ra < rb;
            i = ie;
            j = je;
            continue;
        }
        // As signed values, bytes of 0x80 and above are negative, so non-ASCII characters in UTF-8
        // sort before ASCII ones. The cast makes this the same on platforms where plain char is
        // unsigned.
        if (a[i] != b[j]) return static_cast<signed char>(a[i]) < static_cast<signed char>(b[j]);
        ++i;
        ++j;
    }
    // At least one name is used up here, so this is true only when a ended first: "app" comes
    // before "app2".
    return a.size() - i < b.size() - j;
}

// Groups come in enum order. The categories are indices into m_cats, good only until that list is
// replaced, and no lock is taken here although the worker changes m_cats under m_mutex.
std::vector<App::VisibleGroup> App::visible_groups() const {
    std::vector<VisibleGroup> result;
    for (int32_t g = 0; g < static_cast<int32_t>(GroupKind::_Count); ++g) {
        VisibleGroup vg;
        vg.group = static_cast<GroupKind>(g);
        for (size_t i = 0; i < m_cats.size(); ++i) {
            const CatState& c = m_cats[i];
            if (c.def.group != vg.group) continue;
            // A category is hidden only once it has been scanned and found empty; one that is
            // waiting or being scanned stays listed.
            if (!(c.scanning || !c.did_scan || !c.items.empty())) continue;
            vg.categories.push_back(static_cast<int32_t>(i));
            vg.size += c.total_size();
        }
        if (vg.categories.empty()) continue;
        // The stable sort leaves categories of equal size in catalogue order, so those still
        // waiting, all at zero, do not change places among themselves.
        std::stable_sort(vg.categories.begin(), vg.categories.end(), [this](int32_t a, int32_t b) {
            return m_cats[a].total_size() > m_cats[b].total_size();
        });
        result.push_back(std::move(vg));
    }
    return result;
}

// Null stands for the overview (an empty selection), the manual page, or an id that is not in the
// list. The pointer goes into m_cats and dangles once start_scan replaces the list.
CatState* App::current_category() {
    if (m_selection.empty() || m_selection == "__manual__") return nullptr;
    for (CatState& c : m_cats) {
        if (c.def.id == m_selection) return &c;
    }
    return nullptr;
}

// The cast lets both overloads share one search; it is sound because the other overload changes
// nothing.
const CatState* App::current_category() const {
    return const_cast<App*>(this)->current_category();
}

int64_t App::total_reclaimable() const {
    int64_t sum = 0;
    for (const CatState& c : m_cats)
        sum += c.total_size();
    return sum;
}

int64_t App::safe_reclaimable() const {
    int64_t sum = 0;
    for (const CatState& c : m_cats) {
        for (const Item& it : c.items) {
            if (it.safety == SafetyLevel::Safe && it.size > 0) sum += it.size;
        }
    }
    return sum;
}

int64_t App::selected_size() const {
    int64_t sum = 0;
    for (const CatState& c : m_cats) {
        for (const Item& it : c.items) {
            if (it.selected && it.size > 0) sum += it.size;
        }
    }
    return sum;
}

int32_t App::selected_count() const {
    int32_t n = 0;
    for (const CatState& c : m_cats) {
        for (const Item& it : c.items)
            n += it.selected ? 1 : 0;
    }
    return n;
}

// Only adds ticks: an item ticked earlier stays ticked even if it is not Safe. Call select_none
// first for an exact set.
void App::select_all_safe(CatState& c) {
    for (Item& it : c.items) {
        if (it.safety == SafetyLevel::Safe && !it.keep_hint) it.selected = true;
    }
}

void App::select_none(CatState& c) {
    for (Item& it : c.items)
        it.selected = false;
}

void App::show_dialog(const std::string& title, const std::string& message,
                      std::vector<DialogButton> buttons) {
    m_dialog_title = title;
    m_dialog_message = message;
    m_dialog_buttons = std::move(buttons);
    m_overlay = Overlay::Dialog;
    request_redraw();
}

void App::apply_theme() {
    const std::string& theme = SettingsStore::instance().get().theme;
    bool dark = false;
    if (theme == "dark") {
        dark = true;
    } else if (theme != "light") {
        // Any setting other than "dark" or "light", an empty one included, follows the desktop.
        // The watch set up in run calls this method again when the desktop's preference changes.
        dark = desktop_theme::prefers_dark();
    }
    m_dark = dark;
    m_palette = Palette::for_theme(dark);
    // Without a display there is no settings object to tell.
    if (gdk_display_get_default()) {
        if (GtkSettings* settings = gtk_settings_get_default()) {
            g_object_set(settings, "gtk-application-prefer-dark-theme", dark ? TRUE : FALSE,
                         nullptr);
        }
    }
    request_redraw();
}

// The last matching target wins, so where rectangles overlap, the one added to m_targets later
// takes the click.
App::HitTarget App::hit_test(double x, double y) const {
    HitTarget hit;
    for (const HitTarget& t : m_targets) {
        if (t.rect.contains(x, y)) hit = t;
    }
    // A target may carry an index without an action; clearing it keeps on_motion from seeing a
    // change of target where there is nothing to act on.
    if (hit.act == Act::None) hit.index = 0;
    return hit;
}

void App::on_motion(double x, double y) {
    m_mouse_x = x;
    m_mouse_y = y;
    const HitTarget hit = hit_test(x, y);
    // Most pointer movement stays within one target, so a repaint is asked for only when the
    // target changes. The second branch repaints on every movement while a legend entry is hovered
    // or a group is highlighted.
    if (hit.act != m_hover_act || hit.index != m_hover_index) {
        m_hover_act = hit.act;
        m_hover_index = hit.index;
        request_redraw();
    } else if (m_hover_act == Act::LegendEntry || m_highlight_group >= 0) {
        request_redraw();
    }
}

void App::on_click(double x, double y, bool /*right_button*/) {
    const HitTarget hit = hit_test(x, y);
    switch (hit.act) {
        case Act::None:
            // A click that meets no target closes whatever overlay is open.
            if (m_overlay != Overlay::None) m_overlay = Overlay::None;
            break;
        case Act::SelectOverview:
            m_selection.clear();
            m_scroll = 0;
            break;
        case Act::SelectManual:
            m_selection = "__manual__";
            m_scroll = 0;
            break;
        case Act::Rescan:
            if (!m_scanning && !m_cleaning) start_scan();
            break;
        case Act::CancelScan:
            // Only raises the flag, unlike cancel_scan: joining here would freeze the window until
            // the worker stopped. on_poll joins it and clears m_scanning.
            m_cancel->store(true);
            break;
        case Act::CloseOverlay:
            m_overlay = Overlay::None;
            break;
        case Act::DialogButton:
            m_overlay = Overlay::None;
            if (hit.index == 3) {
                m_selection = "__manual__";
                m_scroll = 0;
            }
            break;
        default:
            break;
    }
    request_redraw();
}

void App::on_key(guint keyval, guint state) {
    const bool control = (state & GDK_CONTROL_MASK) != 0;
    if (keyval == GDK_KEY_F5 || (control && keyval == GDK_KEY_r)) {
        start_scan();
        request_redraw();
    }
}

void App::on_scroll(GdkEventScroll* e) {
    double d = 0;
    switch (e->direction) {
        case GDK_SCROLL_UP:
            d = -60;
            break;
        case GDK_SCROLL_DOWN:
            d = 60;
            break;
        case GDK_SCROLL_SMOOTH:
            // Smooth devices send fractions of a step, so a delta_y of 0.5 moves 30 pixels, half
            // of a wheel click.
            d = 60 * e->delta_y;
            break;
        default:
            break;
    }
    if (m_r_sidebar.contains(e->x, e->y)) {
        // The furthest offset that still fills the pane: content 1000 high in a pane of 600 stops
        // at 400. The max keeps the limit from going negative for short content, since std::clamp
        // needs its lower bound not to exceed the upper.
        const double limit = std::max(0.0, m_sidebar_height - m_r_sidebar.h);
        m_sidebar_scroll = std::clamp(m_sidebar_scroll + d, 0.0, limit);
    } else {
        const double limit = std::max(0.0, m_content_height - m_r_content.h);
        m_scroll = std::clamp(m_scroll + d, 0.0, limit);
    }
    request_redraw();
}
