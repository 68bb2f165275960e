#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "rect.h"

// What the window shows, on the interface thread only: the page, scrolling, the pointer's hover,
// the open overlay with its dialog, the file-manager field, and what the last paint laid out and
// registered. Input and the actions write it; the pages read it.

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
    EditFileManager = 12,
    ClearFileManager = 13,
    TestFileManager = 14,
    About = 15,
    LinkWebsite = 16,
    ToggleItem = 17,
    SelectAllSafe = 18,
    SelectNone = 19,
    RevealCategory = 21,
    Clean = 22,
    TopConsumer = 23,
    LegendEntry = 24,
    DialogButton = 25,
    CloseOverlay = 27,
    SelectStale = 28,
    SettingsStale = 29,
    ToggleKeep = 60,  // an item card's pin: index as ToggleItem's
    Unkeep = 61,      // the Settings card's ×: index into the kept paths it lists
};

// Whether a target with `act` has a secondary action (a right click, the Menu key, Shift+F10, a
// screen reader's second action): showing the item, or the category's folder, in the file
// manager instead of ticking or opening it.
inline constexpr bool has_secondary(Act act) {
    return act == Act::ToggleItem || act == Act::SelectCategory;
}

// Where a target acts when nothing limits it: the whole window and beyond.
inline constexpr RectF kAnywhere{-1e9f, -1e9f, 2e9f, 2e9f};

// One clickable rectangle of the last paint.
struct HitTarget {
    RectF rect;           // window coordinates, already mirrored for right to left
    Act act = Act::None;  // what a click does
    int32_t index = 0;    // which element; its meaning depends on act
    // The band the target shows in (mirrored like rect): a row or card scrolled partly under the
    // toolbar, a page's header or the footer acts only on the part of it that is still seen.
    RectF reach = kAnywhere;
};

// What covers the window; one at a time.
enum class Overlay : int32_t { None = 0, Dialog = 1, About = 2, Settings = 3, Shortcuts = 4 };

// The parts of the window in reading order: the keyboard's focus and a screen reader go through
// them in this order, and within an open overlay only through the overlay.
enum class Part : int32_t {
    Toolbar = 0,
    Sidebar = 1,
    PageButtons = 2,
    Cards = 3,
    Footer = 4,
    Overlay = 5
};

// What an element is to a screen reader.
enum class Role : int32_t {
    PushButton = 0,
    ListItem = 1,     // a sidebar row, a consumer or legend row
    CheckBox = 2,     // an item card
    RadioButton = 3,  // a theme, language or stale period choice
    Link = 4,
    Label = 5,   // text that is read but not clicked
    Alert = 6,   // the dialog: its title and message
    Dialog = 7,  // the About, Settings and shortcuts cards
    Entry = 8,   // the file-manager command field
    ProgressBar = 9,
    ToggleButton = 10,  // an item card's keep pin
};

// Which offset scrolls an element into view.
enum class Scroller : int32_t { None = 0, Sidebar = 1, Content = 2 };

// The lists the arrow keys move in; 0 for an element in none.
enum ListId : int8_t {
    kNoList = 0,
    kListSidebar = 1,
    kListCards = 2,
    kListLegend = 3,
    kListConsumers = 4,
    kListThemes = 5,
    kListLanguages = 6,
    kListStaleDays = 7,
};

// One element of the last paint as the keyboard and a screen reader know it: every hit target
// that stands for a control has one with the very same rectangle, action and index, and a few
// elements are only read (the footer's amount, a dialog as an alert). An element laid out outside
// its band (a sidebar row or a card scrolled away) is kept unshown, with no target, so that the
// focus can move to it and scroll it into view.
struct Element {
    RectF rect{};         // window coordinates, mirrored like the targets
    Act act = Act::None;  // its target's action; None for an element that is only read
    int32_t index = 0;    // its target's index
    Role role = Role::Label;
    Part part = Part::Toolbar;
    std::string name{};         // what a screen reader says first
    std::string description{};  // what it may say after
    std::string text{};         // the editable text of an entry
    int8_t checked = -1;        // 0 or 1 for a check box or choice, -1 for anything else
    bool selected = false;      // the sidebar row of the page shown
    bool enabled = true;
    bool shown = true;     // painted and registered; false for one laid out outside its band
    bool initial = false;  // takes the focus when its overlay opens
    int8_t list = kNoList;
    int8_t columns = 1;                   // of a grid list: Up and Down move by this many
    Scroller scroller = Scroller::None;   // what brings it into view
    float band_top = 0, band_bottom = 0;  // where it must lie to be in view
    double value = -1;                    // a progress bar's fraction, 0 to 1
};

// What a dialog button does once it has closed the dialog; also its target's index.
enum DialogId : int32_t {
    kDialogDismiss = 0,         // nothing more
    kDialogStartDeletion = 1,   // start deleting the ticked items
    kDialogShowManualList = 3,  // open the remove-by-hand page
    kDialogCopyAddress = 4,     // put the website's address on the clipboard
};

// The index a settings choice's target reports: one theme each, the automatic language
// followed by language i of I18n::available() at kSettingsLanguage + i, and one per choice of
// the days after which a project is stale.
enum SettingsId : int32_t {
    kSettingsThemeAuto = 100,
    kSettingsThemeLight = 101,
    kSettingsThemeDark = 102,
    kSettingsLanguageAuto = 200,
    kSettingsLanguage = 201,
    kSettingsStale30 = 300,
    kSettingsStale90 = 301,
    kSettingsStale180 = 302,
    kSettingsStale365 = 303,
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

    // The last paint: its targets in registration order, its elements in reading order, its
    // size, direction and bands.
    std::vector<HitTarget> m_targets;
    std::vector<Element> m_elements;
    Overlay m_painted_overlay = Overlay::None;  // the overlay the last paint drew
    double m_width = 0, m_height = 0;
    bool m_rtl = false;
    RectF m_r_toolbar, m_r_sidebar, m_r_content, m_r_footer;  // unmirrored

    double m_mouse_x = -1, m_mouse_y = -1;  // -1 once the pointer left the window
    Act m_hover_act = Act::None;            // the target under the pointer
    int32_t m_hover_index = 0;
    int32_t m_highlight_group = -1;  // the legend's picked group, or -1

    // The keyboard's focus: the element (action, index) it rests on, so that it outlives the paint
    // it was chosen in. It is not drawn until the first Tab. m_focus_base is where it was before an
    // overlay opened, for when the overlay closes.
    bool m_focus_visible = false;
    Act m_focus_act = Act::None;
    int32_t m_focus_index = 0;
    Part m_focus_part = Part::Toolbar;
    int32_t m_focus_slot = 0;  // its place among the shown elements of its part
    Act m_focus_base_act = Act::None;
    int32_t m_focus_base_index = 0;
    Part m_focus_base_part = Part::Toolbar;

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

    // The last target registered in the last paint whose rectangle and reach both contain
    // (x, y); edges count as inside. Act::None with index 0 when none does.
    HitTarget hit_test(double x, double y) const {
        HitTarget hit;
        for (const HitTarget& t : m_targets) {
            if (t.rect.contains(x, y) && t.reach.contains(x, y)) hit = t;
        }
        if (hit.act == Act::None) hit.index = 0;
        return hit;
    }
};
