// The painted window as ATK sees it: the drawing area's class, its accessible object, and one
// accessible child per shown element of the last paint.
//
// Sections: the element child · its interfaces · children · the drawing area.

#include "accessible.h"

#include <gtk/gtk-a11y.h>

#include <cmath>
#include <map>
#include <tuple>

namespace accessible {

// What a child knows besides its AtkObject fields: its element of the last paint, the key it
// is matched by from paint to paint, whether it has the focus, and its parent's children (null
// once it is defunct).
struct ChildData {
    // A copy, replaced by refresh() on each paint that still shows the element, so the callbacks
    // never point into the caller's vector.
    Element element;
    // Set once, when Children::update() makes the child; a later match means that the key is
    // equal, so it is not written again.
    std::tuple<int, int, int, int> key;
    // Written only by the last step of Children::update(), which compares it with the new focus to
    // send a notification only on a change.
    bool focused = false;
    // Not owned. ATK clients can hold a child longer than its parent's list does, so callbacks
    // that need the list must test this for null.
    Children* owner = nullptr;
};

// Lets the ATK callbacks below, which are free functions, reach the two callbacks that Children
// holds.
struct ChildAccess {
    static const Origin& origin(const Children& c) { return c.m_origin; }
    static const Perform& perform(const Children& c) { return c.m_perform; }
};

}  // namespace accessible

using accessible::ChildData;

// [SECTION] the element child

