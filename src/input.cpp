// Pointer and keyboard, the command field and the dialogs of the cleaning flow.
//
// Sections: helpers · dialogs · clicks · motion and scrolling · keys · the command field.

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

// The distance one press of Up or Down scrolls; on_scroll() receives its own distance instead.
constexpr double kScrollStep = 60;

const char* tr(const char* key) {
    return I18n::instance().tr(key);
}

// The scroll offset `offset + d`, held between 0 and what the content leaves to see.
double clamped(double offset, double d, double content, double visible) {
    // When the content is shorter than the view, the inner max keeps the upper bound at 0: content
    // 500 in a view of 800 would give -300, and std::clamp is undefined when its upper bound lies
    // below its lower one.
    return std::clamp(offset + d, 0.0, std::max(0.0, content - visible));
}

// The page step of Page Up and Page Down.
double page_step(const ViewState& v) {
    // A view 700 high moves by 640, so 60 of the old page stays in sight; a view 100 high moves by
    // 80, not 40.
    return std::max(static_cast<double>(v.m_r_content.h) - 60, 80.0);
}

// The selected category's page, or null on the overview and the remove-by-hand page. Caller
// holds the session's lock.
CatState* current(App& app) {
    return model::find(app.session().m_cats, app.view().m_selection);
}

// The scroll offset belongs to the page being left, so each change of page starts again at the
// top.
void show_page(ViewState& v, std::string selection) {
    v.m_selection = std::move(selection);
    v.m_scroll = 0;
}

// The path of category `index`, or empty when the list no longer has it.
std::string category_path(App& app, int32_t index) {
    // The path is returned as a copy, so the caller can use it after the lock is gone.
    std::lock_guard<std::mutex> lock(app.session().m_mutex);
    const auto& cats = app.session().m_cats;
    if (index < 0 || index >= static_cast<int32_t>(cats.size())) return {};
    return cats[static_cast<size_t>(index)].def.path;
}

// Loads the command field afresh from the stored settings, with editing off and the caret at the
// end. fm_begin_edit() relies on this, as it takes the text as it finds it.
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

// Starts deleting what is ticked, unless a worker is still there (a scan, or one the poll has
// not joined yet); the dialog is closed either way.
void start_deletion(App& app) {
    app.session().start_clean();
}

}  // namespace

// [SECTION] dialogs

void confirm_clean(App& app) {
    // Both totals are taken under one lock, so they describe the same state of the list. The lock
    // is released before the message is built and the dialog shown.
    int32_t count = 0;
    int64_t size = 0;
    {
        std::lock_guard<std::mutex> lock(app.session().m_mutex);
        count = model::selected_count(app.session().m_cats);
        size = model::selected_size(app.session().m_cats);
    }
    if (count == 0) return;
    const I18n& i18n = I18n::instance();
    // xgettext: the number of items, the size they take
    const std::string message =
        i18n.trn("%s item(s) · %s", count, i18n.ltr(fmt::count(count)).c_str(),
                 i18n.ltr(fmt::bytes(size)).c_str()) +
        "\n" +
        tr("This cannot be undone. Caches and build folders are recreated "
           "by their tools; anything marked Risky is not.");
    // Nothing is deleted here. The answer comes back through on_click() as Act::DialogButton, with
    // the button's id in hit.index, and only kDialogStartDeletion leads on to start_deletion().
    app.show_dialog(tr("Delete permanently?"), message,
                    {DialogButton{kDialogStartDeletion, tr("Delete permanently"), true, false},
                     DialogButton{kDialogDismiss, tr("Cancel"), false, true}});
}

// Must be called without the session's lock, because the request can take seconds. On failure the
// dialog shows the path itself, so the folder can still be found by hand.
void reveal_or_explain(App& app, const std::string& path) {
    if (shell_ops::reveal_in_file_manager(path)) return;
    app.show_dialog(tr("Could not open the file manager"),
                    std::string(tr("No file manager answered. The folder is here:")) + "\n\n" +
                        I18n::instance().ltr(path),
                    {DialogButton{kDialogDismiss, tr("Close"), false, true}});
}

// [SECTION] clicks

