# Shared set-up for the end-to-end tests: a private session bus, a virtual display (with a window
# manager when a test needs one), an isolated home and configuration, the program started and
# closed as a user does, and small checks that wait on facts with a time-out, never on sleeps.
# Source it from a test script that defines its checks, then call `finish` at the end.
set -u

E2E_DIR=$(cd "$(dirname "${BASH_SOURCE[0]}")" && pwd)
DUSTWREN=${DUSTWREN:?set DUSTWREN to the program under test}
PY=/usr/bin/python3
PASSED=0
FAILED=0
PIDS=()
APP_PID=""
WID=""
APP_STATUS=""
DETAIL=""

WORK=$(mktemp -d /tmp/dustwren-e2e-XXXXXX)
cleanup() {
    app_running && kill -KILL "$APP_PID" 2>/dev/null
    for pid in "${PIDS[@]}"; do kill "$pid" 2>/dev/null; done
    for pid in "${PIDS[@]}"; do wait "$pid" 2>/dev/null; done
    rm -rf "$WORK"
}
trap cleanup EXIT

pass() { PASSED=$((PASSED + 1)); echo "ok - $1"; }
fail() { FAILED=$((FAILED + 1)); echo "not ok - $1"; }
# check "description" command...: a command that sets DETAIL (what it last saw) has it shown on
# failure.
check() {
    local what=$1
    shift
    DETAIL=""
    if "$@"; then pass "$what"; else fail "$what${DETAIL:+ (got $DETAIL)}"; fi
}
# A line for the log that is neither a pass nor a failure.
note() { echo "# $*"; }

# Waits until a command succeeds, polling every 50 ms, for at most $1 seconds.
wait_for() {
    local limit=$1
    shift
    local deadline=$((SECONDS + limit))
    while ((SECONDS <= deadline)); do
        "$@" && return 0
        sleep 0.05
    done
    return 1
}

start_bus() {
    mkdir -p "$WORK/services"
    sed "s|@SERVICEDIR@|$WORK/services|" "$E2E_DIR/bus.conf.in" >"$WORK/bus.conf"
    dbus-daemon --config-file="$WORK/bus.conf" --print-address=3 --print-pid=4 --fork \
        3>"$WORK/bus.address" 4>"$WORK/bus.pid"
    export DBUS_SESSION_BUS_ADDRESS=$(head -n1 "$WORK/bus.address")
    PIDS+=("$(cat "$WORK/bus.pid")")
}

# A display of its own. -noreset: by default the server starts over each time its last client
# leaves, and a program started during that reset cannot open the display.
start_display() {
    Xvfb -displayfd 3 -screen 0 1280x800x24 -nolisten tcp -noreset 3>"$WORK/display" \
        2>"$WORK/xvfb.log" &
    PIDS+=("$!")
    wait_for 10 test -s "$WORK/display" || { echo "Xvfb did not start"; cat "$WORK/xvfb.log"; exit 1; }
    export DISPLAY=":$(head -n1 "$WORK/display")"
}

# A window manager (openbox, without decorations, so that a window's geometry is its client
# area), for what only a window manager does: maximizing, enforcing the size hints.
start_wm() {
    openbox --sm-disable --config-file "$E2E_DIR/openbox-rc.xml" >"$WORK/openbox.log" 2>&1 &
    PIDS+=("$!")
    wait_for 10 wm_running || { echo "openbox did not start"; cat "$WORK/openbox.log"; exit 1; }
}
wm_running() { [[ "$("$PY" "$E2E_DIR/xwin.py" wm 2>/dev/null)" == Openbox ]]; }

# A fresh home with its own configuration, cache and runtime folders.
new_home() {
    export HOME="$WORK/home"
    export XDG_CONFIG_HOME="$WORK/config" XDG_DATA_HOME="$WORK/data" XDG_CACHE_HOME="$WORK/cache"
    export XDG_RUNTIME_DIR="$WORK/runtime"
    mkdir -p "$HOME" "$XDG_CONFIG_HOME" "$XDG_DATA_HOME" "$XDG_CACHE_HOME" "$XDG_RUNTIME_DIR"
    chmod 700 "$XDG_RUNTIME_DIR"
    unset ANDROID_HOME ANDROID_SDK_ROOT SNAP SNAP_NAME SNAP_REAL_HOME LANGUAGE LC_ALL
    export GDK_BACKEND=x11 NO_AT_BRIDGE=1 GSETTINGS_BACKEND=memory LANG=C.UTF-8
}

app_running() { [[ -n "$APP_PID" ]] && kill -0 "$APP_PID" 2>/dev/null; }

# Collects the ended program's exit status into APP_STATUS; its pid is forgotten, so that nothing
# is ever sent to a number the system may give to another process.
reap_app() {
    wait "$APP_PID" 2>/dev/null
    APP_STATUS=$?
    APP_PID=""
}

# Sets WID to the program's visible window, if it has one yet. One search walks every window and
# can fail when another one goes away meanwhile; the caller polls.
find_window() {
    WID=$(xdotool search --onlyvisible --pid "$APP_PID" 2>/dev/null | head -n1)
    [[ -n "$WID" ]]
}