namespace {

// GObject allocates instances as raw zeroed memory and runs no C++ constructors, so the C++
// members live in a separate heap object. `parent` must stay the first member, or the casts
// between DwElement and AtkObject break.
struct DwElement {
    AtkObject parent;
    ChildData* data;
};

// The parent class struct must come first here too; GObject copies the inherited function table
// into it.
struct DwElementClass {
    AtkObjectClass parent_class;
};

// Declared ahead because the type macro below names them inside the function it generates.
void dw_element_component_init(AtkComponentIface* iface);
void dw_element_action_init(AtkActionIface* iface);
void dw_element_text_init(AtkTextIface* iface);
void dw_element_value_init(AtkValueIface* iface);

// Every child carries all four interfaces whatever its role, so their callbacks must give a
// neutral answer where one does not apply: no actions, an empty text, a value of 0. The macro also
// generates dw_element_get_type() and dw_element_parent_class.
G_DEFINE_TYPE_WITH_CODE(DwElement, dw_element, ATK_TYPE_OBJECT,
                        G_IMPLEMENT_INTERFACE(ATK_TYPE_COMPONENT, dw_element_component_init)
                            G_IMPLEMENT_INTERFACE(ATK_TYPE_ACTION, dw_element_action_init)
                                G_IMPLEMENT_INTERFACE(ATK_TYPE_TEXT, dw_element_text_init)
                                    G_IMPLEMENT_INTERFACE(ATK_TYPE_VALUE, dw_element_value_init))

ChildData* data_of(gpointer obj) {
    // The cast is unchecked: `obj` must be a DwElement. Interface pointers such as AtkText* may be
    // passed as they are, since in GObject they point at the same instance.
    return reinterpret_cast<DwElement*>(obj)->data;
}

// The owner is still null here, so the object counts as defunct until Children::update() adopts
// it.
void dw_element_init(DwElement* self) {
    self->data = new ChildData();
}

// Runs when the last reference goes, which may be a client's, long after Children dropped its own.
// The parent class must finalize last, since it releases what AtkObject itself holds.
void dw_element_finalize(GObject* obj) {
    delete data_of(obj);
    G_OBJECT_CLASS(dw_element_parent_class)->finalize(obj);
}

// Searched on each call instead of stored, because additions and removals shift the positions. A
// defunct child answers -1.
gint dw_element_get_index_in_parent(AtkObject* obj) {
    const ChildData* d = data_of(obj);
    return d->owner ? d->owner->index_of(obj) : -1;
}

// The caller owns the returned set. States that can change while a child lives must be told by
// refresh() or Children::update() as well, or a client that caches them goes stale.
AtkStateSet* dw_element_ref_state_set(AtkObject* obj) {
    AtkStateSet* set = ATK_OBJECT_CLASS(dw_element_parent_class)->ref_state_set(obj);
    const ChildData* d = data_of(obj);
    // The element of a defunct child is only a leftover of an earlier paint, so none of its states
    // are reported.
    if (!d->owner) {
        atk_state_set_add_state(set, ATK_STATE_DEFUNCT);
        return set;
    }
    const Element& e = d->element;
    // Unconditional, because Children::update() makes and keeps children for shown elements only.
    atk_state_set_add_state(set, ATK_STATE_VISIBLE);
    atk_state_set_add_state(set, ATK_STATE_SHOWING);
    if (e.enabled) {
        atk_state_set_add_state(set, ATK_STATE_ENABLED);
        atk_state_set_add_state(set, ATK_STATE_SENSITIVE);
    }
    if (e.act != Act::None && e.enabled) atk_state_set_add_state(set, ATK_STATE_FOCUSABLE);
    if (d->focused) atk_state_set_add_state(set, ATK_STATE_FOCUSED);
    // `checked` has three cases: below 0 the element cannot be checked, 0 is off, 1 is on. So -1
    // adds neither state, 0 adds only CHECKABLE, and 1 adds both.
    if (e.checked >= 0) atk_state_set_add_state(set, ATK_STATE_CHECKABLE);
    if (e.checked == 1) atk_state_set_add_state(set, ATK_STATE_CHECKED);
    // A toggle button that is on reports PRESSED besides CHECKED; refresh() announces the same
    // pair.
    if (e.role == Role::ToggleButton && e.checked == 1)
        atk_state_set_add_state(set, ATK_STATE_PRESSED);
    if (e.role == Role::ListItem) atk_state_set_add_state(set, ATK_STATE_SELECTABLE);
    if (e.selected) atk_state_set_add_state(set, ATK_STATE_SELECTED);
    if (e.role == Role::Entry) {
        atk_state_set_add_state(set, ATK_STATE_EDITABLE);
        atk_state_set_add_state(set, ATK_STATE_SINGLE_LINE);
    }
    if (e.role == Role::Alert || e.role == Role::Dialog) {
        atk_state_set_add_state(set, ATK_STATE_MODAL);
    }
    return set;
}

void dw_element_class_init(DwElementClass* klass) {
    G_OBJECT_CLASS(klass)->finalize = dw_element_finalize;
    AtkObjectClass* atk = ATK_OBJECT_CLASS(klass);
    atk->get_index_in_parent = dw_element_get_index_in_parent;
    atk->ref_state_set = dw_element_ref_state_set;
}

// [SECTION] its interfaces

void get_extents(AtkComponent* component, gint* x, gint* y, gint* width, gint* height,
                 AtkCoordType coords) {
    // The element's rectangle is relative to the canvas; the origin callback supplies the canvas's
    // position in the requested coordinate system. With an origin x of 100 and r.x of 10.6, the
    // answer is 100 + 11 = 111. Callers may pass null for the numbers they don't want.
    const ChildData* d = data_of(component);
    int ox = 0, oy = 0;
    // Without an origin, for example before the widget is realized, the answer falls back to
    // canvas coordinates.
    if (d->owner && !accessible::ChildAccess::origin(*d->owner)(coords, ox, oy)) {
        ox = oy = 0;
    }
    const RectF& r = d->element.rect;
    if (x) *x = ox + static_cast<gint>(std::lround(r.x));
    if (y) *y = oy + static_cast<gint>(std::lround(r.y));
    if (width) *width = static_cast<gint>(std::lround(r.w));
    if (height) *height = static_cast<gint>(std::lround(r.h));
}

// ATK's default position, size and hit tests are worked out from the extents, so this one callback
// is enough for them.
void dw_element_component_init(AtkComponentIface* iface) {
    iface->get_extents = get_extents;
}

// The single gate for actions: do_action() and get_action_name() check their index against this
// count, so a defunct, disabled or actionless child refuses every index. Index 0 is the main
// action, index 1 the secondary one.
gint get_n_actions(AtkAction* action) {
    const ChildData* d = data_of(action);
    if (!d->owner || d->element.act == Act::None || !d->element.enabled) return 0;
    return has_secondary(d->element.act) ? 2 : 1;
}

// The action runs on the main loop after the screen reader's call has returned: an action may
// open the file manager or start a scan, and the caller waits for the answer meanwhile.
struct PendingAction {
    // Keeps the child's memory valid until free_action(), even when a paint drops it from the list
    // before or while the action runs.
    GObject* child;  // a reference
    bool secondary;
};

// The child may have become defunct between the request and this call; then nothing is performed.
// Otherwise its action and index are still those requested, because they form the key by which the
// child was kept.
gboolean run_action(gpointer p) {
    const auto* pending = static_cast<PendingAction*>(p);
    const ChildData* d = data_of(pending->child);
    if (d->owner) {
        accessible::ChildAccess::perform (*d->owner)(d->element.act, d->element.index,
                                                     pending->secondary);
    }
    // One run per request; removing the source makes GLib call free_action().
    return G_SOURCE_REMOVE;
}

// GLib calls this whenever the source goes, run or not, so the reference is released in both
// cases.
void free_action(gpointer p) {
    auto* pending = static_cast<PendingAction*>(p);
    g_object_unref(pending->child);
    delete pending;
}

// TRUE means that the action was queued, not that it has been performed.
gboolean do_action(AtkAction* action, gint i) {
    if (i < 0 || i >= get_n_actions(action)) return FALSE;
    auto* pending = new PendingAction{G_OBJECT(g_object_ref(action)), i == 1};
    g_idle_add_full(G_PRIORITY_DEFAULT_IDLE, run_action, pending, free_action);
    return TRUE;
}

// Null for an index that do_action() would refuse as well.
const gchar* get_action_name(AtkAction* action, gint i) {
    if (i < 0 || i >= get_n_actions(action)) return nullptr;
    if (i == 1) return "reveal";
    const Role role = data_of(action)->element.role;
    return role == Role::CheckBox || role == Role::ToggleButton ? "toggle" : "click";
}

void dw_element_action_init(AtkActionIface* iface) {
    iface->do_action = do_action;
    iface->get_n_actions = get_n_actions;
    iface->get_name = get_action_name;
}

// The text a child holds: an entry's own text, a label's name, nothing for the rest.
const std::string& text_of(gpointer obj) {
    static const std::string none;
    const Element& e = data_of(obj)->element;
    if (e.role == Role::Entry) return e.text;
    if (e.role == Role::Label) return e.name;
    return none;
}

// Offsets count characters, not bytes, and a negative `end` means the end of the text. For "Größe"
// (5 characters, 7 bytes), start 1 and end -1 become 1 and 5 and give "röße". The caller frees the
// result.
gchar* get_text(AtkText* text, gint start, gint end) {
    const std::string& s = text_of(text);
    const glong n = g_utf8_strlen(s.c_str(), static_cast<gssize>(s.size()));
    // Both offsets are clamped because g_utf8_substring() trusts them and would walk past the
    // terminator.
    if (end < 0 || end > n) end = static_cast<gint>(n);
    if (start < 0) start = 0;
    // An empty or reversed range gives an empty string, not null.
    if (start >= end) return g_strdup("");
    return g_utf8_substring(s.c_str(), start, end);
}

gint get_character_count(AtkText* text) {
    const std::string& s = text_of(text);
    return static_cast<gint>(g_utf8_strlen(s.c_str(), static_cast<gssize>(s.size())));
}

// The range check must come first: g_utf8_offset_to_pointer() does not stop at the end of the
// string. Outside the text the answer is 0.
gunichar get_character_at_offset(AtkText* text, gint offset) {
    const std::string& s = text_of(text);
    if (offset < 0 || offset >= get_character_count(text)) return 0;
    return g_utf8_get_char(g_utf8_offset_to_pointer(s.c_str(), offset));
}

// An entry's caret is reported behind its last character, so "abc" gives 3; the other roles have
// no caret and give -1.
gint get_caret_offset(AtkText* text) {
    return data_of(text)->element.role == Role::Entry ? get_character_count(text) : -1;
}

void dw_element_text_init(AtkTextIface* iface) {
    iface->get_text = get_text;
    iface->get_character_count = get_character_count;
    iface->get_character_at_offset = get_character_at_offset;
    iface->get_caret_offset = get_caret_offset;
}

// Negative values read as 0, the minimum reported below. Only the low end is clamped.
double value_of(gpointer obj) {
    const double v = data_of(obj)->element.value;
    return v < 0 ? 0 : v;
}

// g_value_init() requires a zeroed GValue, so the caller must not pass one that already holds a
// value.
void get_current_value(AtkValue* obj, GValue* value) {
    g_value_init(value, G_TYPE_DOUBLE);
    g_value_set_double(value, value_of(obj));
}

void get_minimum_value(AtkValue*, GValue* value) {
    g_value_init(value, G_TYPE_DOUBLE);
    g_value_set_double(value, 0);
}

void get_maximum_value(AtkValue*, GValue* value) {
    g_value_init(value, G_TYPE_DOUBLE);
    g_value_set_double(value, 1);
}

// Either output may be null. The text is the element's name, as a copy that the caller frees.
void get_value_and_text(AtkValue* obj, gdouble* value, gchar** text) {
    if (value) *value = value_of(obj);
    if (text) *text = g_strdup(data_of(obj)->element.name.c_str());
}

// A new range on each call, which the caller owns.
AtkRange* get_range(AtkValue*) {
    return atk_range_new(0, 1, nullptr);
}

// Both the GValue getters and the later value-and-range pair are filled in, with the same scale
// from 0 to 1, so a client of either kind gets the same answer.
void dw_element_value_init(AtkValueIface* iface) {
    iface->get_current_value = get_current_value;
    iface->get_minimum_value = get_minimum_value;
    iface->get_maximum_value = get_maximum_value;
    iface->get_value_and_text = get_value_and_text;
    iface->get_range = get_range;
}

// A control is the same child while its action and index are; a text that is only read while
// its role, part and place among the texts of that role and part are.
using Key = std::tuple<int, int, int, int>;

// Returns one key per shown element, in the same order. Two labels of one part get the ordinals 0
// and 1; when the first disappears, the second moves to ordinal 0 and takes over the first one's
// child, which is then renamed instead of replaced.
std::vector<Key> keys_of(const std::vector<const Element*>& shown) {
    std::map<std::pair<int, int>, int> ordinal;
    std::vector<Key> keys;
    keys.reserve(shown.size());
    for (const Element* e : shown) {
        // The leading 0 or 1 keeps controls and texts apart, since the numbers behind it mean
        // different things and could coincide.
        if (e->act != Act::None) {
            keys.emplace_back(0, static_cast<int>(e->act), e->index, 0);
        } else {
            const auto kind = std::make_pair(static_cast<int>(e->role), static_cast<int>(e->part));
            // operator[] starts a kind not met before at 0, and the increment numbers the next
            // text of that kind.
            keys.emplace_back(1, kind.first, kind.second, ordinal[kind]++);
        }
    }
    return keys;
}

// Called for these states on each repaint of a kept child, so it must stay silent when nothing
// changed.
void notify_state(AtkObject* obj, AtkStateType state, bool before, bool now) {
    if (before != now) atk_object_notify_state_change(obj, state, now ? TRUE : FALSE);
}

// Takes a new paint's element into a child, telling a screen reader what changed that it shows.
void refresh(AtkObject* obj, const Element& e, bool announce_changes) {
    ChildData* d = data_of(obj);
    // Moved out before the new element is copied in, so `e` must not refer to this child's own
    // element.
    const Element before = std::move(d->element);
    // Stored before any signal goes out: a listener may query the child from inside its handler
    // and must get the new state.
    d->element = e;
    // A new child gets its fields without comparisons or state notifications; Children::update()
    // announces it as a whole once it is in the list.
    if (!announce_changes) {
        atk_object_set_role(obj, accessible::atk_role_of(e.role));
        atk_object_set_name(obj, e.name.c_str());
        atk_object_set_description(obj, e.description.c_str());
        return;
    }
    // The setters can emit property notifications themselves, so they are called only for a real
    // difference.
    if (before.role != e.role) atk_object_set_role(obj, accessible::atk_role_of(e.role));
    if (before.name != e.name) atk_object_set_name(obj, e.name.c_str());
    if (before.description != e.description) {
        atk_object_set_description(obj, e.description.c_str());
    }
    // Compared as on or not on, so a change from -1 to 0 sends nothing here.
    notify_state(obj, ATK_STATE_CHECKED, before.checked == 1, e.checked == 1);
    if (e.role == Role::ToggleButton)
        notify_state(obj, ATK_STATE_PRESSED, before.checked == 1, e.checked == 1);
    notify_state(obj, ATK_STATE_SELECTED, before.selected, e.selected);
    // One flag drives both states, as in dw_element_ref_state_set().
    notify_state(obj, ATK_STATE_ENABLED, before.enabled, e.enabled);
    notify_state(obj, ATK_STATE_SENSITIVE, before.enabled, e.enabled);
    if (before.value != e.value) g_object_notify(G_OBJECT(obj), "accessible-value");
    // Compared before rounding, so a move from x 10.1 to 10.2 is signalled although both round to
    // 10.
    if (before.rect.x != e.rect.x || before.rect.y != e.rect.y || before.rect.w != e.rect.w ||
        before.rect.h != e.rect.h) {
        AtkRectangle r{
            static_cast<gint>(std::lround(e.rect.x)), static_cast<gint>(std::lround(e.rect.y)),
            static_cast<gint>(std::lround(e.rect.w)), static_cast<gint>(std::lround(e.rect.h))};
        g_signal_emit_by_name(obj, "bounds-changed", &r);
    }
}

}  // namespace

