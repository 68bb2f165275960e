#!/usr/bin/env bash
# F5 while a scan runs starts the scan over: what changed on disk meanwhile shows, what the first
# scan was doing is dropped. F5 while a deletion runs does nothing: the window stays usable, the
# deletion ends and reports as it would, nothing is rescanned; F5 afterwards rescans.
#
# The scan and the deletion are held in progress by a gate: an empty file system (gate_fs.py)
# mounted inside the ccache folder, whose answers the test holds back while it needs the walk to
# wait there, so no timing decides whether a key arrives during the work. The mount needs the
# flow's own mount namespace; inside an item it also makes that item undeletable, which is what
# the deletion then reports.
[[ -n "${FLOW_MOUNT_NS:-}" ]] ||
    exec unshare --mount --propagation private env FLOW_MOUNT_NS=1 bash "$0" "$@"
source "$(dirname "$0")/harness.sh"
source "$E2E_DIR/flows_lib.sh"

start_bus
start_display
new_home
make_fixture
CCACHE="$XDG_CACHE_HOME/ccache"
mib_file "$CCACHE/a/object.bin" 1
check "the gate is mounted in the ccache folder" start_gate "$CCACHE/a/gate"
CCACHE_BYTES=$(du_bytes "$CCACHE")  # measured while the gate still answers
check "the gate closes" close_gate
# "Rust, Go & others" lies between Python and the projects: its rows are the third group's.
OTHER_ROW=$(row_top 2 2)
held() { DETAIL=$(gate_lines HELD); ((DETAIL >= $1)); }
# The main thread keeps waiting for the worker: sampled three times, so that a moment's wait
# for a lock is not taken for it.
joining() { main_thread_joining && sleep 0.1 && main_thread_joining && sleep 0.1 && main_thread_joining; }
about_open() { pixel_not 280 600 "$LIGHT_WINDOW"; }
about_closed() { pixel_at 280 600 "$LIGHT_WINDOW"; }

check "the window maps" start_app
park_pointer
check "the scan reaches the gate and waits there" wait_for 20 held 1
check "the window shows the scan in progress" wait_for 5 shows_like "scanning*" overview_caption
check "the toolbar offers to cancel it" shows Cancel toolbar_label 1

# Meanwhile on disk: a Gradle folder goes, a Cargo registry appears.
rm -rf "${GRADLE_ITEMS[2]}"
GRADLE_AFTER=$(du_bytes "${GRADLE_ITEMS[0]}" "${GRADLE_ITEMS[1]}")
mib_file "$HOME/.cargo/registry/index/crates.bin" 2
CARGO_BYTES=$(du_bytes "$HOME/.cargo/registry/index")
TOTAL=$((TOTAL_BYTES - GRADLE_BYTES + GRADLE_AFTER + CCACHE_BYTES + CARGO_BYTES))

check "the main loop is idle before the key" wait_for 5 app_idle
press F5
# Restarting cancels the scan and waits for its worker, which waits at the gate.
check "F5 makes the window wait for the running scan to stop" wait_for 10 joining
check "the gate opens" open_gate
check "the restarted scan ends with what is on disk now" \
    wait_for 30 shows "$(fmt_bytes "$TOTAL")" overview_caption
check "Gradle caches no longer counts the removed folder" \
    shows "$(fmt_bytes "$GRADLE_AFTER")" row_size "$GRADLE_ROW"
check "the Cargo registry made meanwhile is listed, the larger first" \
    shows "Cargo registry" row_title "$OTHER_ROW"
CCACHE_ROW=$(row_top 2 3)
check "ccache follows it" shows ccache row_title "$CCACHE_ROW"
check "with its size" shows "$(fmt_bytes "$CCACHE_BYTES")" row_size "$CCACHE_ROW"

# F5 during a deletion. The deletion empties the ccache folder and waits at the gate.
check "the gate closes again" close_gate
before=$(gate_lines HELD)
click "$SIDEBAR_TEXT_X" $((CCACHE_ROW + 23))
park_pointer
check "the ccache page opens" wait_for 5 cards_are ccache
click "$CARD_CLICK_X" "$(card_middle 0)"
park_pointer
check "its item is ticked" wait_for 5 shows "1 item ticked" footer_count
click "$FOOTER_BUTTON_X" "$FOOTER_BUTTON_Y"
park_pointer
check "the confirmation opens" wait_for 5 shows "Delete permanently?" dialog_title
check "it is confirmed" click_dialog_button 1
park_pointer
check "the deletion reaches the gate and waits there" wait_for 10 held $((before + 1))
mib_file "$HOME/.cargo/git/checkouts/repo.bin" 1  # a rescan would now find Cargo git checkouts
press F5
check "F5 leaves the window idle" wait_for 5 app_idle
click 1055 23
park_pointer
check "and usable: the About card opens during the deletion" wait_for 5 about_open
press Escape
check "and closes" wait_for 5 about_closed
check "the gate opens again" open_gate
check "the deletion ends and reports what it could not delete" \
    wait_for 10 shows "Could not delete everything" dialog_title
press Escape
park_pointer
check "the deletion removed what it could" test ! -e "$CCACHE/a/object.bin"
check "and left the mount in place" mountpoint -q "$CCACHE/a/gate"
check "the status line keeps the deletion's result" \
    wait_for 5 shows "1 item could not be deleted here." footer_status
check "the failed item stays ticked: nothing was rescanned" shows "1 item ticked" footer_count
# The remove-by-hand row came in above the groups: the rows move down by one.
check "the Cargo checkouts made meanwhile are not listed" \
    shows "Cargo registry" row_title "$(row_top 2 2 1)"
check "ccache still follows the registry directly" shows ccache row_title "$(row_top 2 3 1)"

press F5
check "F5 once the deletion is over rescans" \
    wait_for 30 shows "Cargo git checkouts" row_title "$(row_top 2 3 1)"
check "a new scan drops the status line" wait_for 10 shows_like "found in total: *" footer_status
check "and the ticks" shows "0 items ticked" footer_count

close_app
check "the process exits with status 0 (got $APP_STATUS)" test "$APP_STATUS" = 0
finish
