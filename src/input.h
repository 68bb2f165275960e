#pragma once

#include <gdk/gdk.h>

#include <string>

class App;

// Pointer and keyboard: hit testing against the last paint's targets, the action of every
// target, scrolling, the keys and the command field, and the dialogs of the cleaning flow. The
// only writer of the view state; it calls the session for scans and deletions and takes the
// session's lock while it reads or changes the model, releasing it around every call that waits
// (a scan restart, the folder chooser, the file manager, the confirmation). Interface thread
// only, from the App's signal handlers.
namespace input {

// One key press as the handlers see it.
struct Key {
    guint keyval = 0;  // the key symbol
    guint state = 0;   // the modifier mask
    guint latin = 0;   // the Latin letter the same key carries in another layout, or keyval
};

// Performs the action of the target under (x, y); a secondary click reveals an item or a
// category's folder instead of ticking or opening it.
void on_click(App& app, double x, double y, bool right_button);
// Keeps the hover state, repainting only when it changed (and while the legend follows the
// pointer).
void on_motion(App& app, double x, double y);
// Scrolls the sidebar or the content page by `dy` pixels, by where (x, y) lies on the screen.
void on_scroll(App& app, double x, double y, double dy);
// Handles one key press; every key is consumed.
void on_key(App& app, const Key& key);

// The Latin letter (a-z) that the hardware key of `keyval` produces in another group of the
// keymap, when `keyval` itself is not a Latin letter; `keyval` otherwise. `group_keyvals` are the
// key symbols of that hardware key in every group and level (gdk_keymap_get_entries_for_keycode).
// This is how Control+R still rescans with a Cyrillic, Greek, Arabic or Hebrew layout active.
guint latin_keyval(guint keyval, const guint* group_keyvals, int n);

// The command field: gives it the keyboard with the caret at the end.
void fm_begin_edit(App& app);
// Ends editing: the cleaned command is shown and, when it changed, stored and saved.
void fm_commit(App& app);
// Edits the field with one key; true when the field used it.
bool fm_key(App& app, const Key& key);

// Opens the confirmation for every ticked item of every category; nothing when none is ticked.
void confirm_clean(App& app);
// Shows `path` in the file manager, or explains in a dialog where it is when none answered.
void reveal_or_explain(App& app, const std::string& path);

}  // namespace input
