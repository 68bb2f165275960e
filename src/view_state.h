#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "rect.h"

// What the window shows, on the interface thread only: the page, scrolling, the pointer's hover,
// the open overlay with its dialog, the file-manager field, and what the last paint laid out and
// registered. Input writes it; the pages read it.

// What a click on a hit target does.
enum class Act : int32_t {
    None = 0,
    SelectOverview = 1,
    SelectCategory = 2,
    SelectManual = 3,
    OpenManualItem = 4,
    Rescan = 5,
    CancelScan = 6,
    AppMenu = 7,
    SettingsTheme = 8,
    SettingsLang = 9,
    ChooseProjects = 10,
    ResetProjects = 11,
    EditFileManager = 12,
    ClearFileManager = 13,
    TestFileManager = 14,
    About = 15,
    LinkWebsite = 16,
    ToggleItem = 17,
    SelectAllSafe = 18,
    SelectNone = 19,
    RevealItem = 20,
    RevealCategory = 21,
    Clean = 22,
    TopConsumer = 23,
    LegendEntry = 24,
    DialogButton = 25,
    MenuItem = 26,
    CloseOverlay = 27,
};

// One clickable rectangle of the last paint.
struct HitTarget {
    RectF rect;           // window coordinates, already mirrored for right to left
    Act act = Act::None;  // what a click does
    int32_t index = 0;    // which element; its meaning depends on act
};

// What covers the window; one at a time.
enum class Overlay : int32_t { None = 0, Dialog = 1, About = 2, Settings = 3 };

// What a dialog button does once it has closed the dialog; also its target's index.
enum DialogId : int32_t {
    kDialogDismiss = 0,         // nothing more
    kDialogStartDeletion = 1,   // start deleting the ticked items
    kDialogShowManualList = 3,  // open the remove-by-hand page
};

// One button of the dialog overlay.
struct DialogButton {
    int32_t id = kDialogDismiss;  // a DialogId; any other value only closes the dialog
    std::string label;            // translated
    bool destructive = false;     // performs the destructive act; drawn prominent
    bool cancel = false;          // only dismisses the dialog
};

// The value of m_selection that stands for the remove-by-hand page. Category ids are lower camel
// case, so none can equal it.
inline constexpr const char kManualPage[] = "__manual__";

struct ViewState {
    // The page: empty for the overview, kManualPage, or a category id (which may have vanished
    // after a rescan; that page then shows the overview).
    std::string m_selection;
    double m_scroll = 0;          // content page offset, clamped by input
    double m_content_height = 0;  // height the content page drew in the last paint
    double m_sidebar_scroll = 0;  // sidebar offset
    double m_sidebar_height = 0;  // height of the sidebar's list in the last paint

    // The last paint: its targets in registration order, its size, direction and bands.
    std::vector<HitTarget> m_targets;
    double m_width = 0, m_height = 0;
    bool m_rtl = false;
    RectF m_r_toolbar, m_r_sidebar, m_r_content, m_r_footer;  // unmirrored

    double m_mouse_x = -1, m_mouse_y = -1;  // -1 once the pointer left the window
    Act m_hover_act = Act::None;            // the target under the pointer
    int32_t m_hover_index = 0;
    int32_t m_highlight_group = -1;  // the legend's picked group, or -1

    Overlay m_overlay = Overlay::None;
    std::string m_dialog_title;
    std::string m_dialog_message;  // may hold line feeds
    std::vector<DialogButton> m_dialog_buttons;

    bool m_fm_editing = false;  // the file-manager field has the keyboard
    std::string m_fm_text;
    size_t m_fm_caret = 0;             // byte offset, always on a character boundary
    std::string m_fm_detected;         // the system's file manager as last detected
    bool m_fm_detected_valid = false;  // m_fm_detected is current

    // Opens the dialog overlay with these texts and buttons, replacing any open overlay.
    void show_dialog(std::string title, std::string message, std::vector<DialogButton> buttons) {
        m_dialog_title = std::move(title);
        m_dialog_message = std::move(message);
        m_dialog_buttons = std::move(buttons);
        m_overlay = Overlay::Dialog;
    }

    // The last target registered in the last paint that contains (x, y); edges count as inside.
    // Act::None with index 0 when none does.
    HitTarget hit_test(double x, double y) const {
        HitTarget hit;
        for (const HitTarget& t : m_targets) {
            if (t.rect.contains(x, y)) hit = t;
        }
        if (hit.act == Act::None) hit.index = 0;
        return hit;
    }
};
