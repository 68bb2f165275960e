#!/usr/bin/env bash
# The user's own file-manager command, typed into the settings card: a double quote and a
# backslash are refused as they are typed, and "Test" starts the command with the home (a path
# with a space) as one argument, without asking the file manager on the bus. A command that
# cannot be split (an unbalanced single quote) is explained in a dialog; an emptied field hands
# the home to the file manager on the bus again.
source "$(dirname "$0")/harness.sh"
source "$E2E_DIR/flows_lib.sh"

start_bus
start_display
new_home
export HOME="$WORK/my home"
mkdir -p "$HOME"
make_fixture
TOTAL=$(fmt_bytes "$TOTAL_BYTES")
# The recording script on the search path under a name of our own.
mkdir -p "$WORK/bin"
ln -s "$FAKES_DIR/record-args" "$WORK/bin/showhome"
export PATH="$WORK/bin:$PATH" RECORD_ARGS_LOG="$WORK/record.log"
check "the fake file manager is on the bus" start_file_manager

# The command field and the clear button beside it (once the field holds text).
FIELD_X=400
CLEAR_X=751
field_text() { read_text 344 "$((SETTINGS_FIELD_Y - 10))" 380 20; }
settings_open() { pixel_not 280 600 "$UNDIMMED"; }
recorded() {
    DETAIL=$(tr '\n' '|' <"$RECORD_ARGS_LOG" 2>/dev/null)
    [[ "$DETAIL" == "$1" ]]
}

check "the window maps" start_app
park_pointer
check "the scan ends" wait_for 30 shows "$TOTAL" overview_caption
UNDIMMED=$(shot_pixel 280 600)

open_settings
park_pointer
check "the settings card opens" wait_for 5 settings_open
click "$FIELD_X" "$SETTINGS_FIELD_Y"
type_text 'showho\me "%s'
# Return ends the editing, and with it the caret at the end of the text.
press Return
check "the backslash and the double quote are refused as they are typed" \
    wait_for 5 shows "showhome %s" field_text
click "$SETTINGS_BUTTON_X" "$SETTINGS_TEST_Y"
check "Test starts the command" wait_for 10 test -s "$RECORD_ARGS_LOG"
check "with the home as its one argument" wait_for 5 recorded "ARGC=1|ARG=$HOME|"
check "the command is saved as typed, less what was refused" \
    test "$(settings_value file_manager_command)" = "showhome %s"
check "the file manager on the bus was not asked" fm_calls_are ""

# An unbalanced single quote is accepted by the field but cannot be split into a command.
click "$CLEAR_X" "$SETTINGS_FIELD_Y"
click "$FIELD_X" "$SETTINGS_FIELD_Y"
type_text "'showhome %s"
press Return
check "the field takes a single quote" wait_for 5 shows "'showhome %s" field_text
click "$SETTINGS_BUTTON_X" "$SETTINGS_TEST_Y"
park_pointer
check "Test explains that the command could not start" \
    wait_for 10 shows "File manager" dialog_title
check "nothing was started" recorded "ARGC=1|ARG=$HOME|"
check "the file manager on the bus was not asked either" fm_calls_are ""
press Escape

open_settings
park_pointer
check "the settings card opens again" wait_for 5 settings_open
check "the field shows the stored command" wait_for 5 shows "'showhome %s" field_text
click "$CLEAR_X" "$SETTINGS_FIELD_Y"
park_pointer
check "the clear button empties the field, and goes" wait_for 5 pixel_at "$CLEAR_X" "$SETTINGS_FIELD_Y" "$BAR_COLOUR"
# The placeholder is drawn faint, and OCR reads its s now small, now capital.
check "the field shows its placeholder" shows_like "nemo %[sS]" field_text
click "$SETTINGS_BUTTON_X" "$SETTINGS_TEST_Y"
check "an empty command hands the home to the file manager on the bus" \
    wait_for 5 fm_calls_are "ShowFolders $(file_uri "$HOME")|"
check "the emptied command is saved" test -z "$(settings_value file_manager_command)"
check "the recording script was not started again" recorded "ARGC=1|ARG=$HOME|"

close_app
check "the process exits with status 0 (got $APP_STATUS)" test "$APP_STATUS" = 0
finish
