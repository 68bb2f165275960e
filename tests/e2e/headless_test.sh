#!/usr/bin/env bash
# Started where there is no graphical session (a server, a plain ssh shell), the program says so
# in one line and ends with status 1, instead of the toolkit's own warning.
source "$(dirname "$0")/harness.sh"

new_home
# As a user's shell has it: the toolkit chooses its backend itself, and with the isolated runtime
# folder there is no Wayland socket to find either.
unset GDK_BACKEND NO_AT_BRIDGE
EXPECTED="dustwren: no graphical session: could not open a display (DISPLAY or WAYLAND_DISPLAY)"

# A display number nothing listens on, as a DISPLAY left over from an ended session.
n=1900
while [[ -e /tmp/.X$n-lock || -e /tmp/.X11-unix/X$n ]]; do n=$((n + 1)); done

cases=(
    "no DISPLAY and no WAYLAND_DISPLAY|env -u DISPLAY -u WAYLAND_DISPLAY"
    "a DISPLAY that nothing listens on|env -u WAYLAND_DISPLAY DISPLAY=:$n"
)
for c in "${cases[@]}"; do
    what=${c%%|*}
    read -r -a launch <<<"${c#*|}"
    "${launch[@]}" "$DUSTWREN" >"$WORK/out" 2>"$WORK/err"
    status=$?
    check "$what: exits with status 1 (got $status)" test "$status" = 1
    check "$what: one line on standard error" diff <(echo "$EXPECTED") "$WORK/err"
    check "$what: nothing on standard output" test ! -s "$WORK/out"
done

finish
