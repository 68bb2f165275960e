// Pointer and keyboard, the command field and the dialogs of the cleaning flow.
//
// Sections: helpers · dialogs · clicks · motion and scrolling · focus · keys · the command field.

#include "input.h"

#include <algorithm>
#include <mutex>

#include "app.h"
#include "build_info.h"
#include "catalog.h"
#include "desktop.h"
#include "format.h"
#include "i18n.h"
#include "paths.h"
#include "settings.h"
#include "text_field.h"

namespace input {

namespace {

constexpr double kScrollStep = 60;

const char* tr(const char* key) {
    return I18n::instance().tr(key);
}

// The scroll offset `offset + d`, held between 0 and what the content leaves to see.
double clamped(double offset, double d, double content, double visible) {
    return std::clamp(offset + d, 0.0, std::max(0.0, content - visible));
}

// The page step of Page Up and Page Down.
double page_step(const ViewState& v) {
    return std::max(static_cast<double>(v.m_r_content.h) - 60, 80.0);
}

// The selected category's page, or null on the overview and the remove-by-hand page. Caller
// holds the session's lock.
CatState* current(App& app) {
    return model::find(app.session().m_cats, app.view().m_selection);
}

void show_page(ViewState& v, std::string selection) {
    v.m_selection = std::move(selection);
    v.m_scroll = 0;
}

// The path of category `index`, or empty when the list no longer has it.
std::string category_path(App& app, int32_t index) {
    std::lock_guard<std::mutex> lock(app.session().m_mutex);
    const auto& cats = app.session().m_cats;
    if (index < 0 || index >= static_cast<int32_t>(cats.size())) return {};
    return cats[static_cast<size_t>(index)].def.path;
}

void open_settings(App& app) {
    ViewState& v = app.view();
    v.m_fm_text = SettingsStore::instance().get().file_manager_command;
    v.m_fm_editing = false;
    v.m_fm_caret = v.m_fm_text.size();
    v.m_overlay = Overlay::Settings;
    // The card shows the last known name until the lookup answers, which may take two seconds
    // when nothing owns the file manager's name: the paint never waits for it.
    v.m_fm_detected_valid = false;
    app.detect_file_manager();
}

// Starts deleting what is ticked, or queues it behind the running scan; the dialog is closed
// either way.
void start_deletion(App& app) {
    app.start_deletion();
}

// The ticks the confirmation counted are held while the deletion waits for the scan, so that it
// deletes what the user confirmed and nothing more.
bool ticks_held(App& app) {
    return app.session().m_clean_queued;
}

}  // namespace

// [SECTION] dialogs

void confirm_clean(App& app) {
    int32_t count = 0;
    int64_t size = 0;
    {
        std::lock_guard<std::mutex> lock(app.session().m_mutex);
        count = model::selected_count(app.session().m_cats);
        size = model::selected_size(app.session().m_cats);
    }
    // While a deletion runs or waits, its items are still ticked: asking again would offer them
    // once more.
    if (count == 0 || app.session().deletion_busy()) return;
    const I18n& i18n = I18n::instance();
    // xgettext: the number of items, the size they take
    const std::string message = i18n.trn("%s item · %s", count, i18n.ltr(fmt::count(count)).c_str(),
                                         i18n.ltr(fmt::bytes(size)).c_str()) +
                                "\n" +
                                tr("This cannot be undone. Caches and build folders are recreated "
                                   "by their tools; anything marked Risky is not.");
    app.show_dialog(tr("Delete permanently?"), message,
                    {DialogButton{kDialogStartDeletion, tr("Delete permanently"), true, false},
                     DialogButton{kDialogDismiss, tr("Cancel"), false, true}});
}

void reveal_or_explain(App& app, const std::string& path) {
    std::string problem;
    if (shell_ops::reveal_in_file_manager(path, &problem)) return;
    // The user's own command is to blame when it is at fault, not a file manager that was never
    // asked.
    const std::string why = problem.empty()
                                ? std::string(tr("No file manager answered. The folder is here:"))
                                : problem + "\n" + tr("The folder is here:");
    app.show_dialog(tr("Could not open the file manager"),
                    why + "\n\n" + I18n::instance().ltr(path),
                    {DialogButton{kDialogDismiss, tr("Close"), false, true}});
}

// [SECTION] clicks

void on_click(App& app, double x, double y, bool right_button) {
    ViewState& v = app.view();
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
    perform(app, hit.act, hit.index, right_button);
}

void perform(App& app, Act act, int32_t index, bool secondary) {
    ViewState& v = app.view();
    ScanSession& s = app.session();
    const HitTarget hit{RectF{}, act, act == Act::None ? 0 : index};

    if (secondary && (hit.act == Act::ToggleItem || hit.act == Act::SelectCategory)) {
        if (v.m_fm_editing) fm_commit(app);
        std::string path;
        if (hit.act == Act::ToggleItem) {
            std::lock_guard<std::mutex> lock(s.m_mutex);
            const CatState* c = current(app);
            if (c && hit.index >= 0 && hit.index < static_cast<int32_t>(c->items().size())) {
                path = c->items()[static_cast<size_t>(hit.index)].path;
            }
        } else {
            path = category_path(app, hit.index);
        }
        // A copy, revealed with the lock released: a file manager that takes its full two
        // seconds must not hold up a scan that wants to publish.
        if (!path.empty()) reveal_or_explain(app, path);
        app.request_redraw();
        return;
    }

    if (v.m_fm_editing) {
        if (hit.act == Act::EditFileManager) {
            v.m_fm_caret = v.m_fm_text.size();
            app.request_redraw();
            return;
        }
        fm_commit(app);
    }
    if (v.m_overlay != Overlay::None && hit.act == Act::None) {
        v.m_overlay = Overlay::None;
        app.request_redraw();
        return;
    }

    Settings& settings = SettingsStore::instance().mutable_get();
    switch (hit.act) {
        case Act::None:
        case Act::ResetProjects:
        case Act::RevealItem:
        case Act::MenuItem:
            break;
        case Act::SelectOverview:
            show_page(v, "");
            break;
        case Act::SelectCategory:
        case Act::TopConsumer: {
            std::lock_guard<std::mutex> lock(s.m_mutex);
            if (hit.index >= 0 && hit.index < static_cast<int32_t>(s.m_cats.size())) {
                show_page(v, s.m_cats[static_cast<size_t>(hit.index)].def.id);
            }
            break;
        }
        case Act::SelectManual:
            show_page(v, kManualPage);
            break;
        case Act::OpenManualItem: {
            std::string path;
            {
                std::lock_guard<std::mutex> lock(s.m_mutex);
                if (hit.index >= 0 && hit.index < static_cast<int32_t>(s.m_manual.size())) {
                    path = s.m_manual[static_cast<size_t>(hit.index)].path;
                }
            }
            if (!path.empty()) reveal_or_explain(app, path);
            break;
        }
        case Act::Rescan:
            if (!s.m_scanning && !s.deletion_busy()) s.start_scan();
            break;
        case Act::CancelScan:
            s.m_cancel->store(true);
            break;
        case Act::AppMenu:
            if (v.m_overlay == Overlay::Settings) {
                fm_commit(app);
                v.m_overlay = Overlay::None;
            } else {
                open_settings(app);
            }
            break;
        case Act::SettingsTheme:
            settings.theme = hit.index == kSettingsThemeLight  ? "light"
                             : hit.index == kSettingsThemeDark ? "dark"
                                                               : "auto";
            SettingsStore::instance().save();
            app.apply_theme();
            break;
        case Act::SettingsLang: {
            const std::vector<LanguageInfo> langs = I18n::available();
            if (hit.index == kSettingsLanguageAuto) {
                settings.language = "auto";
            } else if (hit.index >= kSettingsLanguage &&
                       hit.index - kSettingsLanguage < static_cast<int32_t>(langs.size())) {
                settings.language = langs[static_cast<size_t>(hit.index - kSettingsLanguage)].code;
            }
            I18n::instance().set_language(settings.language);
            SettingsStore::instance().save();
            break;
        }
        case Act::ChooseProjects: {
            // The chosen folder rescans at once, and a rescan would wait on this thread for a
            // deletion that cannot be interrupted: held back like Rescan.
            if (s.deletion_busy()) break;
            const std::string folder = shell_ops::pick_folder(app.window());
            if (!folder.empty()) {
                SettingsStore::instance().mutable_get().projects_root = folder;
                SettingsStore::instance().save();
                catalog::set_projects_root(folder);
                s.start_scan();
            }
            break;
        }
        case Act::EditFileManager:
            fm_begin_edit(app);
            break;
        case Act::ClearFileManager:
            v.m_fm_text.clear();
            v.m_fm_caret = 0;
            v.m_fm_editing = false;
            settings.file_manager_command.clear();
            SettingsStore::instance().save();
            break;
        case Act::TestFileManager: {
            fm_commit(app);
            std::string problem;
            if (!shell_ops::reveal_in_file_manager(real_home(), &problem)) {
                // A command that cannot even start is named with its fault, as "Open folder"
                // names it; otherwise the desktop's file manager did not answer.
                app.show_dialog(tr("File manager"),
                                problem.empty()
                                    ? tr("The file manager could not be started. Check the "
                                         "command, or empty the field to use the system default.")
                                    : problem,
                                {DialogButton{kDialogDismiss, tr("Close"), false, true}});
            }
            break;
        }
        case Act::About:
            v.m_overlay = Overlay::About;
            break;
        case Act::LinkWebsite:
            if (!shell_ops::open_url(build_info::kWebsite)) {
                app.show_dialog(tr("Could not open the link"),
                                std::string(tr("No application on this desktop opens web links. "
                                               "The address is:")) +
                                    "\n\n" + I18n::instance().ltr(build_info::kWebsite),
                                {DialogButton{kDialogCopyAddress, tr("Copy address"), false, false},
                                 DialogButton{kDialogDismiss, tr("Close"), false, true}});
            }
            break;
        case Act::ToggleItem: {
            if (ticks_held(app)) break;
            std::lock_guard<std::mutex> lock(s.m_mutex);
            if (CatState* c = current(app)) c->toggle(hit.index);
            break;
        }
        case Act::SelectAllSafe: {
            if (ticks_held(app)) break;
            std::lock_guard<std::mutex> lock(s.m_mutex);
            if (CatState* c = current(app)) c->select_all_safe();
            break;
        }
        case Act::SelectNone: {
            if (ticks_held(app)) break;
            std::lock_guard<std::mutex> lock(s.m_mutex);
            if (CatState* c = current(app)) c->select_none();
            break;
        }
        case Act::RevealCategory: {
            const std::string path = category_path(app, hit.index);
            if (!path.empty()) reveal_or_explain(app, path);
            break;
        }
        case Act::Clean:
            confirm_clean(app);
            break;
        case Act::LegendEntry:
            v.m_highlight_group = v.m_highlight_group == hit.index ? -1 : hit.index;
            break;
        case Act::DialogButton:
            v.m_overlay = Overlay::None;
            if (hit.index == kDialogShowManualList) {
                show_page(v, kManualPage);
            } else if (hit.index == kDialogStartDeletion) {
                start_deletion(app);
            } else if (hit.index == kDialogCopyAddress) {
                app.copy_to_clipboard(build_info::kWebsite);
            }
            break;
        case Act::CloseOverlay:
            fm_commit(app);
            v.m_overlay = Overlay::None;
            break;
    }
    app.request_redraw();
}

// [SECTION] motion and scrolling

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

void on_scroll(App& app, double x, double y, double dy) {
    ViewState& v = app.view();
    const RectF side = v.m_r_sidebar;
    const RectF on_screen =
        v.m_rtl ? rect_of(v.m_width - side.x - side.w, side.y, side.w, side.h) : side;
    const RectF content = v.m_r_content;
    const RectF content_on_screen =
        v.m_rtl ? rect_of(v.m_width - content.x - content.w, content.y, content.w, content.h)
                : content;
    if (on_screen.contains(x, y)) {
        v.m_sidebar_scroll = clamped(v.m_sidebar_scroll, dy, v.m_sidebar_height, side.h);
    } else if (content_on_screen.contains(x, y)) {
        v.m_scroll = clamped(v.m_scroll, dy, v.m_content_height, v.m_r_content.h);
    } else {
        // Over the toolbar or the footer the wheel moves nothing hidden beneath them.
        return;
    }
    app.request_redraw();
}

// [SECTION] focus

namespace {

bool focusable(const Element& e) {
    return e.act != Act::None && e.enabled;
}

// The element the focus rests on, shown or not; -1 when none of the last paint is it.
int find_focus(const ViewState& v) {
    for (size_t i = 0; i < v.m_elements.size(); ++i) {
        const Element& e = v.m_elements[i];
        if (focusable(e) && e.act == v.m_focus_act && e.index == v.m_focus_index) {
            return static_cast<int>(i);
        }
    }
    return -1;
}

void focus_on(ViewState& v, const Element& e) {
    v.m_focus_act = e.act;
    v.m_focus_index = e.index;
    v.m_focus_part = e.part;
}

// Scrolls the sidebar or the content page just enough to bring `e` wholly into its band; its
// top wins when it is taller than the band.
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

// The focusable elements of the last paint that the keyboard may reach now: only the overlay's
// while one is open.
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
    int found = find_focus(v);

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
            found = find_focus(v);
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

int focused_element(const ViewState& v) {
    return find_focus(v);
}

void move_focus(App& app, bool backwards) {
    app.layout_now();
    ViewState& v = app.view();
    const std::vector<int> order = reachable(v);
    if (order.empty()) return;
    const int n = static_cast<int>(order.size());
    const int current = find_focus(v);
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
    focus_on(v, e);
    scroll_into_view(v, e);
    app.request_redraw();
}

namespace {

// Moves the focus within its list by `step` positions of the list's reading order; false when
// the focus is not in a list, so that the key does what it does elsewhere.
bool move_in_list(App& app, int step_items, int step_rows) {
    app.layout_now();
    ViewState& v = app.view();
    if (!v.m_focus_visible) return false;
    const int current = find_focus(v);
    if (current < 0) return false;
    const Element& here = v.m_elements[static_cast<size_t>(current)];
    if (here.list == kNoList) return false;
    std::vector<int> list;
    for (size_t i = 0; i < v.m_elements.size(); ++i) {
        const Element& e = v.m_elements[i];
        if (focusable(e) && e.list == here.list && e.part == here.part) {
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
    focus_on(v, e);
    scroll_into_view(v, e);
    app.request_redraw();
    return true;
}

// Whether some of `e` lies where it can be seen: painted, and inside the band it scrolls in.
bool in_view(const Element& e) {
    if (!e.shown) return false;
    if (e.scroller == Scroller::None) return true;
    return e.rect.y + e.rect.h > e.band_top && e.rect.y < e.band_bottom;
}

// Does what a click on the focused element does; nothing while the focus is not shown. An
// element scrolled out of sight (by the wheel, after the focus came to it) is brought into view
// instead: a key never acts on what the user cannot see.
void activate(App& app, bool secondary) {
    app.layout_now();
    ViewState& v = app.view();
    if (!v.m_focus_visible) return;
    const int current = find_focus(v);
    if (current < 0) return;
    const Element& e = v.m_elements[static_cast<size_t>(current)];
    if (!in_view(e)) {
        scroll_into_view(v, e);
        app.request_redraw();
        return;
    }
    perform(app, e.act, e.index, secondary);
}

void open_shortcuts(App& app) {
    fm_commit(app);
    app.view().m_overlay = Overlay::Shortcuts;
    app.request_redraw();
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

void on_key(App& app, const Key& key) {
    ViewState& v = app.view();
    ScanSession& s = app.session();
    const bool control = (key.state & GDK_CONTROL_MASK) != 0;
    const bool shift = (key.state & GDK_SHIFT_MASK) != 0;
    const guint letter = gdk_keyval_to_lower(key.latin);
    // Quitting and moving the focus come before the command field, which would otherwise take
    // Control+Q as a letter and Tab as the end of editing only.
    if (control && letter == GDK_KEY_q) {
        app.quit();
        return;
    }
    if (key.keyval == GDK_KEY_Tab || key.keyval == GDK_KEY_ISO_Left_Tab ||
        key.keyval == GDK_KEY_KP_Tab) {
        fm_commit(app);
        move_focus(app, shift || key.keyval == GDK_KEY_ISO_Left_Tab);
        return;
    }
    if (v.m_fm_editing && v.m_overlay == Overlay::Settings && fm_key(app, key)) {
        app.request_redraw();
        return;
    }
    const bool rtl = v.m_rtl;
    const double ch = v.m_r_content.h;
    switch (key.keyval) {
        case GDK_KEY_Escape:
            if (v.m_overlay != Overlay::None) {
                fm_commit(app);
                v.m_overlay = Overlay::None;
                app.request_redraw();
            }
            return;
        case GDK_KEY_F5:
            break;
        case GDK_KEY_F1:
            open_shortcuts(app);
            return;
        case GDK_KEY_Return:
        case GDK_KEY_KP_Enter:
        case GDK_KEY_ISO_Enter:
        case GDK_KEY_space:
        case GDK_KEY_KP_Space:
            activate(app, false);
            return;
        case GDK_KEY_Menu:
            activate(app, true);
            return;
        case GDK_KEY_F10:
            if (shift) activate(app, true);
            return;
        case GDK_KEY_Delete:
        case GDK_KEY_KP_Delete:
            if (v.m_overlay == Overlay::None) {
                confirm_clean(app);
                app.request_redraw();
            }
            return;
        case GDK_KEY_Left:
            move_in_list(app, rtl ? 1 : -1, 0);
            return;
        case GDK_KEY_Right:
            move_in_list(app, rtl ? -1 : 1, 0);
            return;
        case GDK_KEY_Down:
            if (move_in_list(app, 0, 1)) return;
            v.m_scroll = clamped(v.m_scroll, kScrollStep, v.m_content_height, ch);
            app.request_redraw();
            return;
        case GDK_KEY_Page_Down:
            v.m_scroll = clamped(v.m_scroll, page_step(v), v.m_content_height, ch);
            app.request_redraw();
            return;
        case GDK_KEY_Up:
            if (move_in_list(app, 0, -1)) return;
            v.m_scroll = std::max(0.0, v.m_scroll - kScrollStep);
            app.request_redraw();
            return;
        case GDK_KEY_Page_Up:
            v.m_scroll = std::max(0.0, v.m_scroll - page_step(v));
            app.request_redraw();
            return;
        case GDK_KEY_Home:
            v.m_scroll = 0;
            app.request_redraw();
            return;
        default:
            if (control && letter == GDK_KEY_a) {
                if (v.m_overlay != Overlay::None || ticks_held(app)) return;
                std::lock_guard<std::mutex> lock(s.m_mutex);
                if (CatState* c = current(app)) {
                    if (shift) {
                        c->select_none();
                    } else {
                        c->select_all_safe();
                    }
                }
                app.request_redraw();
                return;
            }
            if (control && key.latin == GDK_KEY_comma) {
                if (v.m_overlay != Overlay::Settings) {
                    open_settings(app);
                    app.request_redraw();
                }
                return;
            }
            if (!(control && key.latin == GDK_KEY_r)) return;
            break;
    }
    // F5 or Control+R. While a deletion runs they do nothing, like the Rescan button: restarting
    // would wait on the interface thread for a deletion that cannot be interrupted, or rebuild
    // the list under one that waits for the scan.
    if (s.deletion_busy()) return;
    s.start_scan();
    app.request_redraw();
}

// [SECTION] the command field

void fm_begin_edit(App& app) {
    ViewState& v = app.view();
    v.m_fm_editing = true;
    v.m_fm_caret = v.m_fm_text.size();
}

void fm_commit(App& app) {
    ViewState& v = app.view();
    if (!v.m_fm_editing) return;
    v.m_fm_editing = false;
    v.m_fm_text = text_field::cleaned(v.m_fm_text);
    v.m_fm_caret = v.m_fm_text.size();
    Settings& settings = SettingsStore::instance().mutable_get();
    if (v.m_fm_text != settings.file_manager_command) {
        settings.file_manager_command = v.m_fm_text;
        SettingsStore::instance().save();
    }
}

bool fm_key(App& app, const Key& key) {
    ViewState& v = app.view();
    std::string& text = v.m_fm_text;
    size_t& caret = v.m_fm_caret;
    const bool control = (key.state & GDK_CONTROL_MASK) != 0;
    if (control && (key.latin == GDK_KEY_v || key.latin == GDK_KEY_V)) {
        text_field::paste(text, caret, app.clipboard_text());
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
            fm_commit(app);
            return true;
        default:
            return text_field::type_char(text, caret, gdk_keyval_to_unicode(key.keyval));
    }
}

}  // namespace input
