#pragma once

#include <atk/atk.h>
#include <gtk/gtk.h>

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "view_state.h"

// What a screen reader reads of the painted window, through ATK as the toolkit's own widgets do.
// The window's drawing area is a widget of its own class whose accessible object has one child
// per shown element of the last paint, built from the very records the hit targets came from:
// each child has the element's role, name, description and states, its extents on the screen
// (the drawing area's origin plus the element's rectangle) and, where the element can be
// clicked, an action that does what the click does. Interface thread only.
namespace accessible {

// What a child's action does: perform the click on (act, index), primary or secondary. Run from
// an idle callback, never inside the screen reader's call.
using Perform = std::function<void(Act act, int32_t index, bool secondary)>;
// Where the drawing area's top-left corner lies for `coords` (the screen, the toplevel window,
// or the parent, which is the drawing area itself); false when it cannot be told.
using Origin = std::function<bool(AtkCoordType coords, int& x, int& y)>;

// The children of one accessible parent, kept in step with the paints. A child stays the same
// object from paint to paint while its element stays (a control by its action and index, a
// text that is only read by its role, part and place among such texts), so a screen reader's
// focus and caches survive repaints; children that come and go are announced with
// children-changed, and changes of name, checked, selected, enabled and focused state with the
// matching notifications.
class Children {
  public:
    Children(AtkObject* parent, Perform perform, Origin origin);
    // The children turn defunct: a screen reader that still holds one gets nothing from it.
    ~Children();
    Children(const Children&) = delete;
    Children& operator=(const Children&) = delete;

    // Takes the elements of a paint (in reading order; only the shown ones become children),
    // the index among them of the focused one (-1 for none) and whether the focus is shown.
    void update(const std::vector<Element>& elements, int focused, bool focus_shown);

    int count() const { return static_cast<int>(m_children.size()); }
    // The child at `i` (not a new reference), or null.
    AtkObject* at(int i) const;
    int index_of(const AtkObject* child) const;

    // Says `text` once, as an announcement of the parent (nothing for an empty text).
    void announce(const std::string& text);

  private:
    friend struct ChildAccess;
    AtkObject* m_parent;
    Perform m_perform;
    Origin m_origin;
    std::vector<AtkObject*> m_children;  // owned references
};

// A new drawing area whose accessible object exposes the painted elements. `perform` runs a
// child's action. The widget owns what it needs; the accessible object is made when a screen
// reader (or anyone) first asks for it.
GtkWidget* canvas_new(Perform perform);

// After a paint of `canvas` (one made by canvas_new): hands the elements and the focus to its
// accessible object. Cheap and without effect until that object has been asked for.
void update(GtkWidget* canvas, const std::vector<Element>& elements, int focused, bool focus_shown);

// One short announcement through the accessible object of `canvas` ("Scan finished: 12.4 GB to
// reclaim"); nothing when none has been asked for.
void announce(GtkWidget* canvas, const std::string& text);

// The ATK role of a painted element's role.
AtkRole atk_role_of(Role role);

}  // namespace accessible
