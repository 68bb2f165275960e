#pragma once

#include <cstdint>
#include <vector>

#include "view_state.h"

// The keyboard's focus and the reading order of a paint's elements: pure functions on the view
// state, with no toolkit in reach, so that every rule can be tested on a hand-made list of
// elements. Interface thread only, like the view state.
namespace focus {

// The scroll offset `offset + d`, held between 0 and what `content` leaves to see in `visible`.
double clamped(double offset, double d, double content, double visible);

// Whether the keyboard may rest on `e`: it acts, and it is enabled.
bool focusable(const Element& e);

// Puts the focus on `e` (its action, index and part); does not show it.
void focus_on(ViewState& v, const Element& e);

// Scrolls the sidebar or the content page just enough to bring `e` wholly into its band; its
// top wins when it is taller than the band. Nothing for an element that does not scroll.
void scroll_into_view(ViewState& v, const Element& e);

// The indices in the view's elements that the keyboard may reach now, in reading order: only
// the overlay's while one is open.
std::vector<int> reachable(const ViewState& v);

// Whether some of `e` lies where it can be seen: painted, and inside the band it scrolls in.
bool in_view(const Element& e);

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

// The index in the view's elements of the one the focus rests on, shown or not; -1 when none of
// the last paint is it.
int focused_element(const ViewState& v);

}  // namespace focus
