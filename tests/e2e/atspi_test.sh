#!/usr/bin/env bash
# The window as a screen reader reads it: the accessibility bus started on the private session
# bus, the toolkit's bridge left on, and atspi_flow.py walking the tree and running actions.
source "$(dirname "$0")/harness.sh"

# The home, the display and the variables first: the accessibility bus and its registry are
# started by the session bus with the session bus's environment, and must keep to this test's
# runtime folder and display rather than share the machine's with a test running beside it.
new_home
unset NO_AT_BRIDGE
start_display
start_bus
# The accessibility bus is started on demand by the session bus, as on a desktop.
cp /usr/share/dbus-1/services/org.a11y.Bus.service "$WORK/services/"

CACHES="$HOME/.gradle/caches"
for entry in modules-2:300 jars-9:200; do
    mkdir -p "$CACHES/${entry%%:*}"
    head -c "$((${entry##*:} * 1024))" /dev/zero >"$CACHES/${entry%%:*}/blob"
done

check "the window maps" start_app
# The bus's own launcher, started by the session bus, ends with it; its pid is noted so that
# the clean-up ends it by its id all the same.
launcher=$(gdbus call --session --dest org.freedesktop.DBus --object-path /org/freedesktop/DBus \
    --method org.freedesktop.DBus.GetConnectionUnixProcessID org.a11y.Bus 2>/dev/null |
    tr -dc '0-9')
[[ -n "$launcher" ]] && PIDS=("$launcher" "${PIDS[@]}")

flow=$(timeout 120 "$PY" "$E2E_DIR/atspi_flow.py" "$CACHES" 2>"$WORK/flow.err")
echo "$flow"
PASSED=$((PASSED + $(grep -c '^ok - ' <<<"$flow")))
FAILED=$((FAILED + $(grep -c '^not ok - ' <<<"$flow")))
check "the flow ran to its end" test -z "$(grep -v -e '^$' -e 'Gtk-WARNING' "$WORK/flow.err")"
[[ -s "$WORK/flow.err" ]] && sed 's/^/# /' "$WORK/flow.err"

check "the program ends when closed" close_app
finish