namespace accessible {

// The switch has no default, so a compiler can warn when a new Role lacks a case; a value outside
// the cases ends at ATK_ROLE_UNKNOWN.
AtkRole atk_role_of(Role role) {
    switch (role) {
        case Role::PushButton:
            return ATK_ROLE_PUSH_BUTTON;
        case Role::ListItem:
            return ATK_ROLE_LIST_ITEM;
        case Role::CheckBox:
            return ATK_ROLE_CHECK_BOX;
        case Role::RadioButton:
            return ATK_ROLE_RADIO_BUTTON;
        case Role::Link:
            return ATK_ROLE_LINK;
        case Role::Label:
            return ATK_ROLE_LABEL;
        case Role::Alert:
            return ATK_ROLE_ALERT;
        case Role::Dialog:
            return ATK_ROLE_DIALOG;
        case Role::Entry:
            return ATK_ROLE_ENTRY;
        case Role::ProgressBar:
            return ATK_ROLE_PROGRESS_BAR;
        case Role::ToggleButton:
            return ATK_ROLE_TOGGLE_BUTTON;
    }
    return ATK_ROLE_UNKNOWN;
}

// [SECTION] children

Children::Children(AtkObject* parent, Perform perform, Origin origin)
    : m_parent(parent), m_perform(std::move(perform)), m_origin(std::move(origin)) {}

// The owner is cleared before the notification, so a listener that queries the child already finds
// it defunct. The unref drops only the list's reference; a client that holds its own keeps a valid
// object.
Children::~Children() {
    for (AtkObject* child : m_children) {
        data_of(child)->owner = nullptr;
        atk_object_notify_state_change(child, ATK_STATE_DEFUNCT, TRUE);
        g_object_unref(child);
    }
}

// The pointer is borrowed; a caller that hands it on must take a reference, as
// dw_canvas_accessible_ref_child() does.
AtkObject* Children::at(int i) const {
    if (i < 0 || i >= count()) return nullptr;
    return m_children[static_cast<size_t>(i)];
}

int Children::index_of(const AtkObject* child) const {
    for (size_t i = 0; i < m_children.size(); ++i) {
        if (m_children[i] == child) return static_cast<int>(i);
    }
    return -1;
}

// Matches the new paint's shown elements to the present children by key, reuses those that match
// and makes the others. Then it announces the removals, installs the new list, and announces the
// additions and the focus, in that order. `focused` is an index into `elements`.
void Children::update(const std::vector<Element>& elements, int focused, bool focus_shown) {
    std::vector<const Element*> shown;
    int focused_shown = -1;
    for (size_t i = 0; i < elements.size(); ++i) {
        if (!elements[i].shown) continue;
        // Translates the focus index to the children's numbering, which skips hidden elements:
        // with element 1 of 4 hidden, a focused 2 becomes 1. If the focused element is hidden it
        // stays -1 and no child has the focus.
        if (static_cast<int>(i) == focused) focused_shown = static_cast<int>(shown.size());
        // Points into the caller's vector, which must not change during the call.
        shown.push_back(&elements[i]);
    }
    const std::vector<Key> keys = keys_of(shown);

    // emplace() keeps the first child of a repeated key.
    std::map<Key, size_t> old_by_key;
    for (size_t j = 0; j < m_children.size(); ++j)
        old_by_key.emplace(data_of(m_children[j])->key, j);
    std::vector<bool> kept(m_children.size(), false);
    std::vector<AtkObject*> next;
    std::vector<bool> added;
    next.reserve(shown.size());
    for (size_t i = 0; i < shown.size(); ++i) {
        const auto found = old_by_key.find(keys[i]);
        // A child can serve only one element; a second element with the same key finds it taken
        // and gets a new child.
        if (found != old_by_key.end() && !kept[found->second]) {
            kept[found->second] = true;
            AtkObject* child = m_children[found->second];
            // Its signals go out while m_children is still the old list, so an index asked for
            // from a handler is the old one.
            refresh(child, *shown[i], true);
            next.push_back(child);
            added.push_back(false);
            continue;
        }
        // The reference from g_object_new() belongs to the list and is released on removal or in
        // the destructor.
        auto* child = ATK_OBJECT(g_object_new(dw_element_get_type(), nullptr));
        ChildData* d = data_of(child);
        d->key = keys[i];
        d->owner = this;
        atk_object_set_parent(child, m_parent);
        refresh(child, *shown[i], false);
        next.push_back(child);
        added.push_back(true);
    }

    // Those gone first, from the end, so that every index told is right when it is told.
    for (size_t j = m_children.size(); j-- > 0;) {
        if (kept[j]) continue;
        AtkObject* child = m_children[j];
        // Erased before the signal, so the count and indices a listener asks for already lack the
        // child. If B and D leave A, B, C, D, then D is told at 3 and B at 1.
        m_children.erase(m_children.begin() + static_cast<std::ptrdiff_t>(j));
        g_signal_emit_by_name(m_parent, "children-changed::remove", static_cast<guint>(j), child);
        // From here on the child's callbacks report it as defunct; the list's reference, released
        // last, keeps it valid through both signals.
        data_of(child)->owner = nullptr;
        atk_object_notify_state_change(child, ATK_STATE_DEFUNCT, TRUE);
        g_object_unref(child);
    }
    // The whole new list is in place before any addition is told, so each index is the final one:
    // when B joins A and C between them, it is told at 1.
    m_children = next;
    for (size_t i = 0; i < next.size(); ++i) {
        if (added[i]) {
            g_signal_emit_by_name(m_parent, "children-changed::add", static_cast<guint>(i),
                                  next[i]);
        }
    }

    // The focus last, once the child that takes it is in place.
    for (size_t i = 0; i < next.size(); ++i) {
        ChildData* d = data_of(next[i]);
        // When the focus is not to be shown, this is false for each child, so the one that had it
        // is told of the loss.
        const bool now = focus_shown && static_cast<int>(i) == focused_shown;
        if (d->focused == now) continue;
        d->focused = now;
        atk_object_notify_state_change(next[i], ATK_STATE_FOCUSED, now ? TRUE : FALSE);
    }
}

void Children::announce(const std::string& text) {
    // The signal exists from ATK 2.46 on; an older ATK just stays silent.
    if (text.empty() || g_signal_lookup("announcement", ATK_TYPE_OBJECT) == 0) return;
    // Emitted on the canvas's accessible object, because the text belongs to no single child.
    g_signal_emit_by_name(m_parent, "announcement", text.c_str());
}

}  // namespace accessible

