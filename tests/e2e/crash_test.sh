#!/usr/bin/env bash
# A crash as the user meets it: the running program killed by SIGSEGV ends with that signal,
# leaves its report in the runtime folder with its own functions in the backtrace, and offers the
# dialog on the user's display. zenity and xdg-open are fakes that record how they were called.
source "$(dirname "$0")/harness.sh"

start_bus
start_display
new_home
ulimit -c 0
# In a sanitizer build the program's own handler takes SIGSEGV: mode 1 lets it replace ASan's.
export ASAN_OPTIONS="${ASAN_OPTIONS:+$ASAN_OPTIONS:}handle_segv=1"
export PATH="$(cd "$E2E_DIR/../fakes" && pwd):$PATH"
export FAKE_LOG_DIR="$WORK/fakes" FAKE_ZENITY_ANSWER="It crashed while the scan ran"
mkdir -p "$FAKE_LOG_DIR"
REPORT="$XDG_RUNTIME_DIR/Dustwren_crash.txt"

check "the window maps" start_app
# The signal must find the main thread idle: in the middle of the first paint its stack is deeper
# than the report's backtrace, and main is cut off.
check "the first paint is done" wait_for 10 pixel_is 600 400 "242,241,244"
check "the program waits in its main loop" wait_for 10 app_idle
kill -SEGV "$APP_PID"
wait_exit 20
check "the process ends by SIGSEGV (got $APP_STATUS)" test "$APP_STATUS" = $((128 + 11))
check "the report is in the runtime folder" test -f "$REPORT"
check "only the user may read it" test "$(stat -c %a "$REPORT")" = 600
check "it names the signal" grep -qx 'Signal: SIGSEGV (Segmentation fault) (11)' "$REPORT"
# The signal from outside lands on the main thread, idle in the toolkit's main loop.
check "the backtrace names main" grep -q '(main+0x[0-9a-f]*)' "$REPORT"
check "the backtrace names App::run" grep -q '(_ZN3App3runEiPPc+0x[0-9a-f]*)' "$REPORT"
check "the script ran to the mail program" wait_for 10 test -f "$FAKE_LOG_DIR/xdg-open.log"
check "the dialog was started on the test's display ($DISPLAY)" \
    grep -qx "DISPLAY=$DISPLAY" "$FAKE_LOG_DIR/zenity.log"
check "the dialog speaks English" \
    grep -qx "ARG=--cancel-label=Don't send" "$FAKE_LOG_DIR/zenity.log"
check "the description is appended" \
    test "$(tail -n 3 "$REPORT")" = "$(printf '\nUser description:\n%s' "$FAKE_ZENITY_ANSWER")"
check "the mail names the report" \
    grep -q "body=Please attach this file: $REPORT\$" "$FAKE_LOG_DIR/xdg-open.log"

finish
