#pragma once

#include <gdk/gdk.h>

#include <string>
#include <vector>

#include "view_state.h"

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
// category's folder instead of ticking or opening it. The focus moves onto the element clicked.
void on_click(App& app, double x, double y, bool right_button);
// What a click on a target with `act` and `index` does, primary or `secondary`: the one place
// where the actions are, for the pointer, the keyboard's Enter, Space and Menu keys, and a screen
// reader's actions alike. Act::None with an overlay open closes it.
void perform(App& app, Act act, int32_t index, bool secondary);
// Keeps the hover state, repainting only when it changed (and while the legend follows the
// pointer).
void on_motion(App& app, double x, double y);
// Scrolls the sidebar or the content page by `dy` pixels, by where (x, y) lies on the screen.
void on_scroll(App& app, double x, double y, double dy);
// Handles one key press; every key is consumed. Tab and Shift+Tab move the focus through the
// reading order, wrapping at both ends; Space and Enter do what a primary click on the focused
// element does, the Menu key and Shift+F10 what a secondary click does; the arrows move within
// a list. Control+Q quits as closing the window does, Control+, opens the settings, F1 the
// shortcuts, Control+A ticks the safe ones and Control+Shift+A none on a category page, Delete
// opens the confirmation. Control shortcuts match by the key's Latin symbol.
void on_key(App& app, const Key& key);

// The Latin letter (a-z) that the hardware key of `keyval` produces in another group of the
// keymap, when `keyval` itself is not a Latin letter; failing a letter, for a character of
// another script, the Latin sign (such as the comma) the key carries; `keyval` otherwise.
// `group_keyvals` are the key symbols of that hardware key in every group and level
// (gdk_keymap_get_entries_for_keycode). This is how Control+R still rescans with a Cyrillic,
// Greek, Arabic or Hebrew layout active.
guint latin_keyval(guint keyval, const guint* group_keyvals, int n);

// Puts a paint's elements in reading order: by part (toolbar, sidebar, page buttons, cards,
// footer, overlay), within a part line by line from the top and within a line from the start
// edge, an overlay's card before what lies on it. `width` and `rtl` read the mirrored
// rectangles back, so that right to left reads the same elements in the same order from the
// other side.
void sort_reading_order(std::vector<Element>& elements, double width, bool rtl);

// After each paint, on the view's new elements: keeps the focus on its (action, index). When
// an overlay has opened, the focus moves into it (onto its element marked initial, else its
// first) and the old focus is kept; when it has closed, the old focus comes back. An element
// that is gone hands the focus to the element of the same action with the nearest index at or
// below it, else to the element at the same place in its part, else to the last element of the
// nearest part before it, else to the first of the nearest part after it. True when the focus
// moved.
bool settle_focus(ViewState& v);
// The index in the view's elements of the one the focus rests on, or -1.
int focused_element(const ViewState& v);
// Tab (or, `backwards`, Shift+Tab): the first one shows the focus, on the element it rests on
// or the first (last) one; later ones move it, wrapping. Only an open overlay's elements are
// reached. The element is scrolled into view.
void move_focus(App& app, bool backwards);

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