# Starts the program with the given arguments and waits (at most 20 s) until its window is
# visible; sets APP_PID and WID. Fails at once when the program ends first. The output of every
# start goes to $WORK/app.log, which is shown when a check fails.
APP_STARTS=0
start_app() {
    WID=""
    APP_STATUS=""
    APP_STARTS=$((APP_STARTS + 1))
    echo "--- start $APP_STARTS: $DUSTWREN $*" >>"$WORK/app.log"
    "$DUSTWREN" "$@" >>"$WORK/app.log" 2>&1 &
    APP_PID=$!
    local deadline=$((SECONDS + 20))
    while ((SECONDS <= deadline)); do
        find_window && return 0
        if ! app_running; then
            reap_app
            note "the program ended with status $APP_STATUS before showing a window"
            return 1
        fi
        sleep 0.05
    done
    note "no visible window 20 s after the start"
    return 1
}

# Closes the window as a window manager does (WM_DELETE_WINDOW) and waits for the process to end,
# at most $1 seconds (default 20); sets APP_STATUS to its exit status, or to "timeout". The close
# is sent again every 0.5 s while the window is still there, as a user clicks again on a window
# that did not react; once the window is gone, the program is only waited for. A process that
# outlives the limit is killed, so that the next start begins clean. Succeeds when the process
# ended with status 0.
close_app() {
    local limit=${1:-20}
    local deadline=$((SECONDS + limit)) sends=0 next=0 now window=yes
    if [[ -z "$APP_PID" ]]; then
        note "close_app: no program is running"
        APP_STATUS=${APP_STATUS:-"not started"}
        return 1
    fi
    if [[ -z "$WID" ]]; then
        note "close_app: the program has no window to close; killing it"
        kill -KILL "$APP_PID"
        reap_app
        APP_STATUS="no window"
        return 1
    fi
    while app_running && ((SECONDS <= deadline)); do
        now=${EPOCHREALTIME//[!0-9]/}
        if [[ $window == yes ]] && ((now >= next)); then
            "$PY" "$E2E_DIR/xwin.py" close "$WID" 2>/dev/null
            case $? in
                0) sends=$((sends + 1)) ;;
                2) window=gone ;;
            esac
            next=$((now + 500000))
        fi
        sleep 0.05
    done
    if app_running; then
        note "the program was still running $limit s after the first close; killing it"
        kill -KILL "$APP_PID"
        reap_app
        APP_STATUS=timeout
        return 1
    fi
    ((sends > 1)) && note "the close was sent $sends times"
    reap_app
    [[ "$APP_STATUS" == 0 ]]
}

# Succeeds when the program's main thread sleeps in its main loop's poll, between two events, and
# not in the middle of a paint; for wait_for.
app_idle() {
    local stat state wchan
    stat=$(cat "/proc/$APP_PID/stat" 2>/dev/null) || return 1
    stat=${stat##*) }
    state=${stat%% *}
    wchan=$(cat "/proc/$APP_PID/wchan" 2>/dev/null) || return 1
    DETAIL="state $state in ${wchan:-?}"
    [[ "$state" == S && "$wchan" == *poll* ]]
}

# Waits (at most $1 seconds, default 20) for a program that ends on its own, e.g. after a signal;
# sets APP_STATUS to its exit status, or to "timeout" after killing it.
wait_exit() {
    local deadline=$((SECONDS + ${1:-20}))
    if [[ -z "$APP_PID" ]]; then
        APP_STATUS=${APP_STATUS:-"not started"}
        return 1
    fi
    while app_running && ((SECONDS <= deadline)); do sleep 0.05; done
    if app_running; then
        note "the program was still running after ${1:-20} s; killing it"
        kill -KILL "$APP_PID"
        reap_app
        APP_STATUS=timeout
        return 1
    fi
    reap_app
}

# "width height x y" of the program's window, the position relative to the screen.
geometry() { "$PY" "$E2E_DIR/xwin.py" geometry "$WID"; }

# Succeeds when the window's geometry is W H X Y; "-" matches anything. For wait_for: a window
# manager may still be moving or resizing the window just after it appears.
geometry_is() {
    local got
    got=$(geometry 2>/dev/null) || return 1
    DETAIL=$got
    local -a want=("$@") have
    read -r -a have <<<"$got"
    local i
    for i in 0 1 2 3; do
        [[ "${want[i]}" == - || "${want[i]}" == "${have[i]}" ]] || return 1
    done
}

# The window manager's state atoms of the window (e.g. _NET_WM_STATE_MAXIMIZED_VERT).
window_state() { "$PY" "$E2E_DIR/xwin.py" state "$WID"; }
# Succeeds when the window has every given state atom; with "!" before an atom, when it has not.
has_state() {
    local state
    state=" $(window_state 2>/dev/null) " || return 1
    DETAIL=${state# }
    local a
    for a in "$@"; do
        if [[ "$a" == '!'* ]]; then
            [[ "$state" != *" ${a#!} "* ]] || return 1
        else
            [[ "$state" == *" $a "* ]] || return 1
        fi
    done
}

# The colour of one pixel of the window as "r,g,b".
pixel() {
    import -window "$WID" "$WORK/shot.png" 2>/dev/null &&
        convert "$WORK/shot.png" -crop "1x1+$1+$2" \
            -format '%[fx:int(255*r)],%[fx:int(255*g)],%[fx:int(255*b)]' info:
}

# Succeeds when the pixel at ($1, $2) has the colour $3 ("r,g,b"); for wait_for.
pixel_is() {
    DETAIL=$(pixel "$1" "$2" 2>/dev/null)
    [[ "$DETAIL" == "$3" ]]
}

finish() {
    if ((FAILED > 0)) && [[ -s "$WORK/app.log" ]]; then
        echo "# the program's output:"
        sed 's/^/#   /' "$WORK/app.log"
    fi
    echo "$PASSED passed, $FAILED failed"
    ((FAILED == 0))
}
