// Pointer, wheel and keys, turned into actions.
//
// Sections: clicks · motion and scrolling · the paint's layout · focus keys · keys · the command
// field.

#include "input.h"

#include <algorithm>
#include <vector>

#include "actions.h"
#include "focus.h"
#include "frame.h"
#include "painter.h"
#include "scan_session.h"
#include "text_field.h"

namespace input {

namespace {

constexpr double kScrollStep = 60;

// The page step of Page Up and Page Down.
double page_step(const ViewState& v) {
    return std::max(static_cast<double>(v.m_r_content.h) - 60, 80.0);
}

}  // namespace

// [SECTION] clicks

void on_click(Port& port, double x, double y, bool right_button) {
    ViewState& v = port.view();
    const HitTarget hit = v.hit_test(x, y);
    // The focus follows a click onto a control, as a toolkit's buttons take it; it stays unseen
    // until a Tab shows it.
    for (const Element& e : v.m_elements) {
        if (e.shown && e.act == hit.act && e.index == hit.index && hit.act != Act::None) {
            v.m_focus_act = e.act;
            v.m_focus_index = e.index;
            v.m_focus_part = e.part;
            break;
        }
    }
    actions::perform(port, hit.act, hit.index, right_button);
}

// [SECTION] motion and scrolling

void on_motion(Port& port, double x, double y) {
    ViewState& v = port.view();
    v.m_mouse_x = x;
    v.m_mouse_y = y;
    const HitTarget hit = v.hit_test(x, y);
    if (hit.act != v.m_hover_act || hit.index != v.m_hover_index) {
        v.m_hover_act = hit.act;
        v.m_hover_index = hit.index;
        port.request_redraw();
    } else if (v.m_hover_act == Act::LegendEntry || v.m_highlight_group >= 0) {
        port.request_redraw();
    }
}

void on_leave(Port& port) {
    ViewState& v = port.view();
    v.m_hover_act = Act::None;
    v.m_mouse_x = -1;
    v.m_mouse_y = -1;
    port.request_redraw();
}

void on_scroll(Port& port, double x, double y, double dy) {
    ViewState& v = port.view();
    const RectF side = v.m_r_sidebar;
    const RectF on_screen =
        v.m_rtl ? rect_of(v.m_width - side.x - side.w, side.y, side.w, side.h) : side;
    const RectF content = v.m_r_content;
    const RectF content_on_screen =
        v.m_rtl ? rect_of(v.m_width - content.x - content.w, content.y, content.w, content.h)
                : content;
    if (on_screen.contains(x, y)) {
        v.m_sidebar_scroll = focus::clamped(v.m_sidebar_scroll, dy, v.m_sidebar_height, side.h);
    } else if (content_on_screen.contains(x, y)) {
        v.m_scroll = focus::clamped(v.m_scroll, dy, v.m_content_height, v.m_r_content.h);
    } else {
        // Over the toolbar or the footer the wheel moves nothing hidden beneath them.
        return;
    }
    port.request_redraw();
}

// [SECTION] the paint's layout

bool take_layout(ViewState& v, const Painter& p, const Laid& laid, double width, double height) {
    v.m_width = width;
    v.m_height = height;
    v.m_rtl = p.rtl();
    v.m_targets = p.targets();
    v.m_content_height = laid.content_height;
    v.m_sidebar_height = laid.sidebar_height;
    v.m_r_toolbar = laid.bands.toolbar;
    v.m_r_sidebar = laid.bands.sidebar;
    v.m_r_content = laid.bands.content;
    v.m_r_footer = laid.bands.footer;
    v.m_elements = p.elements();
    focus::sort_reading_order(v.m_elements, width, p.rtl());
    v.m_painted_overlay = v.m_overlay;
    return focus::settle_focus(v);
}

// [SECTION] focus keys

void move_focus(Port& port, bool backwards) {
    port.layout_now();
    ViewState& v = port.view();
    const std::vector<int> order = focus::reachable(v);
    if (order.empty()) return;
    const int n = static_cast<int>(order.size());
    const int current = focus::focused_element(v);
    const auto at = std::find(order.begin(), order.end(), current);
    int pos = 0;
    if (at == order.end()) {
        pos = backwards ? n - 1 : 0;
    } else if (!v.m_focus_visible) {
        // The first Tab shows the focus where it already is.
        pos = static_cast<int>(at - order.begin());
    } else {
        // Wrapping, so that the focus is never trapped at either end.
        pos = (static_cast<int>(at - order.begin()) + (backwards ? n - 1 : 1)) % n;
    }
    v.m_focus_visible = true;
    const Element& e = v.m_elements[static_cast<size_t>(order[static_cast<size_t>(pos)])];
    focus::focus_on(v, e);
    focus::scroll_into_view(v, e);
    port.request_redraw();
}

namespace {

// Moves the focus within its list by `step` positions of the list's reading order; false when
// the focus is not in a list, so that the key does what it does elsewhere.
bool move_in_list(Port& port, int step_items, int step_rows) {
    port.layout_now();
    ViewState& v = port.view();
    if (!v.m_focus_visible) return false;
    const int current = focus::focused_element(v);
    if (current < 0) return false;
    const Element& here = v.m_elements[static_cast<size_t>(current)];
    if (here.list == kNoList) return false;
    std::vector<int> list;
    for (size_t i = 0; i < v.m_elements.size(); ++i) {
        const Element& e = v.m_elements[i];
        if (focus::focusable(e) && e.list == here.list && e.part == here.part) {
            list.push_back(static_cast<int>(i));
        }
    }
    const int pos = static_cast<int>(std::find(list.begin(), list.end(), current) - list.begin());
    const int step = step_rows != 0 ? step_rows * here.columns : step_items;
    // A list of one column is a column: left and right do not move in it.
    if (step_rows == 0 && here.columns == 1) return true;
    const int to = pos + step;
    if (to < 0 || to >= static_cast<int>(list.size())) return true;
    const Element& e = v.m_elements[static_cast<size_t>(list[static_cast<size_t>(to)])];
    focus::focus_on(v, e);
    focus::scroll_into_view(v, e);
    port.request_redraw();
    return true;
}

// Does what a click on the focused element does; nothing while the focus is not shown. An
// element scrolled out of sight (by the wheel, after the focus came to it) is brought into view
// instead: a key never acts on what the user cannot see.
void activate(Port& port, bool secondary) {
    port.layout_now();
    ViewState& v = port.view();
    if (!v.m_focus_visible) return;
    const int current = focus::focused_element(v);
    if (current < 0) return;
    const Element& e = v.m_elements[static_cast<size_t>(current)];
    if (!focus::in_view(e)) {
        focus::scroll_into_view(v, e);
        port.request_redraw();
        return;
    }
    actions::perform(port, e.act, e.index, secondary);
}

// K: keeps the item whose card or pin has the focus, or stops keeping it; anything else focused,
// or an open overlay, leaves it alone.
void keep_focused(Port& port) {
    ViewState& v = port.view();
    if (v.m_overlay != Overlay::None) return;
    const int current = focus::focused_element(v);
    if (current < 0) return;
    const Element& e = v.m_elements[static_cast<size_t>(current)];
    if (e.act != Act::ToggleItem && e.act != Act::ToggleKeep) return;
    actions::perform(port, Act::ToggleKeep, e.index, false);
}

}  // namespace

// [SECTION] keys

guint latin_keyval(guint keyval, const guint* group_keyvals, int n) {
    const auto is_latin = [](guint k) {
        return (k >= GDK_KEY_a && k <= GDK_KEY_z) || (k >= GDK_KEY_A && k <= GDK_KEY_Z);
    };
    if (is_latin(keyval)) return keyval;
    for (int i = 0; i < n; ++i) {
        if (is_latin(group_keyvals[i])) return gdk_keyval_to_lower(group_keyvals[i]);
    }
    // A character of another script whose key has no letter may still carry a Latin sign (the
    // comma of Control+, is on the Cyrillic be key).
    if (keyval > 0x7E && gdk_keyval_to_unicode(keyval) != 0) {
        for (int i = 0; i < n; ++i) {
            if (group_keyvals[i] > 0x20 && group_keyvals[i] <= 0x7E) return group_keyvals[i];
        }
    }
    return keyval;
}

void on_key(Port& port, const Key& key) {
    ViewState& v = port.view();
    ScanSession& s = port.session();
    const bool control = (key.state & GDK_CONTROL_MASK) != 0;
    const bool shift = (key.state & GDK_SHIFT_MASK) != 0;
    const guint letter = gdk_keyval_to_lower(key.latin);
    // Quitting and moving the focus come before the command field, which would otherwise take
    // Control+Q as a letter and Tab as the end of editing only.
    if (control && letter == GDK_KEY_q) {
        port.quit();
        return;
    }
    if (key.keyval == GDK_KEY_Tab || key.keyval == GDK_KEY_ISO_Left_Tab ||
        key.keyval == GDK_KEY_KP_Tab) {
        actions::fm_commit(port);
        move_focus(port, shift || key.keyval == GDK_KEY_ISO_Left_Tab);
        return;
    }
    if (v.m_fm_editing && v.m_overlay == Overlay::Settings && fm_key(port, key)) {
        port.request_redraw();
        return;
    }
    const bool rtl = v.m_rtl;
    const double ch = v.m_r_content.h;
    switch (key.keyval) {
        case GDK_KEY_Escape:
            if (v.m_overlay != Overlay::None) actions::close_overlay(port);
            return;
        case GDK_KEY_F5:
            break;
        case GDK_KEY_F1:
            actions::open_shortcuts(port);
            return;
        case GDK_KEY_Return:
        case GDK_KEY_KP_Enter:
        case GDK_KEY_ISO_Enter:
        case GDK_KEY_space:
        case GDK_KEY_KP_Space:
            activate(port, false);
            return;
        case GDK_KEY_Menu:
            activate(port, true);
            return;
        case GDK_KEY_F10:
            if (shift) activate(port, true);
            return;
        case GDK_KEY_Delete:
        case GDK_KEY_KP_Delete:
            if (v.m_overlay == Overlay::None) {
                actions::confirm_clean(port);
                port.request_redraw();
            }
            return;
        case GDK_KEY_Left:
            move_in_list(port, rtl ? 1 : -1, 0);
            return;
        case GDK_KEY_Right:
            move_in_list(port, rtl ? -1 : 1, 0);
            return;
        case GDK_KEY_Down:
            if (move_in_list(port, 0, 1)) return;
            v.m_scroll = focus::clamped(v.m_scroll, kScrollStep, v.m_content_height, ch);
            port.request_redraw();
            return;
        case GDK_KEY_Page_Down:
            v.m_scroll = focus::clamped(v.m_scroll, page_step(v), v.m_content_height, ch);
            port.request_redraw();
            return;
        case GDK_KEY_Up:
            if (move_in_list(port, 0, -1)) return;
            v.m_scroll = std::max(0.0, v.m_scroll - kScrollStep);
            port.request_redraw();
            return;
        case GDK_KEY_Page_Up:
            v.m_scroll = std::max(0.0, v.m_scroll - page_step(v));
            port.request_redraw();
            return;
        case GDK_KEY_Home:
            v.m_scroll = 0;
            port.request_redraw();
            return;
        default:
            if (control && letter == GDK_KEY_a) {
                if (v.m_overlay != Overlay::None) return;
                if (actions::tick_page(port, shift)) port.request_redraw();
                return;
            }
            if (control && shift && letter == GDK_KEY_s) {
                if (v.m_overlay != Overlay::None) return;
                if (actions::tick_stale_page(port)) port.request_redraw();
                return;
            }
            if (!control && letter == GDK_KEY_k) {
                keep_focused(port);
                return;
            }
            if (control && key.latin == GDK_KEY_comma) {
                if (v.m_overlay != Overlay::Settings) actions::open_settings(port);
                return;
            }
            if (!(control && key.latin == GDK_KEY_r)) return;
            break;
    }
    // F5 or Control+R. Unlike the Rescan button they restart a running scan; while a deletion
    // runs or waits they do nothing, as the button does.
    if (!s.can_rescan(true)) return;
    s.start_scan();
    port.request_redraw();
}

// [SECTION] the command field

bool fm_key(Port& port, const Key& key) {
    ViewState& v = port.view();
    std::string& text = v.m_fm_text;
    size_t& caret = v.m_fm_caret;
    const bool control = (key.state & GDK_CONTROL_MASK) != 0;
    if (control && (key.latin == GDK_KEY_v || key.latin == GDK_KEY_V)) {
        text_field::paste(text, caret, port.clipboard_text());
        return true;
    }
    switch (key.keyval) {
        case GDK_KEY_BackSpace:
            text_field::backspace(text, caret);
            return true;
        case GDK_KEY_Delete:
            text_field::delete_forward(text, caret);
            return true;
        case GDK_KEY_Left:
            text_field::move_left(text, caret);
            return true;
        case GDK_KEY_Right:
            text_field::move_right(text, caret);
            return true;
        case GDK_KEY_Home:
            caret = 0;
            return true;
        case GDK_KEY_End:
            caret = text.size();
            return true;
        case GDK_KEY_Return:
        case GDK_KEY_KP_Enter:
        case GDK_KEY_Tab:
        case GDK_KEY_Escape:
            actions::fm_commit(port);
            return true;
        default:
            return text_field::type_char(text, caret, gdk_keyval_to_unicode(key.keyval));
    }
}

}  // namespace input
