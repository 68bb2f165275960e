#pragma once

#include <functional>
#include <string>

class ScanSession;
struct ViewState;
typedef struct _GtkWidget GtkWidget;

// What the input and the actions work on and ask of the window around them: the view they write,
// the session they read and change, and the few things only the window can do. The App
// implements it; a test can implement it with a view and a session of its own. Every member is
// called on the interface thread only, from the input's and the actions' functions.
class Port {
  public:
    // The view state: the input and the actions are its only writers.
    virtual ViewState& view() = 0;
    // The scan session the window shows.
    virtual ScanSession& session() = 0;

    // Marks a repaint due; the frame is painted later, from the main loop.
    virtual void request_redraw() = 0;
    // Lays the frame out again, offscreen, when the view or the model changed since the last
    // paint, so that a key acts on what the window is about to show; the view's targets and
    // elements are then the new frame's.
    virtual void layout_now() = 0;
    // Starts deleting the ticked items, or queues the deletion behind a running scan.
    virtual void start_deletion() = 0;
    // Quits as closing the window does.
    virtual void quit() = 0;
    // Chooses the palette from the theme setting (and the desktop), tells the toolkit, repaints.
    virtual void apply_theme() = 0;
    // Starts looking up the system's file manager without blocking; `found` is called later on
    // the interface thread with its name, unless the port has gone or a newer lookup replaced
    // this one.
    virtual void detect_file_manager(std::function<void(std::string)> found) = 0;
    // The text of the clipboard selection, waiting for its owner; empty without one.
    virtual std::string clipboard_text() const = 0;
    // Puts `text` on the clipboard selection; nothing without a display.
    virtual void copy_to_clipboard(const std::string& text) const = 0;
    // The window dialogs of the desktop (the folder chooser) are made transient for; null
    // before there is one.
    virtual GtkWidget* window() const = 0;

  protected:
    ~Port() = default;
};
