#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "port.h"
#include "scan_session.h"
#include "view_state.h"

// What the window's controls do, whoever asks (a click, Enter or Space, the Menu key, a screen
// reader's action), and the dialogs of the cleaning flow. They write the port's view, change the
// port's session (taking its lock while they read or change the model, and releasing it around
// every call that waits: a scan restart, the folder chooser, the file manager) and ask the port
// for what only the window can do. Interface thread only.
namespace actions {

// What a click on a target with `act` and `index` does, primary or `secondary`: the one place
// where the actions are. A secondary action (has_secondary) reveals an item or a category's
// folder instead of ticking or opening it; any other act does its primary action. Act::None
// with an overlay open closes it. A stale index (from an older paint) does nothing.
void perform(Port& port, Act act, int32_t index, bool secondary);

// Opens the confirmation for every ticked item of every category; nothing when none is ticked
// or while a deletion runs or waits.
void confirm_clean(Port& port);
// Shows `path` in the file manager, or explains in a dialog where it is when none answered.
void reveal_or_explain(Port& port, const std::string& path);
// After a deletion: opens the dialog that `count` items could not be deleted, offering the
// remove-by-hand list, naming each of the `refused` ticks with the reason the guard gave; with
// no failures, a dialog names the refusals alone; with neither, nothing. Repaints when it opens
// one.
void explain_failures(Port& port, size_t count, const std::vector<ScanSession::Refusal>& refused);

// Opens the settings card with the stored command in its field, and starts looking up the
// system's file manager for it; repaints.
void open_settings(Port& port);
// Opens the keyboard shortcuts card (ending an edit of the command field); repaints.
void open_shortcuts(Port& port);
// Closes whatever overlay is open (ending an edit of the command field); repaints.
void close_overlay(Port& port);

// Ticks the safe items of the category page shown (`none`: unticks them all). False, and
// nothing changed, while the ticks are held for a deletion that waits for the scan.
bool tick_page(Port& port, bool none);
// Ticks the Safe and Caution items of the category page shown whose project has been idle for
// longer than the stored period, by the wall clock (ScanSession::tick_stale); a page without
// project items ticks nothing. False, and nothing changed, while the ticks are held for a
// deletion that waits for the scan.
bool tick_stale_page(Port& port);

// The command field: gives it the keyboard with the caret at the end.
void fm_begin_edit(Port& port);
// Ends editing: the cleaned command is shown and, when it changed, stored and saved. Nothing
// when the field is not being edited.
void fm_commit(Port& port);

}  // namespace actions
