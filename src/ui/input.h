#pragma once

#include <gdk/gdk.h>

#include "port.h"

class Painter;
struct Laid;

// Pointer, wheel and keyboard, turned into actions: hit testing against the last paint's
// targets, hover, scrolling, the keys and shortcuts, moving the focus, and typing in the command
// field. What a control does is the actions'; where the focus goes after a paint is the focus
// unit's. Interface thread only, from the App's signal handlers, on the port's view and session.
namespace input {

// One key press as the handlers see it.
struct Key {
    guint keyval = 0;  // the key symbol
    guint state = 0;   // the modifier mask
    guint latin = 0;   // the Latin letter the same key carries in another layout, or keyval
};

// Performs the action of the target under (x, y); a secondary click reveals an item or a
// category's folder instead of ticking or opening it. The focus moves onto the element clicked.
void on_click(Port& port, double x, double y, bool right_button);
// Keeps the hover state, repainting only when it changed (and while the legend follows the
// pointer).
void on_motion(Port& port, double x, double y);
// The pointer left the window: nothing is hovered any more; repaints.
void on_leave(Port& port);
// Scrolls the sidebar or the content page by `dy` pixels, by where (x, y) lies on the screen.
void on_scroll(Port& port, double x, double y, double dy);
// Handles one key press; every key is consumed. Tab and Shift+Tab move the focus through the
// reading order, wrapping at both ends; Space and Enter do what a primary click on the focused
// element does, the Menu key and Shift+F10 what a secondary click does; the arrows move within
// a list. Control+Q quits as closing the window does, Control+, opens the settings, F1 the
// shortcuts, Control+A ticks the safe ones and Control+Shift+A none on a category page, Delete
// opens the confirmation. Control shortcuts match by the key's Latin symbol.
void on_key(Port& port, const Key& key);

// The Latin letter (a-z) that the hardware key of `keyval` produces in another group of the
// keymap, when `keyval` itself is not a Latin letter; failing a letter, for a character of
// another script, the Latin sign (such as the comma) the key carries; `keyval` otherwise.
// `group_keyvals` are the key symbols of that hardware key in every group and level
// (gdk_keymap_get_entries_for_keycode). This is how Control+R still rescans with a Cyrillic,
// Greek, Arabic or Hebrew layout active.
guint latin_keyval(guint keyval, const guint* group_keyvals, int n);

// Tab (or, `backwards`, Shift+Tab): the first one shows the focus, on the element it rests on
// or the first (last) one; later ones move it, wrapping. Only an open overlay's elements are
// reached. The element is scrolled into view.
void move_focus(Port& port, bool backwards);

// Edits the command field with one key; true when the field used it.
bool fm_key(Port& port, const Key& key);

// Keeps what the paint `p` of `width` x `height` registered (its targets, its elements in
// reading order, the overlay it drew) and what it laid out (`laid`: its bands and heights) in
// `v`, for the pointer, the keyboard and the accessible children, then settles the focus on the
// new elements. True when the focus moved. Called by the paint, right after the pages have drawn.
bool take_layout(ViewState& v, const Painter& p, const Laid& laid, double width, double height);

}  // namespace input
