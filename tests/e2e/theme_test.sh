#!/usr/bin/env bash
# The palette follows the desktop: with the theme "auto" a switch of the desktop's colour scheme
# repaints the window at once; with "light" the desktop's preference is not followed.
source "$(dirname "$0")/harness.sh"

start_bus
start_display
new_home

"$PY" "$E2E_DIR/../fakes/fake_portal.py" --answer 2 >"$WORK/portal.log" 2>&1 &
PIDS+=("$!")
check "the fake portal owns its name" wait_for 10 grep -q '^READY' "$WORK/portal.log"

set_scheme() {
    gdbus call --session --dest org.freedesktop.portal.Desktop \
        --object-path /org/freedesktop/portal/desktop \
        --method org.dustwren.test.FakePortal.SetColorScheme "$1" >/dev/null
}
write_theme() {
    mkdir -p "$XDG_CONFIG_HOME/Dustwren"
    printf '{\n  "language": "auto",\n  "theme": "%s",\n  "projects_root": "",\n  "file_manager_command": ""\n}\n' \
        "$1" >"$XDG_CONFIG_HOME/Dustwren/settings.json"
}
LIGHT="242,241,244"
DARK="28,28,30"

write_theme auto
check "the window maps" start_app
check "a light desktop gives the light palette" wait_for 10 pixel_is 600 400 "$LIGHT"
set_scheme 1
check "switching the desktop to dark repaints dark" wait_for 5 pixel_is 600 400 "$DARK"
set_scheme 2
check "and back to light" wait_for 5 pixel_is 600 400 "$LIGHT"
close_app
check "the process exits with status 0 (got $APP_STATUS)" test "$APP_STATUS" = 0

set_scheme 1
write_theme light
check "the window maps with the theme light" start_app
check "a dark desktop does not darken the light theme" wait_for 10 pixel_is 600 400 "$LIGHT"
close_app
check "the run with the theme light exits with status 0 (got $APP_STATUS)" test "$APP_STATUS" = 0

write_theme dark
check "the window maps with the theme dark" start_app
check "the theme dark paints dark" wait_for 10 pixel_is 600 400 "$DARK"
close_app
check "the run with the theme dark exits with status 0 (got $APP_STATUS)" test "$APP_STATUS" = 0

finish