// [SECTION] the drawing area

namespace {

// What the drawing area keeps for its accessible object: how an action is performed, and the
// last paint's elements, for an accessible object made after that paint.
struct CanvasData {
    // Copied into Children when the accessible object is initialized, so it must be set before
    // then.
    accessible::Perform perform;
    // Filled only until the accessible object exists; from then on update() passes each paint
    // straight to its children.
    std::vector<Element> elements;
    int focused = -1;
    bool focus_shown = false;
    // Not owned: the accessible object deletes it and clears this pointer when it is finalized
    // before the widget.
    accessible::Children* children = nullptr;  // the accessible object's, once it exists
};

// Laid out like DwElement: the GTK parent first, the C++ members behind a pointer.
struct DwCanvas {
    GtkDrawingArea parent;
    CanvasData* data;
};

struct DwCanvasClass {
    GtkDrawingAreaClass parent_class;
};

struct DwCanvasAccessible {
    GtkWidgetAccessible parent;
    // Owned; null until initialize has run.
    accessible::Children* children;
};

struct DwCanvasAccessibleClass {
    GtkWidgetAccessibleClass parent_class;
};

G_DEFINE_TYPE(DwCanvasAccessible, dw_canvas_accessible, GTK_TYPE_WIDGET_ACCESSIBLE)
G_DEFINE_TYPE(DwCanvas, dw_canvas, GTK_TYPE_DRAWING_AREA)

CanvasData* canvas_data(GtkWidget* w) {
    // Unchecked like data_of(); the public functions that take a widget from outside test it with
    // is_canvas() first.
    return reinterpret_cast<DwCanvas*>(w)->data;
}

// Gives the position of the canvas's top-left corner. With the canvas at (300, 200) on the screen
// and its top-level window at (280, 150), the answer is (300, 200) for screen, (20, 50) for window
// and (0, 0) for parent coordinates. It fails once the widget is gone or while it is unrealized,
// when there is no GdkWindow to ask.
bool canvas_origin(AtkObject* obj, AtkCoordType coords, int& x, int& y) {
    GtkWidget* w = gtk_accessible_get_widget(GTK_ACCESSIBLE(obj));
    if (!w || !gtk_widget_get_realized(w)) return false;
    x = y = 0;
    if (coords == ATK_XY_PARENT) return true;
    GdkWindow* win = gtk_widget_get_window(w);
    gdk_window_get_origin(win, &x, &y);
    if (coords == ATK_XY_WINDOW) {
        int tx = 0, ty = 0;
        gdk_window_get_origin(gdk_window_get_toplevel(win), &tx, &ty);
        x -= tx;
        y -= ty;
    }
    return true;
}

void dw_canvas_accessible_initialize(AtkObject* obj, gpointer widget) {
    // The parent class goes first: it ties the object to its widget, which
    // gtk_accessible_get_widget() relies on later.
    ATK_OBJECT_CLASS(dw_canvas_accessible_parent_class)->initialize(obj, widget);
    atk_object_set_role(obj, ATK_ROLE_PANEL);
    atk_object_set_name(obj, "Dustwren");
    CanvasData* data = canvas_data(GTK_WIDGET(widget));
    auto* self = reinterpret_cast<DwCanvasAccessible*>(obj);
    // The lambda may hold `obj` without a reference, because finalize deletes Children before the
    // object's memory goes.
    self->children = new accessible::Children(
        obj, data->perform,
        [obj](AtkCoordType coords, int& x, int& y) { return canvas_origin(obj, coords, x, y); });
    data->children = self->children;
    // Replays the stored paint, so a client that connects late finds the children without waiting
    // for a repaint.
    self->children->update(data->elements, data->focused, data->focus_shown);
}

void dw_canvas_accessible_finalize(GObject* obj) {
    auto* self = reinterpret_cast<DwCanvasAccessible*>(obj);
    // The widget may be gone already, and its data with it. If it still lives, its pointer must be
    // cleared, or the next paint would update deleted children.
    if (GtkWidget* w = gtk_accessible_get_widget(GTK_ACCESSIBLE(obj))) {
        canvas_data(w)->children = nullptr;
    }
    delete self->children;
    G_OBJECT_CLASS(dw_canvas_accessible_parent_class)->finalize(obj);
}

// GTK or a client may ask before initialize has run; the answer is then 0.
gint dw_canvas_accessible_get_n_children(AtkObject* obj) {
    const auto* self = reinterpret_cast<DwCanvasAccessible*>(obj);
    return self->children ? self->children->count() : 0;
}

// ATK expects a reference that the caller owns, while at() only lends the pointer.
AtkObject* dw_canvas_accessible_ref_child(AtkObject* obj, gint i) {
    const auto* self = reinterpret_cast<DwCanvasAccessible*>(obj);
    AtkObject* child = self->children ? self->children->at(i) : nullptr;
    return child ? ATK_OBJECT(g_object_ref(child)) : nullptr;
}

void dw_canvas_accessible_init(DwCanvasAccessible* self) {
    self->children = nullptr;
}

void dw_canvas_accessible_class_init(DwCanvasAccessibleClass* klass) {
    G_OBJECT_CLASS(klass)->finalize = dw_canvas_accessible_finalize;
    AtkObjectClass* atk = ATK_OBJECT_CLASS(klass);
    atk->initialize = dw_canvas_accessible_initialize;
    atk->get_n_children = dw_canvas_accessible_get_n_children;
    atk->ref_child = dw_canvas_accessible_ref_child;
}

void dw_canvas_init(DwCanvas* self) {
    self->data = new CanvasData();
}

void dw_canvas_finalize(GObject* obj) {
    // The accessible object may outlive the widget while a screen reader holds it; it keeps
    // its own children and no longer reaches this data once the widget has gone.
    delete reinterpret_cast<DwCanvas*>(obj)->data;
    G_OBJECT_CLASS(dw_canvas_parent_class)->finalize(obj);
}

void dw_canvas_class_init(DwCanvasClass* klass) {
    G_OBJECT_CLASS(klass)->finalize = dw_canvas_finalize;
    // GTK makes the accessible object when it is first asked for, not together with the widget;
    // that is why CanvasData keeps the paint meanwhile.
    gtk_widget_class_set_accessible_type(GTK_WIDGET_CLASS(klass), dw_canvas_accessible_get_type());
}

// Also false for null, so update() and announce() ignore a missing or foreign widget instead of
// casting it blindly.
bool is_canvas(GtkWidget* w) {
    return w && G_TYPE_CHECK_INSTANCE_TYPE(w, dw_canvas_get_type());
}

}  // namespace

