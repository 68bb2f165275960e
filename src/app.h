#pragma once

#include <gtk/gtk.h>

#include <atomic>
#include <cstdint>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "catalog.h"
#include "theme.h"
#include "window_manager.h"

// A rectangle in window pixels; a point on any edge counts as inside.
struct RectF {
    float x = 0, y = 0, w = 0, h = 0;
    bool contains(double px, double py) const {
        return px >= x && px <= x + w && py >= y && py <= y + h;
    }
};

// One thing that can be deleted: a folder or file found by a category. Copied freely.
struct Item {
    std::string path;                        // display path, the item's identity
    std::string name;                        // short name of the row
    std::string detail;                      // second line: where it lies, or why it failed
    int64_t modified = 0;                    // newest modification time known; 0 for none
    int64_t size = -1;                       // bytes on disk; -1 while not measured
    bool size_known = false;                 // the size has been measured
    SafetyLevel safety = SafetyLevel::Safe;  // from the category; Risky for the kept newest
    bool keep_hint = false;                  // the newest installation, to be kept
    bool selected = false;                   // ticked for deletion
};

// One category with the result of its last scan.
struct CatState {
    CategoryDef def;          // copied from the catalogue
    std::vector<Item> items;  // the last completed scan's items, largest first
    bool scanning = false;    // being scanned right now
    bool did_scan = false;    // a scan has completed since the list was rebuilt

    // Sum of the item sizes greater than 0.
    int64_t total_size() const;
};

// The application: the window, the model of the scan and everything the interface shows.
// One instance per process, on main's stack. Members are touched by the GTK main thread only,
// except the model guarded by m_mutex and the three atomic flags.
//
// Tests construct an App without a display: the model methods (start_scan, on_poll, the totals)
// need no window, and paint(cr, w, h) renders a frame into any cairo context once m_pango is
// set (for instance from pango_cairo_font_map_get_default()).
class App {
  public:
    enum class Overlay : int32_t { None = 0, Dialog = 1, About = 2, Settings = 3 };

    enum class Act : int32_t {
        None = 0,
        SelectOverview = 1,
        SelectCategory = 2,
        SelectManual = 3,
        OpenManualItem = 4,
        Rescan = 5,
        CancelScan = 6,
        AppMenu = 7,
        SettingsTheme = 8,
        SettingsLang = 9,
        ChooseProjects = 10,
        ResetProjects = 11,
        EditFileManager = 12,
        ClearFileManager = 13,
        TestFileManager = 14,
        About = 15,
        LinkWebsite = 16,
        ToggleItem = 17,
        SelectAllSafe = 18,
        SelectNone = 19,
        RevealItem = 20,
        RevealCategory = 21,
        Clean = 22,
        TopConsumer = 23,
        LegendEntry = 24,
        DialogButton = 25,
        MenuItem = 26,
        CloseOverlay = 27,
    };

    // One clickable rectangle of the last paint.
    struct HitTarget {
        RectF rect;           // window coordinates, already mirrored for right to left
        Act act = Act::None;  // what a click does
        int32_t index = 0;    // which element; meaning depends on act
    };

    // One button of the dialog overlay.
    struct DialogButton {
        int32_t id = 0;     // 0 dismiss, 1 start the deletion, 3 show the remove-by-hand list
        std::string label;  // translated
        bool destructive = false;  // performs the destructive act
        bool cancel = false;       // only dismisses the dialog
    };

    // One sidebar heading with its visible categories.
    struct VisibleGroup {
        GroupKind group = GroupKind::Ides;
        std::vector<int32_t> categories;  // indices into m_cats, largest first
        int64_t size = 0;                 // sum of their total_size()
    };

    App();
    ~App();
    App(const App&) = delete;
    App& operator=(const App&) = delete;

    // Start-up and the main loop; returns 0 when the window has been closed, 1 when no display
    // can be opened (after one line on standard error).
    int run(int argc, char** argv);
    // Makes and shows the window from the saved geometry.
    void build_window();
    // Sets m_dirty and queues a paint when the drawing area exists. Main thread.
    void request_redraw();
    // Stores the window's size, position and maximized state. Main thread.
    void save_geometry();
    // Whether a window at (x, y, w, h) would show at least 120 x 60 pixels on some monitor's
    // work area; false without a display.
    bool position_on_a_monitor(int x, int y, int w, int h) const;

    // Scan orchestration; main thread unless noted.
    // Cancels and joins any worker, rebuilds m_cats from the catalogue and starts a scan worker.
    void start_scan();
    // Asks the worker to stop and waits for it.
    void cancel_scan();
    // Scan worker: scans every category in catalogue order, publishing each under m_mutex.
    void scan_worker();
    // Scan worker: lists, measures (up to six threads) and sorts one category's items.
    void scan_category(CatState& cat);
    // Every 120 ms: joins a finished worker, shows the failed-deletion dialog, repaints.
    void on_poll();

