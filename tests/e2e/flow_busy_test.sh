#!/usr/bin/env bash
# The window while it is busy, and clicks on the footer over what is scrolled under it.
#
# With nothing ticked, a click on the disabled "Delete permanently" button acts on nothing: not on
# the "Biggest consumers" row under it on the overview, not on the card under it on a scrolled
# page. While a deletion runs, the button and the Delete key offer nothing, and "Choose…" in the
# settings opens no folder chooser (its folder would rescan, and the rescan would wait for the
# deletion). A deletion confirmed while a scan runs waits for the scan, says so in the footer,
# and starts the moment the scan ends.
#
# The scan and the deletion are held in progress by the gate of flow_rescan_test.sh: an empty
# file system (gate_fs.py) mounted inside the ccache folder, whose answers the test holds back.
[[ -n "${FLOW_MOUNT_NS:-}" ]] ||
    exec unshare --mount --propagation private env FLOW_MOUNT_NS=1 bash "$0" "$@"
source "$(dirname "$0")/harness.sh"
source "$E2E_DIR/flows_lib.sh"

start_bus
start_display
new_home
make_fixture
# Four more Gradle folders: seven cards, more than the page shows at once.
for n in 1 2 3 4; do mib_file "$GRADLE/extra-$n/part.bin" 1; done
EXTRA_BYTES=$(du_bytes "$GRADLE"/extra-*)
CCACHE="$XDG_CACHE_HOME/ccache"
mib_file "$CCACHE/a/object.bin" 1
check "the gate is mounted in the ccache folder" start_gate "$CCACHE/a/gate"
CCACHE_BYTES=$(du_bytes "$CCACHE")
TOTAL=$((TOTAL_BYTES + EXTRA_BYTES + CCACHE_BYTES))
MODULES_BYTES=$(du_bytes "${GRADLE_ITEMS[0]}")
# "Rust, Go & others" lies between Python and the projects: ccache is the third group's row.
CCACHE_ROW=$(row_top 2 2)
# Inside the footer's button, and inside the consumer rows and cards that reach under it.
UNDER_X=1000
held() { DETAIL=$(gate_lines HELD); ((DETAIL >= $1)); }
about_open() { pixel_not 280 600 "$LIGHT_WINDOW"; }
about_closed() { pixel_at 280 600 "$LIGHT_WINDOW"; }
# Opens the About card from the toolbar and closes it again. It opens only when nothing else
# covered the window: a dialog opened by the click before would take this click as one beside
# it, and close instead. The frame after it shows whatever the clicks before it did.
about_round() {
    click 1055 23
    park_pointer
    wait_for 5 about_open || { DETAIL="the About card did not open"; return 1; }
    press Escape
    wait_for 5 about_closed
}
windows() { DETAIL=$(xdotool search --onlyvisible --pid "$APP_PID" 2>/dev/null | wc -l); ((DETAIL == 1)); }

check "the window maps" start_app
park_pointer
check "the scan ends" wait_for 30 shows "$(fmt_bytes "$TOTAL")" overview_caption

# The overview: the third of the biggest consumers lies under the footer's button.
shot
HERO=$(hero_total)
click "$UNDER_X" "$FOOTER_BUTTON_Y"
park_pointer
check "the disabled button under a consumer row opens nothing" about_round
check "the overview still shows ($HERO)" shows "$HERO" hero_total

# A page scrolled by one notch: card 5 reaches under the footer's button.
click "$SIDEBAR_TEXT_X" $((GRADLE_ROW + 23))
park_pointer
check "the Gradle page opens" wait_for 5 shows modules-2 card_name 0
check "between its first cards the window shows" pixel_at 600 238 "$LIGHT_WINDOW"
wheel 600 400 5 1
park_pointer
check "one notch scrolls the cards up" wait_for 5 pixel_not 600 238 "$LIGHT_WINDOW"
click "$UNDER_X" "$FOOTER_BUTTON_Y"
park_pointer
check "the disabled button over a card opens nothing" about_round
check "and ticks nothing" shows_like "0 item*ticked" footer_count
click "$UNDER_X" "$FOOTER_BUTTON_Y"
park_pointer
check "a second click offers nothing to delete" about_round

# A deletion held at the gate: the ccache folder holds it.
check "the gate closes" close_gate
before=$(gate_lines HELD)
click "$SIDEBAR_TEXT_X" $((CCACHE_ROW + 23))
park_pointer
check "the ccache page opens" wait_for 5 shows ccache card_name 0
click "$CARD_CLICK_X" "$(card_middle 0)"
park_pointer
check "its item is ticked" wait_for 5 shows_like "1 item*ticked" footer_count
click "$FOOTER_BUTTON_X" "$FOOTER_BUTTON_Y"
park_pointer
check "the confirmation opens" wait_for 5 shows "Delete permanently?" dialog_title
check "it is confirmed" click_dialog_button 1
park_pointer
check "the deletion reaches the gate and waits there" wait_for 10 held $((before + 1))
click "$FOOTER_BUTTON_X" "$FOOTER_BUTTON_Y"
park_pointer
check "during the deletion the button offers nothing" about_round
press Delete
check "nor does the Delete key" about_round
check "the settings open during the deletion" open_settings
check "the settings card shows" wait_for 5 about_open
click "$SETTINGS_BUTTON_X" "$SETTINGS_CHOOSE_Y"
press Escape
check "Choose… opens no folder chooser: Escape closes the settings" wait_for 5 about_closed
check "the program shows one window only" windows
check "and waits for no worker" wait_for 5 app_idle
check "the gate opens" open_gate
check "the deletion ends and reports what it could not delete" \
    wait_for 10 shows "Could not delete everything" dialog_title
press Escape
park_pointer
check "the dialog closes" wait_for 5 about_closed

# A scan held at the gate, and a deletion confirmed meanwhile.
check "the gate closes again" close_gate
before=$(gate_lines HELD)
press F5
check "the rescan reaches the gate and waits there" wait_for 20 held $((before + 1))
# The remove-by-hand row came in above the groups: the rows move down by one.
click "$SIDEBAR_TEXT_X" $(($(row_top 0 0 1) + 23))
park_pointer
check "the Gradle page, scanned before the gate, opens" wait_for 5 shows modules-2 card_name 0
click "$CARD_CLICK_X" "$(card_middle 0)"
park_pointer
check "its largest item is ticked" wait_for 5 shows_like "1 item*ticked" footer_count
click "$FOOTER_BUTTON_X" "$FOOTER_BUTTON_Y"
park_pointer
check "the confirmation opens during the scan" wait_for 5 shows "Delete permanently?" dialog_title
check "it is confirmed" click_dialog_button 1
park_pointer
check "the footer says that the deletion waits for the scan" \
    wait_for 5 shows "The deletion starts when the scan has finished." footer_status
check "nothing is deleted while the scan runs" test -f "${GRADLE_ITEMS[0]}/files-2.1.bin"
press Delete
check "the Delete key offers nothing meanwhile" about_round
check "the gate opens again" open_gate
check "the deletion starts when the scan ends, and deletes the item" \
    wait_for 20 test ! -e "${GRADLE_ITEMS[0]}"
# On a disk other programs write to meanwhile, the line adds what the file system reports.
check "the status line reads what was freed" \
    wait_for 10 shows_like "$(fmt_bytes "$MODULES_BYTES") freed*" footer_status

close_app
check "the process exits with status 0 (got $APP_STATUS)" test "$APP_STATUS" = 0
finish
