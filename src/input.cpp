#include "input.h"

#include <algorithm>

#include "app.h"

namespace input {

void on_motion(App& app, double x, double y) {
    ViewState& v = app.view();
    v.m_mouse_x = x;
    v.m_mouse_y = y;
    const HitTarget hit = v.hit_test(x, y);
    if (hit.act != v.m_hover_act || hit.index != v.m_hover_index) {
        v.m_hover_act = hit.act;
        v.m_hover_index = hit.index;
        app.request_redraw();
    } else if (v.m_hover_act == Act::LegendEntry || v.m_highlight_group >= 0) {
        app.request_redraw();
    }
}

void on_click(App& app, double x, double y, bool /*right_button*/) {
    ViewState& v = app.view();
    ScanSession& s = app.session();
    const HitTarget hit = v.hit_test(x, y);
    switch (hit.act) {
        case Act::None:
            if (v.m_overlay != Overlay::None) v.m_overlay = Overlay::None;
            break;
        case Act::SelectOverview:
            v.m_selection.clear();
            v.m_scroll = 0;
            break;
        case Act::SelectManual:
            v.m_selection = kManualPage;
            v.m_scroll = 0;
            break;
        case Act::Rescan:
            if (!s.m_scanning && !s.m_cleaning) s.start_scan();
            break;
        case Act::CancelScan:
            s.m_cancel->store(true);
            break;
        case Act::CloseOverlay:
            v.m_overlay = Overlay::None;
            break;
        case Act::DialogButton:
            v.m_overlay = Overlay::None;
            if (hit.index == kDialogShowManualList) {
                v.m_selection = kManualPage;
                v.m_scroll = 0;
            }
            break;
        default:
            break;
    }
    app.request_redraw();
}

void on_key(App& app, guint keyval, guint state) {
    const bool control = (state & GDK_CONTROL_MASK) != 0;
    if (keyval == GDK_KEY_F5 || (control && keyval == GDK_KEY_r)) {
        app.session().start_scan();
        app.request_redraw();
    }
}

void on_scroll(App& app, double x, double y, double dy) {
    ViewState& v = app.view();
    const RectF sidebar =
        v.m_rtl ? RectF{static_cast<float>(v.m_width - v.m_r_sidebar.x - v.m_r_sidebar.w),
                        v.m_r_sidebar.y, v.m_r_sidebar.w, v.m_r_sidebar.h}
                : v.m_r_sidebar;
    if (sidebar.contains(x, y)) {
        const double limit = std::max(0.0, v.m_sidebar_height - v.m_r_sidebar.h);
        v.m_sidebar_scroll = std::clamp(v.m_sidebar_scroll + dy, 0.0, limit);
    } else {
        const double limit = std::max(0.0, v.m_content_height - v.m_r_content.h);
        v.m_scroll = std::clamp(v.m_scroll + dy, 0.0, limit);
    }
    app.request_redraw();
}

}  // namespace input