namespace accessible {

// Stores `perform` before the widget is handed out, so an accessible object made later copies a
// filled callback. The reference returned is floating, as usual for a new GTK widget.
GtkWidget* canvas_new(Perform perform) {
    GtkWidget* w = GTK_WIDGET(g_object_new(dw_canvas_get_type(), nullptr));
    canvas_data(w)->perform = std::move(perform);
    return w;
}

void update(GtkWidget* canvas, const std::vector<Element>& elements, int focused,
            bool focus_shown) {
    if (!is_canvas(canvas)) return;
    CanvasData* data = canvas_data(canvas);
    data->focused = focused;
    // A focus mark counts only while the canvas itself has the keyboard focus; otherwise no child
    // is reported as focused.
    data->focus_shown = focus_shown && gtk_widget_has_focus(canvas);
    // With an accessible object the children are compared and told at once; without one, the paint
    // is only stored for dw_canvas_accessible_initialize().
    if (data->children) {
        data->children->update(elements, focused, data->focus_shown);
    } else {
        data->elements = elements;
    }
}

// Until an accessible object exists the text is dropped, not queued.
void announce(GtkWidget* canvas, const std::string& text) {
    if (!is_canvas(canvas)) return;
    if (accessible::Children* c = canvas_data(canvas)->children) c->announce(text);
}

}  // namespace accessible
