// The keyboard's focus and the reading order, on the view state alone.

#include "focus.h"

#include <algorithm>
#include <tuple>

namespace focus {

double clamped(double offset, double d, double content, double visible) {
    return std::clamp(offset + d, 0.0, std::max(0.0, content - visible));
}

bool focusable(const Element& e) {
    return e.act != Act::None && e.enabled;
}

void focus_on(ViewState& v, const Element& e) {
    v.m_focus_act = e.act;
    v.m_focus_index = e.index;
    v.m_focus_part = e.part;
}

void scroll_into_view(ViewState& v, const Element& e) {
    if (e.scroller == Scroller::None) return;
    const bool side = e.scroller == Scroller::Sidebar;
    const double top = e.rect.y;
    const double bottom = e.rect.y + e.rect.h;
    double d = 0;
    if (bottom > e.band_bottom) d = bottom - e.band_bottom;
    if (top - d < e.band_top) d = top - e.band_top;
    if (side) {
        v.m_sidebar_scroll = clamped(v.m_sidebar_scroll, d, v.m_sidebar_height, v.m_r_sidebar.h);
    } else {
        v.m_scroll = clamped(v.m_scroll, d, v.m_content_height, v.m_r_content.h);
    }
}

std::vector<int> reachable(const ViewState& v) {
    std::vector<int> out;
    const bool overlay = v.m_overlay != Overlay::None;
    for (size_t i = 0; i < v.m_elements.size(); ++i) {
        const Element& e = v.m_elements[i];
        if (focusable(e) && (e.part == Part::Overlay) == overlay)
            out.push_back(static_cast<int>(i));
    }
    return out;
}

bool in_view(const Element& e) {
    if (!e.shown) return false;
    if (e.scroller == Scroller::None) return true;
    return e.rect.y + e.rect.h > e.band_top && e.rect.y < e.band_bottom;
}

int focused_element(const ViewState& v) {
    for (size_t i = 0; i < v.m_elements.size(); ++i) {
        const Element& e = v.m_elements[i];
        if (focusable(e) && e.act == v.m_focus_act && e.index == v.m_focus_index) {
            return static_cast<int>(i);
        }
    }
    return -1;
}

namespace {

// The position of the focused element among the shown focusable ones of its part, for a
// replacement at the same place (Rescan turning into Cancel).
int slot_in_part(const ViewState& v, int focused) {
    int slot = 0;
    for (int i = 0; i < focused; ++i) {
        const Element& e = v.m_elements[static_cast<size_t>(i)];
        if (e.shown && focusable(e) && e.part == v.m_elements[static_cast<size_t>(focused)].part) {
            ++slot;
        }
    }
    return slot;
}

// Where the focus goes when its element is gone, outside an overlay: the element of the same
// action with the nearest index at or below it (the card that took a deleted one's place), else
// the element at the same place in the same part, else the last element of the nearest part
// before it, else the first of the nearest part after it; -1 when nothing can take the focus.
int fallback(const ViewState& v, Act act, int32_t index, Part part, int slot) {
    int below = -1, above = -1;
    std::vector<int> by_part[6];
    for (size_t i = 0; i < v.m_elements.size(); ++i) {
        const Element& e = v.m_elements[i];
        if (!e.shown || !focusable(e) || e.part == Part::Overlay) continue;
        by_part[static_cast<int>(e.part)].push_back(static_cast<int>(i));
        if (e.act != act) continue;
        if (e.index <= index &&
            (below < 0 || e.index > v.m_elements[static_cast<size_t>(below)].index)) {
            below = static_cast<int>(i);
        }
        if (e.index > index &&
            (above < 0 || e.index < v.m_elements[static_cast<size_t>(above)].index)) {
            above = static_cast<int>(i);
        }
    }
    if (below >= 0) return below;
    if (above >= 0) return above;
    const int p = static_cast<int>(part);
    if (p >= 0 && p < 5 && !by_part[p].empty()) {
        const auto& same = by_part[p];
        return same[static_cast<size_t>(std::clamp(slot, 0, static_cast<int>(same.size()) - 1))];
    }
    for (int q = std::min(p, 5) - 1; q >= 0; --q) {
        if (!by_part[q].empty()) return by_part[q].back();
    }
    for (int q = p + 1; q < 5; ++q) {
        if (!by_part[q].empty()) return by_part[q].front();
    }
    return -1;
}

// The element of an open overlay that takes the focus first: the one marked initial, else the
// first.
int overlay_entry(const ViewState& v) {
    int first = -1;
    for (size_t i = 0; i < v.m_elements.size(); ++i) {
        const Element& e = v.m_elements[i];
        if (e.part != Part::Overlay || !focusable(e)) continue;
        if (e.initial) return static_cast<int>(i);
        if (first < 0) first = static_cast<int>(i);
    }
    return first;
}

}  // namespace

void sort_reading_order(std::vector<Element>& elements, double width, bool rtl) {
    struct Key {
        int part;
        int card;  // 0 for an overlay's card, read before what lies on it
        int line;
        double x;
        size_t at;
    };
    const auto start_x = [&](const RectF& r) { return rtl ? width - r.x - r.w : double(r.x); };
    const auto is_card = [](const Element& e) {
        return e.role == Role::Alert || e.role == Role::Dialog;
    };
    // Lines: elements taken from the top; one starts a new line when it begins at or below the
    // bottom of everything on the current line, so that side-by-side elements of different
    // heights share a line and read from the start edge.
    std::vector<size_t> by_top(elements.size());
    for (size_t i = 0; i < by_top.size(); ++i)
        by_top[i] = i;
    std::stable_sort(by_top.begin(), by_top.end(), [&](size_t a, size_t b) {
        if (elements[a].part != elements[b].part) return elements[a].part < elements[b].part;
        return elements[a].rect.y < elements[b].rect.y;
    });
    std::vector<Key> keys(elements.size());
    int line = 0;
    double line_bottom = -1e300;
    int part = -1;
    for (const size_t i : by_top) {
        const Element& e = elements[i];
        if (static_cast<int>(e.part) != part) {
            part = static_cast<int>(e.part);
            line_bottom = -1e300;
        }
        if (!is_card(e)) {
            if (e.rect.y >= line_bottom) {
                ++line;
                line_bottom = e.rect.y + e.rect.h;
            } else {
                line_bottom = std::max(line_bottom, double(e.rect.y + e.rect.h));
            }
        }
        keys[i] = Key{part, is_card(e) ? 0 : 1, line, start_x(e.rect), i};
    }
    std::vector<size_t> order(elements.size());
    for (size_t i = 0; i < order.size(); ++i)
        order[i] = i;
    std::sort(order.begin(), order.end(), [&](size_t a, size_t b) {
        const Key& ka = keys[a];
        const Key& kb = keys[b];
        return std::tie(ka.part, ka.card, ka.line, ka.x, ka.at) <
               std::tie(kb.part, kb.card, kb.line, kb.x, kb.at);
    });
    std::vector<Element> sorted;
    sorted.reserve(elements.size());
    for (const size_t i : order)
        sorted.push_back(std::move(elements[i]));
    elements = std::move(sorted);
}

bool settle_focus(ViewState& v) {
    const Act was_act = v.m_focus_act;
    const int32_t was_index = v.m_focus_index;
    const bool overlay = v.m_painted_overlay != Overlay::None;
    const bool in_overlay = v.m_focus_act != Act::None && v.m_focus_part == Part::Overlay;
    int found = focused_element(v);

    if (overlay) {
        if (!in_overlay) {
            // An overlay opened: what had the focus waits for it to close.
            v.m_focus_base_act = v.m_focus_act;
            v.m_focus_base_index = v.m_focus_index;
            v.m_focus_base_part = v.m_focus_part;
        }
        if (!in_overlay || found < 0) {
            found = overlay_entry(v);
            if (found >= 0) focus_on(v, v.m_elements[static_cast<size_t>(found)]);
        }
    } else {
        Part part = v.m_focus_part;
        int slot = 0;
        if (in_overlay) {
            // Back from an overlay, to where the focus was before it opened.
            v.m_focus_act = v.m_focus_base_act;
            v.m_focus_index = v.m_focus_base_index;
            v.m_focus_part = part = v.m_focus_base_part;
            v.m_focus_base_act = Act::None;
            found = focused_element(v);
        }
        if (found >= 0) {
            v.m_focus_part = v.m_elements[static_cast<size_t>(found)].part;
        } else if (v.m_focus_act != Act::None) {
            slot = v.m_focus_slot;
            found = fallback(v, v.m_focus_act, v.m_focus_index, part, slot);
            if (found >= 0) {
                focus_on(v, v.m_elements[static_cast<size_t>(found)]);
            } else {
                v.m_focus_act = Act::None;
                v.m_focus_index = 0;
            }
        }
    }
    if (found >= 0 && v.m_elements[static_cast<size_t>(found)].shown) {
        v.m_focus_slot = slot_in_part(v, found);
    }
    return v.m_focus_act != was_act || v.m_focus_index != was_index;
}

}  // namespace focus
