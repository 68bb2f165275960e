#!/usr/bin/env bash
# What only a window manager shows: a window saved maximized opens maximized, whatever position
# was saved, is saved maximized again, and keeps the saved size for when it is restored; a
# restored window cannot be made smaller than 1100 x 720. A window maximized by the user is saved
# with the size it had before, which it gets back when restored after the next start.
source "$(dirname "$0")/harness.sh"

start_bus
start_display
start_wm
new_home
GEOMETRY="$XDG_CONFIG_HOME/Dustwren/geometry.json"
save_geometry() {  # width height x y maximized
    mkdir -p "$(dirname "$GEOMETRY")"
    printf '{\n  "width": %s,\n  "height": %s,\n  "x": %s,\n  "y": %s,\n  "maximized": %s\n}\n' \
        "$@" >"$GEOMETRY"
}
MAXIMIZED=(_NET_WM_STATE_MAXIMIZED_VERT _NET_WM_STATE_MAXIMIZED_HORZ)

save_geometry 1150 740 300 200 true
check "the window maps" start_app
check "it opens maximized" wait_for 10 has_state "${MAXIMIZED[@]}"
check "it fills the screen, not at the saved position" wait_for 10 geometry_is 1280 800 0 0
# Beyond 1100 pixels: the content area is laid out for the maximized width.
check "it is painted out to its full width" wait_for 10 pixel_is 1200 600 "242,241,244"
close_app
check "closing it exits with status 0 (got $APP_STATUS)" test "$APP_STATUS" = 0
check "it is saved maximized" grep -q '"maximized": true' "$GEOMETRY"

save_geometry 1150 740 300 200 true
check "the window maps maximized again" start_app
check "it is maximized" wait_for 10 has_state "${MAXIMIZED[@]}"
"$PY" "$E2E_DIR/xwin.py" unmaximize "$WID"
check "restored, it is no longer maximized" wait_for 10 has_state "!${MAXIMIZED[0]}" "!${MAXIMIZED[1]}"
check "restored, it has the saved size" wait_for 10 geometry_is 1150 740 - -
xdotool windowsize "$WID" 800 600
check "it cannot be made smaller than 1100 x 720" wait_for 10 geometry_is 1100 720 - -
close_app
check "closing the restored window exits with status 0 (got $APP_STATUS)" test "$APP_STATUS" = 0
check "it is saved restored, at its last size" grep -qz \
    '"width": 1100,.*"height": 720,.*"maximized": false' "$GEOMETRY"

save_geometry 1150 740 300 200 false
check "the window maps restored" start_app
check "at the saved size" wait_for 10 geometry_is 1150 740 - -
"$PY" "$E2E_DIR/xwin.py" maximize "$WID"
check "the user maximizes it" wait_for 10 has_state "${MAXIMIZED[@]}"
check "it fills the screen" wait_for 10 geometry_is 1280 800 0 0
close_app
check "closing the maximized window exits with status 0 (got $APP_STATUS)" test "$APP_STATUS" = 0
check "it is saved maximized, with the size it had before" grep -qz \
    '"width": 1150,.*"height": 740,.*"maximized": true' "$GEOMETRY"
check "the window maps maximized after its restart" start_app
check "it is maximized once more" wait_for 10 has_state "${MAXIMIZED[@]}"
"$PY" "$E2E_DIR/xwin.py" unmaximize "$WID"
check "restored after the restart, it is no longer maximized" \
    wait_for 10 has_state "!${MAXIMIZED[0]}" "!${MAXIMIZED[1]}"
check "it gets back the size it had before it was maximized" wait_for 10 geometry_is 1150 740 - -
close_app
check "the last run exits with status 0 (got $APP_STATUS)" test "$APP_STATUS" = 0

finish