    // Groups, totals and selection; callers hold m_mutex.
    std::vector<VisibleGroup> visible_groups() const;
    CatState* current_category();
    const CatState* current_category() const;
    int64_t total_reclaimable() const;
    int64_t safe_reclaimable() const;
    int64_t selected_size() const;
    int32_t selected_count() const;
    void select_all_safe(CatState& c);
    void select_none(CatState& c);

    // Opens the dialog overlay with these texts and buttons, replacing any open overlay.
    void show_dialog(const std::string& title, const std::string& message,
                     std::vector<DialogButton> buttons);

    // Chooses the light or dark palette from the theme setting (and, for "auto", the desktop)
    // and tells the toolkit. Main thread.
    void apply_theme();

    // Input, main thread.
    void on_click(double x, double y, bool right_button);
    void on_motion(double x, double y);
    void on_key(guint keyval, guint state);
    // The action and index of the last target of the last paint that contains (x, y).
    HitTarget hit_test(double x, double y) const;

    // Painting. paint() stores the size and the context and draws one frame; the draw handler
    // calls it, and so do offscreen tests with their own surface.
    void paint(cairo_t* cr, double width, double height);
    void draw_all(cairo_t* cr);
    bool rtl() const { return m_rtl; }
    // `s` wrapped in a left-to-right isolate when the interface reads right to left.
    std::string ltr(const std::string& s) const;

    // Lowers the calling thread's priority to nice 10; failures are ignored.
    static void be_nice();

    GtkWidget* m_window = nullptr;
    GtkWidget* m_canvas = nullptr;
    cairo_t* m_cr = nullptr;
    PangoContext* m_pango = nullptr;
    double m_width = 0, m_height = 0;
    int32_t m_win_w = kMinWindowWidth, m_win_h = kMinWindowHeight;
    bool m_maximized = false;
    Palette m_palette = Palette::light();
    bool m_dark = false;
    bool m_rtl = false;
    std::vector<CatState> m_cats;
    std::string m_selection;
    bool m_scanning = false;
    bool m_cleaning = false;
    std::thread m_worker;
    // Shared with the deadline threads behind each listing and measurement, which may outlive
    // the App at exit: they co-own the flag, so it is never read after being freed.
    std::shared_ptr<std::atomic<bool>> m_cancel = std::make_shared<std::atomic<bool>>(false);
    std::atomic<bool> m_worker_running{false};
    mutable std::mutex m_mutex;
    std::atomic<bool> m_dirty{true};
    std::string m_status_message;
    int64_t m_freed_bytes = 0;
    std::vector<std::string> m_failed_paths;
    bool m_failed_dialog_pending = false;
    std::vector<Item> m_manual;
    double m_scroll = 0;
    double m_content_height = 0;
    double m_sidebar_scroll = 0;
    double m_sidebar_height = 0;
    std::vector<HitTarget> m_targets;
    double m_mouse_x = -1, m_mouse_y = -1;
    Act m_hover_act = Act::None;
    int32_t m_hover_index = 0;
    int32_t m_highlight_group = -1;
    Overlay m_overlay = Overlay::None;
    std::string m_dialog_title;
    std::string m_dialog_message;
    std::vector<DialogButton> m_dialog_buttons;
    bool m_fm_editing = false;
    std::string m_fm_text;
    size_t m_fm_caret = 0;
    std::string m_fm_detected;
    bool m_fm_detected_valid = false;
    RectF m_r_toolbar, m_r_sidebar, m_r_content, m_r_footer;

  private:
    static gboolean on_draw_cb(GtkWidget* w, cairo_t* cr, gpointer self);
    static gboolean on_button_press_cb(GtkWidget* w, GdkEventButton* e, gpointer self);
    static gboolean on_motion_cb(GtkWidget* w, GdkEventMotion* e, gpointer self);
    static gboolean on_leave_cb(GtkWidget* w, GdkEventCrossing* e, gpointer self);
    static gboolean on_scroll_cb(GtkWidget* w, GdkEventScroll* e, gpointer self);
    static gboolean on_key_cb(GtkWidget* w, GdkEventKey* e, gpointer self);
    static gboolean on_configure_cb(GtkWidget* w, GdkEventConfigure* e, gpointer self);
    static gboolean on_delete_cb(GtkWidget* w, GdkEvent* e, gpointer self);
    static gboolean on_poll_cb(gpointer self);
    void on_scroll(GdkEventScroll* e);
};

// Whether name a sorts before name b when runs of digits compare as numbers (33.0.1 after 9.0.0;
// sdk7 and sdk007 are equal).
bool natural_less(const std::string& a, const std::string& b);
