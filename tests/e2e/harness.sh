# Shared set-up for the end-to-end tests: a private session bus, a virtual display, an isolated
# home and configuration, and small checks that wait on facts with a time-out. Source it from a
# test script that defines its checks, then call `finish` at the end.
set -u

E2E_DIR=$(cd "$(dirname "${BASH_SOURCE[0]}")" && pwd)
DUSTWREN=${DUSTWREN:?set DUSTWREN to the program under test}
PY=/usr/bin/python3
PASSED=0
FAILED=0
PIDS=()

WORK=$(mktemp -d /tmp/dustwren-e2e-XXXXXX)
cleanup() {
    for pid in "${PIDS[@]}"; do kill "$pid" 2>/dev/null; done
    for pid in "${PIDS[@]}"; do wait "$pid" 2>/dev/null; done
    rm -rf "$WORK"
}
trap cleanup EXIT

pass() { PASSED=$((PASSED + 1)); echo "ok - $1"; }
fail() { FAILED=$((FAILED + 1)); echo "not ok - $1"; }
check() {  # check "description" command...
    local what=$1
    shift
    if "$@"; then pass "$what"; else fail "$what"; fi
}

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

start_display() {
    Xvfb -displayfd 3 -screen 0 1280x800x24 -nolisten tcp 3>"$WORK/display" 2>"$WORK/xvfb.log" &
    PIDS+=("$!")
    wait_for 10 test -s "$WORK/display" || { echo "Xvfb did not start"; cat "$WORK/xvfb.log"; exit 1; }
    export DISPLAY=":$(head -n1 "$WORK/display")"
}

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

# Starts the program; sets APP_PID and WID (its visible window).
start_app() {
    "$DUSTWREN" >"$WORK/app.log" 2>&1 &
    APP_PID=$!
    PIDS+=("$APP_PID")
    WID=$(timeout 10 xdotool search --sync --onlyvisible --pid "$APP_PID" 2>/dev/null | head -n1)
    [[ -n "$WID" ]]
}

# Waits for the process to end; sets APP_STATUS.
wait_exit() {
    local limit=$1
    local deadline=$((SECONDS + limit))
    while kill -0 "$APP_PID" 2>/dev/null && ((SECONDS <= deadline)); do sleep 0.05; done
    if kill -0 "$APP_PID" 2>/dev/null; then APP_STATUS=timeout; return 1; fi
    wait "$APP_PID"
    APP_STATUS=$?
}

geometry() { "$PY" "$E2E_DIR/xwin.py" geometry "$WID"; }
close_window() { "$PY" "$E2E_DIR/xwin.py" close "$WID"; }

# The colour of one pixel of the window as "r,g,b".
pixel() {
    import -window "$WID" "$WORK/shot.png" 2>/dev/null &&
        convert "$WORK/shot.png" -crop "1x1+$1+$2" \
            -format '%[fx:int(255*r)],%[fx:int(255*g)],%[fx:int(255*b)]' info:
}

# Succeeds when the pixel at ($1, $2) has the colour $3 ("r,g,b"); for wait_for.
pixel_is() { [[ "$(pixel "$1" "$2")" == "$3" ]]; }

finish() {
    echo "$PASSED passed, $FAILED failed"
    ((FAILED == 0))
}
