#pragma once

#include <gdk/gdk.h>

class App;

// Pointer and keyboard: hit testing against the last paint's targets, the actions, scrolling and
// keys. The only writer of the view state; it calls the session for scans and deletions. Every
// function runs on the interface thread, from the App's signal handlers.
namespace input {

// Performs the action of the target under (x, y).
void on_click(App& app, double x, double y, bool right_button);
// Keeps the hover state and repaints when it changed.
void on_motion(App& app, double x, double y);
// Scrolls the sidebar or the content page by `dy` pixels, by where (x, y) lies.
void on_scroll(App& app, double x, double y, double dy);
// Handles one key press; every key is consumed.
void on_key(App& app, guint keyval, guint state);

}  // namespace input
