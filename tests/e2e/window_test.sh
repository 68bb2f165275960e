#!/usr/bin/env bash
# The window as a user meets it: its size and title at first start, closing it as a window
# manager does, and reopening it where it was left.
source "$(dirname "$0")/harness.sh"

start_bus
start_display
new_home
GEOMETRY="$XDG_CONFIG_HOME/Dustwren/geometry.json"
save_geometry() {  # width height x y maximized
    mkdir -p "$(dirname "$GEOMETRY")"
    printf '{\n  "width": %s,\n  "height": %s,\n  "x": %s,\n  "y": %s,\n  "maximized": %s\n}\n' \
        "$@" >"$GEOMETRY"
}

# First start: no saved geometry, 1100 x 720, centred on the 1280 x 800 screen.
check "the window maps" start_app
check "the title is Dustwren" test "$("$PY" "$E2E_DIR/xwin.py" title "$WID")" = "Dustwren"
check "first start is 1100 x 720, centred" wait_for 5 geometry_is 1100 720 90 40
# The first paint fills the window with the light palette's window colour.
check "the frame is painted" wait_for 10 pixel_is 600 400 "242,241,244"
check "no geometry is written before closing" test ! -e "$GEOMETRY"

# Closing as a window manager does writes the geometry and ends the process with status 0.
close_app
check "the process exits with status 0 (got $APP_STATUS)" test "$APP_STATUS" = 0
check "geometry.json is written" test -f "$GEOMETRY"
check "it records 1100 x 720 at the centre" grep -qz \
    '"width": 1100,.*"height": 720,.*"x": 90,.*"y": 40,.*"maximized": false' "$GEOMETRY"

# A saved 1280 x 800 window on the monitor comes back at that size and position.
save_geometry 1280 800 0 0 false
check "the window maps again" start_app
check "a saved 1280 x 800 is restored" wait_for 5 geometry_is 1280 800 0 0
close_app
check "the second run exits with status 0 (got $APP_STATUS)" test "$APP_STATUS" = 0

save_geometry 1150 740 30 20 false
check "the window maps at a saved position" start_app
check "a position on the monitor is used" wait_for 5 geometry_is 1150 740 30 20
close_app
check "the third run exits with status 0 (got $APP_STATUS)" test "$APP_STATUS" = 0

# A position on no monitor is not used: the window is centred at the saved size.
save_geometry 1150 740 5000 4000 false
check "the window maps with an off-screen position saved" start_app
check "a position on no monitor is not used: centred at the saved size" \
    wait_for 5 geometry_is 1150 740 65 30
# The window cannot be made smaller than 1100 x 720 (the window manager enforces the hint, see
# maximize_test.sh).
check "the minimum size hint is 1100 x 720" \
    bash -c "xprop -id $WID WM_NORMAL_HINTS | grep -q 'minimum size: 1100 by 720'"
close_app
check "the fourth run exits with status 0 (got $APP_STATUS)" test "$APP_STATUS" = 0

# Closing while a scan still measures: the geometry is saved, the scan stops, the exit is clean.
for d in $(seq 1 40); do mkdir -p "$XDG_CACHE_HOME/pip/d$d" && (cd "$XDG_CACHE_HOME/pip/d$d" && touch $(seq -f "f%g" 1 500)); done
rm -f "$GEOMETRY"
check "the window maps over a home that takes a while to measure" start_app
close_app 30
check "closing mid-scan exits with status 0 (got $APP_STATUS)" test "$APP_STATUS" = 0
check "closing mid-scan still saves the geometry" test -f "$GEOMETRY"

finish
