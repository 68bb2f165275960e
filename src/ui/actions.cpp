// What the controls do, by group: navigation, scanning, settings and the About card, the items
// and their folders, the dialogs of the cleaning flow.

#include "actions.h"

#include <algorithm>
#include <ctime>
#include <mutex>
#include <vector>

#include "build_info.h"
#include "catalog.h"
#include "desktop.h"
#include "format.h"
#include "i18n.h"
#include "model.h"
#include "paths.h"
#include "scan_session.h"
#include "settings.h"
#include "text_field.h"

namespace actions {

namespace {

void show_page(ViewState& v, std::string selection) {
    v.m_selection = std::move(selection);
    v.m_scroll = 0;
}

// The ticks the confirmation counted are held while the deletion waits for the scan, so that it
// deletes what the user confirmed and nothing more.
bool ticks_held(Port& port) {
    return port.session().clean_queued();
}

// Opens the dialog overlay and repaints.
void show_dialog(Port& port, const std::string& title, const std::string& message,
                 std::vector<DialogButton> buttons) {
    port.view().show_dialog(title, message, std::move(buttons));
    port.request_redraw();
}

// The secondary action: the item's or the category's folder in the file manager.
void reveal(Port& port, Act act, int32_t index) {
    std::string path;
    if (act == Act::ToggleItem) {
        path = port.session().item_path(port.view().m_selection, index);
    } else {
        path = port.session().category_path(index);
    }
    // A copy, revealed with the lock released: a file manager that takes its full two seconds
    // must not hold up a scan that wants to publish.
    if (!path.empty()) reveal_or_explain(port, path);
}

void navigate(Port& port, Act act, int32_t index) {
    ViewState& v = port.view();
    ScanSession& s = port.session();
    switch (act) {
        case Act::SelectOverview:
            show_page(v, "");
            break;
        case Act::SelectCategory:
        case Act::TopConsumer: {
            std::string id = s.category_id(index);
            if (!id.empty()) show_page(v, std::move(id));
            break;
        }
        case Act::SelectManual:
            show_page(v, kManualPage);
            break;
        case Act::LegendEntry:
            v.m_highlight_group = v.m_highlight_group == index ? -1 : index;
            break;
        default:
            break;
    }
}

void scanning(Port& port, Act act) {
    ScanSession& s = port.session();
    switch (act) {
        case Act::Rescan:
            if (s.can_rescan(false)) s.start_scan();
            break;
        case Act::CancelScan:
            s.cancel();
            break;
        case Act::ChooseProjects: {
            // The chosen folder rescans at once, and a rescan would wait on this thread for a
            // deletion that cannot be interrupted: held back like Rescan, yet it restarts a
            // running scan as the keys do.
            if (!s.can_rescan(true)) break;
            const std::string folder = shell_ops::pick_folder(port.window());
            if (!folder.empty()) {
                SettingsStore::instance().mutable_get().projects_root = folder;
                SettingsStore::instance().save();
                catalog::set_projects_root(folder);
                s.start_scan();
            }
            break;
        }
        default:
            break;
    }
}

void settings_and_about(Port& port, Act act, int32_t index) {
    ViewState& v = port.view();
    Settings& settings = SettingsStore::instance().mutable_get();
    switch (act) {
        case Act::AppMenu:
            if (v.m_overlay == Overlay::Settings) {
                fm_commit(port);
                v.m_overlay = Overlay::None;
            } else {
                open_settings(port);
            }
            break;
        case Act::SettingsTheme:
            settings.theme = index == kSettingsThemeLight  ? "light"
                             : index == kSettingsThemeDark ? "dark"
                                                           : "auto";
            SettingsStore::instance().save();
            port.apply_theme();
            break;
        case Act::SettingsStale: {
            const int days = index == kSettingsStale30    ? 30
                             : index == kSettingsStale180 ? 180
                             : index == kSettingsStale365 ? 365
                                                          : 90;
            if (settings.stale_days != days) {
                settings.stale_days = days;
                SettingsStore::instance().save();
                // The page judges its projects by the new period at once; which IDE versions
                // count as in use is learned again by the next scan.
                port.session().set_scan_options(usage::ScanOptions{.stale_days = days});
            }
            break;
        }
        case Act::SettingsLang: {
            const std::vector<LanguageInfo> langs = I18n::available();
            if (index == kSettingsLanguageAuto) {
                settings.language = "auto";
            } else if (index >= kSettingsLanguage &&
                       index - kSettingsLanguage < static_cast<int32_t>(langs.size())) {
                settings.language = langs[static_cast<size_t>(index - kSettingsLanguage)].code;
            }
            I18n::instance().set_language(settings.language);
            SettingsStore::instance().save();
            break;
        }
        case Act::EditFileManager:
            fm_begin_edit(port);
            break;
        case Act::ClearFileManager:
            v.m_fm_text.clear();
            v.m_fm_caret = 0;
            v.m_fm_editing = false;
            settings.file_manager_command.clear();
            SettingsStore::instance().save();
            break;
        case Act::TestFileManager: {
            fm_commit(port);
            std::string problem;
            if (!shell_ops::reveal_in_file_manager(real_home(), &problem)) {
                // A command that cannot even start is named with its fault, as "Open folder"
                // names it; otherwise the desktop's file manager did not answer.
                show_dialog(port, tr("File manager"),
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
                show_dialog(port, tr("Could not open the link"),
                            std::string(tr("No application on this desktop opens web links. "
                                           "The address is:")) +
                                "\n\n" + I18n::instance().ltr(build_info::kWebsite),
                            {DialogButton{kDialogCopyAddress, tr("Copy address"), false, false},
                             DialogButton{kDialogDismiss, tr("Close"), false, true}});
            }
            break;
        default:
            break;
    }
}

// The keep pin of an item card, or the × of a kept path on the Settings card: the session's items
// follow at once and the settings file is saved at once, so the list holds across rescans and
// restarts. Keeping only ever unticks, so it is not held back while a deletion waits.
void keep(Port& port, Act act, int32_t index) {
    ScanSession& s = port.session();
    Settings& settings = SettingsStore::instance().mutable_get();
    std::vector<std::string>& kept = settings.kept;
    if (act == Act::Unkeep) {
        if (index < 0 || static_cast<size_t>(index) >= kept.size()) return;
        const std::string path = kept[static_cast<size_t>(index)];
        kept.erase(kept.begin() + index);
        SettingsStore::instance().save();
        s.set_kept(path, false);
        return;
    }
    const ScanSession::KeepChange change = s.toggle_keep(port.view().m_selection, index);
    if (change.path.empty()) return;
    std::erase(kept, change.path);
    if (change.kept) kept.push_back(change.path);
    SettingsStore::instance().save();
}

void items(Port& port, Act act, int32_t index) {
    ScanSession& s = port.session();
    switch (act) {
        case Act::OpenManualItem: {
            const std::string path = s.manual_path(index);
            if (!path.empty()) reveal_or_explain(port, path);
            break;
        }
        case Act::ToggleItem: {
            if (ticks_held(port)) break;
            s.toggle_item(port.view().m_selection, index);
            break;
        }
        case Act::SelectAllSafe:
        case Act::SelectNone:
            tick_page(port, act == Act::SelectNone);
            break;
        case Act::SelectStale:
            tick_stale_page(port);
            break;
        case Act::ToggleKeep:
        case Act::Unkeep:
            keep(port, act, index);
            break;
        case Act::RevealCategory: {
            const std::string path = s.category_path(index);
            if (!path.empty()) reveal_or_explain(port, path);
            break;
        }
        case Act::Clean:
            confirm_clean(port);
            break;
        default:
            break;
    }
}

void dialogs(Port& port, Act act, int32_t index) {
    ViewState& v = port.view();
    switch (act) {
        case Act::DialogButton:
            v.m_overlay = Overlay::None;
            if (index == kDialogShowManualList) {
                show_page(v, kManualPage);
            } else if (index == kDialogStartDeletion) {
                // Deleting starts now, or is queued behind the running scan.
                port.start_deletion();
            } else if (index == kDialogCopyAddress) {
                port.copy_to_clipboard(build_info::kWebsite);
            }
            break;
        case Act::CloseOverlay:
            fm_commit(port);
            v.m_overlay = Overlay::None;
            break;
        default:
            break;
    }
}

}  // namespace

void perform(Port& port, Act act, int32_t index, bool secondary) {
    ViewState& v = port.view();
    if (act == Act::None) index = 0;

    if (secondary && has_secondary(act)) {
        if (v.m_fm_editing) fm_commit(port);
        reveal(port, act, index);
        port.request_redraw();
        return;
    }

    if (v.m_fm_editing) {
        if (act == Act::EditFileManager) {
            v.m_fm_caret = v.m_fm_text.size();
            port.request_redraw();
            return;
        }
        fm_commit(port);
    }
    if (v.m_overlay != Overlay::None && act == Act::None) {
        v.m_overlay = Overlay::None;
        port.request_redraw();
        return;
    }

    switch (act) {
        case Act::None:
            break;
        case Act::SelectOverview:
        case Act::SelectCategory:
        case Act::TopConsumer:
        case Act::SelectManual:
        case Act::LegendEntry:
            navigate(port, act, index);
            break;
        case Act::Rescan:
        case Act::CancelScan:
        case Act::ChooseProjects:
            scanning(port, act);
            break;
        case Act::AppMenu:
        case Act::SettingsTheme:
        case Act::SettingsLang:
        case Act::SettingsStale:
        case Act::EditFileManager:
        case Act::ClearFileManager:
        case Act::TestFileManager:
        case Act::About:
        case Act::LinkWebsite:
            settings_and_about(port, act, index);
            break;
        case Act::OpenManualItem:
        case Act::ToggleItem:
        case Act::SelectAllSafe:
        case Act::SelectNone:
        case Act::SelectStale:
        case Act::RevealCategory:
        case Act::Clean:
        case Act::ToggleKeep:
        case Act::Unkeep:
            items(port, act, index);
            break;
        case Act::DialogButton:
        case Act::CloseOverlay:
            dialogs(port, act, index);
            break;
    }
    port.request_redraw();
}

void confirm_clean(Port& port) {
    ScanSession& s = port.session();
    const ScanSession::Ticked ticked = s.ticked();
    const int32_t count = ticked.count;
    const int64_t size = ticked.frees;
    // While a deletion runs or waits, its items are still ticked: asking again would offer them
    // once more.
    if (count == 0 || s.deletion_busy()) return;
    const I18n& i18n = I18n::instance();
    // xgettext: the number of items, the size they take
    const std::string message = i18n.trn("%s item · %s", count, i18n.ltr(fmt::count(count)).c_str(),
                                         i18n.ltr(fmt::bytes(size)).c_str()) +
                                "\n" +
                                tr("This cannot be undone. Caches and build folders are recreated "
                                   "by their tools; anything marked Risky is not.");
    show_dialog(port, tr("Delete permanently?"), message,
                {DialogButton{kDialogStartDeletion, tr("Delete permanently"), true, false},
                 DialogButton{kDialogDismiss, tr("Cancel"), false, true}});
}

void reveal_or_explain(Port& port, const std::string& path) {
    std::string problem;
    if (shell_ops::reveal_in_file_manager(path, &problem)) return;
    // The user's own command is to blame when it is at fault, not a file manager that was never
    // asked.
    const std::string why = problem.empty()
                                ? std::string(tr("No file manager answered. The folder is here:"))
                                : problem + "\n" + tr("The folder is here:");
    show_dialog(port, tr("Could not open the file manager"),
                why + "\n\n" + I18n::instance().ltr(path),
                {DialogButton{kDialogDismiss, tr("Close"), false, true}});
}

void explain_failures(Port& port, size_t count, const std::vector<ScanSession::Refusal>& refused) {
    // The ticked items the guard refused, each with its reason; they are not for the file
    // manager either, so they stay off the remove-by-hand list.
    std::string refusals;
    if (!refused.empty()) {
        const bool all_kept = std::all_of(refused.begin(), refused.end(),
                                          [](const ScanSession::Refusal& r) { return r.kept; });
        refusals = all_kept ? tr("These items are kept and were left alone:")
                            : tr("These items lie in protected places and were left alone:");
        for (const ScanSession::Refusal& r : refused)
            refusals += "\n" + I18n::instance().ltr(r.path) + " — " + r.reason;
    }
    if (count == 0) {
        if (!refusals.empty()) {
            show_dialog(port, tr("Not deleted"), refusals,
                        {DialogButton{kDialogDismiss, tr("Close"), false, true}});
        }
        return;
    }
    const I18n& i18n = I18n::instance();
    std::string message =
        i18n.trn("%s item could not be deleted here.", static_cast<int64_t>(count),
                 i18n.ltr(fmt::count(static_cast<int64_t>(count))).c_str()) +
        "\n" +
        tr("Your file manager can remove them — it runs outside this app's restrictions. "
           "One click opens the location.");
    if (!refusals.empty()) message += "\n\n" + refusals;
    show_dialog(port, tr("Could not delete everything"), message,
                {DialogButton{kDialogShowManualList, tr("Show the list"), false, false},
                 DialogButton{kDialogDismiss, tr("Close"), false, true}});
}

void open_settings(Port& port) {
    ViewState& v = port.view();
    v.m_fm_text = SettingsStore::instance().get().file_manager_command;
    v.m_fm_editing = false;
    v.m_fm_caret = v.m_fm_text.size();
    v.m_overlay = Overlay::Settings;
    // The card shows the last known name until the lookup answers, which may take two seconds
    // when nothing owns the file manager's name: the paint never waits for it.
    v.m_fm_detected_valid = false;
    port.detect_file_manager([&port](std::string name) {
        ViewState& view = port.view();
        view.m_fm_detected = std::move(name);
        view.m_fm_detected_valid = true;
        port.request_redraw();
    });
    port.request_redraw();
}

void open_shortcuts(Port& port) {
    fm_commit(port);
    port.view().m_overlay = Overlay::Shortcuts;
    port.request_redraw();
}

void close_overlay(Port& port) {
    fm_commit(port);
    port.view().m_overlay = Overlay::None;
    port.request_redraw();
}

bool tick_page(Port& port, bool none) {
    if (ticks_held(port)) return false;
    port.session().tick_category(port.view().m_selection, none);
    return true;
}

bool tick_stale_page(Port& port) {
    if (ticks_held(port)) return false;
    // The wall clock of the moment the user asks, and the period stored at that moment: what
    // the page's header counted a paint ago at the latest.
    port.session().tick_stale(port.view().m_selection, static_cast<int64_t>(std::time(nullptr)),
                              SettingsStore::instance().get().stale_days);
    return true;
}

void fm_begin_edit(Port& port) {
    ViewState& v = port.view();
    v.m_fm_editing = true;
    v.m_fm_caret = v.m_fm_text.size();
}

void fm_commit(Port& port) {
    ViewState& v = port.view();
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

}  // namespace actions
