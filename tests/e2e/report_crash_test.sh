#!/usr/bin/env bash
# A crash of the report on the command line: the report file is written as in the window, no
# dialog is offered, and one line on standard error names the file. The scan is held in progress
# by a gate (gate_fs.py) in the ccache folder, so the signal surely arrives while it runs.
[[ -n "${FLOW_MOUNT_NS:-}" ]] ||
    exec unshare --mount --propagation private env FLOW_MOUNT_NS=1 bash "$0" "$@"
source "$(dirname "$0")/harness.sh"
source "$E2E_DIR/flows_lib.sh"

new_home
ulimit -c 0
# In a sanitizer build the program's own handler takes SIGSEGV: mode 1 lets it replace ASan's.
export ASAN_OPTIONS="${ASAN_OPTIONS:+$ASAN_OPTIONS:}handle_segv=1"
export PATH="$FAKES_DIR:$PATH" FAKE_LOG_DIR="$WORK/fakes"
mkdir -p "$FAKE_LOG_DIR" "$XDG_CACHE_HOME/ccache/a"
REPORT="$XDG_RUNTIME_DIR/Dustwren_crash.txt"
check "the gate is mounted in the ccache folder" start_gate "$XDG_CACHE_HOME/ccache/a/gate"
check "the gate closes" close_gate
held() { DETAIL=$(gate_lines HELD); ((DETAIL >= 1)); }

env -u DISPLAY -u WAYLAND_DISPLAY -u DBUS_SESSION_BUS_ADDRESS \
    "$DUSTWREN" --report >"$WORK/out" 2>"$WORK/err" &
APP_PID=$!
check "the scan reaches the gate and waits there" wait_for 20 held
kill -SEGV "$APP_PID"
# The threads held by the gate end only once it answers again.
check "the crash is reported" wait_for 20 test -s "$WORK/err"
open_gate
wait_exit 20
check "the process ends by SIGSEGV (got $APP_STATUS)" test "$APP_STATUS" = $((128 + 11))
check "the report is in the runtime folder" test -f "$REPORT"
check "it names the signal" grep -qx 'Signal: SIGSEGV (Segmentation fault) (11)' "$REPORT"
check "one line on standard error names it" \
    diff <(echo "dustwren: crashed; the report is in $REPORT") "$WORK/err"
check "nothing on standard output" test ! -s "$WORK/out"
check "no dialog is offered" test ! -e "$FAKE_LOG_DIR/zenity.log"

finish