void on_click(App& app, double x, double y, bool right_button) {
    ViewState& v = app.view();
    ScanSession& s = app.session();
    const HitTarget hit = v.hit_test(x, y);

    // The index means different things for the two targets: for an item it counts within the
    // selected category's items, for a category it counts within the session's whole list.
    if (right_button && (hit.act == Act::ToggleItem || hit.act == Act::SelectCategory)) {
        // This branch returns before the general commit further down, so text being typed has to
        // be stored here.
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

    // A click in the field being edited only puts the caret at the end. A click anywhere else
    // stores the text first and then still carries out its own action, so one click can both
    // finish the edit and press a button.
    if (v.m_fm_editing) {
        if (hit.act == Act::EditFileManager) {
            v.m_fm_caret = v.m_fm_text.size();
            app.request_redraw();
            return;
        }
        fm_commit(app);
    }
    // A click that hits nothing closes the open overlay. It comes after the commit above, so
    // closing the card this way keeps the typed command.
    if (v.m_overlay != Overlay::None && hit.act == Act::None) {
        v.m_overlay = Overlay::None;
        app.request_redraw();
        return;
    }

    // A reference to the live settings, not a copy: the cases below change it in place and then
    // call save().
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
            // The id is copied into show_page()'s by-value parameter while the lock is held, so
            // the selection does not depend on the list afterwards. An index the list no longer
            // has leaves the page as it is.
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
            // The inner block ends the lock before the file manager is asked, for the same reason
            // as with a right click.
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
            if (!s.m_scanning && !s.m_cleaning) s.start_scan();
            break;
        case Act::CancelScan:
            // Only raises the flag; this handler does not wait for the scan to stop.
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
            // 101 is light, 102 is dark, and any other index selects "auto".
            settings.theme = hit.index == 101 ? "light" : hit.index == 102 ? "dark" : "auto";
            SettingsStore::instance().save();
            app.apply_theme();
            break;
        case Act::SettingsLang: {
            const std::vector<LanguageInfo> langs = I18n::available();
            // 200 is the automatic choice and the languages follow from 201, so 203 picks
            // langs[2]. An index past the list keeps the stored language, which is then applied
            // and saved again.
            if (hit.index == 200) {
                settings.language = "auto";
            } else if (hit.index >= 201 && hit.index - 201 < static_cast<int32_t>(langs.size())) {
                settings.language = langs[static_cast<size_t>(hit.index - 201)].code;
            }
            I18n::instance().set_language(settings.language);
            SettingsStore::instance().save();
            break;
        }
        case Act::ChooseProjects: {
            const std::string folder = shell_ops::pick_folder(app.window());
            // An empty result changes nothing. Otherwise the catalog gets the new root before
            // start_scan(), so that the scan is started with it in place.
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
            // The field and the stored command are cleared together. If the field was being
            // edited, the commit at the top of on_click() has already run, so this empty value is
            // the one that lasts.
            v.m_fm_text.clear();
            v.m_fm_caret = 0;
            v.m_fm_editing = false;
            settings.file_manager_command.clear();
            SettingsStore::instance().save();
            break;
        case Act::TestFileManager:
            // The typed command is stored before the attempt, and the home folder serves as the
            // folder to show.
            fm_commit(app);
            if (!shell_ops::reveal_in_file_manager(real_home())) {
                app.show_dialog(tr("File manager"),
                                tr("The file manager could not be started. Check the command, or "
                                   "empty the field to use the system default."),
                                {DialogButton{kDialogDismiss, tr("Close"), false, true}});
            }
            break;
        case Act::About:
            v.m_overlay = Overlay::About;
            break;
        case Act::LinkWebsite:
            shell_ops::open_url(build_info::kWebsite);
            break;
        case Act::ToggleItem: {
            // The lock covers both the lookup and the change, since the pointer from current()
            // refers into the shared list. On a page without a category it is null and the click
            // does nothing; the two cases below work alike.
            std::lock_guard<std::mutex> lock(s.m_mutex);
            if (CatState* c = current(app)) c->toggle(hit.index);
            break;
        }
        case Act::SelectAllSafe: {
            std::lock_guard<std::mutex> lock(s.m_mutex);
            if (CatState* c = current(app)) c->select_all_safe();
            break;
        }
        case Act::SelectNone: {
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
            // A second click on the same entry removes the highlight: 3 becomes -1, while a click
            // on 5 moves it from 3 to 5.
            v.m_highlight_group = v.m_highlight_group == hit.index ? -1 : hit.index;
            break;
        case Act::DialogButton:
            // Each dialog button closes the dialog first. Two ids then lead on to something; any
            // other, such as a dismissal, ends here.
            v.m_overlay = Overlay::None;
            if (hit.index == kDialogShowManualList) {
                show_page(v, kManualPage);
            } else if (hit.index == kDialogStartDeletion) {
                start_deletion(app);
            }
            break;
        case Act::CloseOverlay:
            fm_commit(app);
            v.m_overlay = Overlay::None;
            break;
    }
    // Cases that leave the switch with break share this repaint, so a new case needs none of its
    // own.
    app.request_redraw();
}

// [SECTION] motion and scrolling

void on_motion(App& app, double x, double y) {
    ViewState& v = app.view();
    v.m_mouse_x = x;
    v.m_mouse_y = y;
    const HitTarget hit = v.hit_test(x, y);
    // Moving within one target normally causes no repaint. The act and the index are compared
    // together, because neighbouring rows share an act and differ only in index. The exception is
    // the legend: while an entry is hovered or a group is highlighted, each motion repaints.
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
    // The sidebar's rectangle is kept in left-to-right coordinates, while the pointer is in screen
    // coordinates. For a right-to-left layout it is mirrored: in a window 1100 wide, a sidebar at
    // x 0 and 260 wide lies at 840 on screen.
    const RectF on_screen =
        v.m_rtl ? rect_of(v.m_width - side.x - side.w, side.y, side.w, side.h) : side;
    if (on_screen.contains(x, y)) {
        v.m_sidebar_scroll = clamped(v.m_sidebar_scroll, dy, v.m_sidebar_height, side.h);
    } else {
        v.m_scroll = clamped(v.m_scroll, dy, v.m_content_height, v.m_r_content.h);
    }
    app.request_redraw();
}

// [SECTION] keys

guint latin_keyval(guint keyval, const guint* group_keyvals, int n) {
    // Lets letter shortcuts work on layouts that type other scripts. A Latin letter is returned as
    // it is, with its case; otherwise the first Latin letter among the key's groups is returned in
    // lower case. A key giving a Cyrillic letter in one group and R in another thus yields r. With
    // no Latin letter at all, keyval comes back unchanged.
    const auto is_latin = [](guint k) {
        return (k >= GDK_KEY_a && k <= GDK_KEY_z) || (k >= GDK_KEY_A && k <= GDK_KEY_Z);
    };
    if (is_latin(keyval)) return keyval;
    for (int i = 0; i < n; ++i) {
        if (is_latin(group_keyvals[i])) return gdk_keyval_to_lower(group_keyvals[i]);
    }
    return keyval;
}

void on_key(App& app, const Key& key) {
    ViewState& v = app.view();
    ScanSession& s = app.session();
    // The field being edited gets the key first, and only a key it declines reaches the page. Home
    // therefore moves the caret rather than the page, and the first Escape ends the edit while a
    // second one closes the card.
    if (v.m_fm_editing && v.m_overlay == Overlay::Settings && fm_key(app, key)) {
        app.request_redraw();
        return;
    }
    const bool control = (key.state & GDK_CONTROL_MASK) != 0;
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
        case GDK_KEY_Down:
            v.m_scroll = clamped(v.m_scroll, kScrollStep, v.m_content_height, ch);
            app.request_redraw();
            return;
        case GDK_KEY_Page_Down:
            v.m_scroll = clamped(v.m_scroll, page_step(v), v.m_content_height, ch);
            app.request_redraw();
            return;
        case GDK_KEY_Up:
            // Moving up can only pass the top, so the lower bound is enough: from 40, a step of 60
            // stops at 0.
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
            // Every other key has returned by now; only F5 and Control+R go on to the code after
            // the switch. The test uses key.latin, so that the shortcut does not depend on the
            // active layout.
            if (!(control && key.latin == GDK_KEY_r)) return;
            break;
    }
    // F5 or Control+R. While a deletion runs they do nothing, like the Rescan button: restarting
    // would wait on the interface thread for a deletion that cannot be interrupted.
    if (s.m_cleaning) return;
    s.start_scan();
    app.request_redraw();
}

// [SECTION] the command field

void fm_begin_edit(App& app) {
    ViewState& v = app.view();
    v.m_fm_editing = true;
    v.m_fm_caret = v.m_fm_text.size();
}

// Ends the edit and stores the command. It returns at once when no edit is running, so callers may
// call it without checking.
void fm_commit(App& app) {
    ViewState& v = app.view();
    if (!v.m_fm_editing) return;
    v.m_fm_editing = false;
    // Cleaning can change the length, so the caret is set anew; the old position might lie past
    // the end.
    v.m_fm_text = text_field::cleaned(v.m_fm_text);
    v.m_fm_caret = v.m_fm_text.size();
    Settings& settings = SettingsStore::instance().mutable_get();
    // The settings are written only when the command really differs, so clicking into the field
    // and out again saves nothing.
    if (v.m_fm_text != settings.file_manager_command) {
        settings.file_manager_command = v.m_fm_text;
        SettingsStore::instance().save();
    }
}

// Returns true when the field has used the key, which stops on_key() from handling it too. The
// text and caret are references into the view, so the helpers edit them in place, and the caret
// must stay between 0 and text.size().
bool fm_key(App& app, const Key& key) {
    ViewState& v = app.view();
    std::string& text = v.m_fm_text;
    size_t& caret = v.m_fm_caret;
    const bool control = (key.state & GDK_CONTROL_MASK) != 0;
    // Both cases are accepted because Shift or Caps Lock can make the letter a capital.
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
        // Escape stores the text just as Return and Tab do; it does not restore the former
        // command.
        case GDK_KEY_Escape:
            fm_commit(app);
            return true;
        default:
            // gdk_keyval_to_unicode() gives 0 for a key without a character, such as F5. The
            // result of type_char() decides whether on_key() goes on with the key.
            return text_field::type_char(text, caret, gdk_keyval_to_unicode(key.keyval));
    }
}

}  // namespace input
