#!/usr/bin/env bash
# Deleting as a user does: open a category from the sidebar, tick two items, read their sum in
# the footer and the count and size in the confirmation, confirm. The two folders are gone from
# disk and nothing else in the home changed; the page, the sidebar and the overview no longer
# count them, and the status line says how much was freed.
source "$(dirname "$0")/harness.sh"
source "$E2E_DIR/flows_lib.sh"

start_bus
start_display
new_home
make_fixture
TOTAL=$(fmt_bytes "$TOTAL_BYTES")
gone=("${GRADLE_ITEMS[0]}" "${GRADLE_ITEMS[2]}")  # modules-2 and transforms-3
kept="${GRADLE_ITEMS[1]}"
TICKED=$(fmt_bytes "$(du_bytes "${gone[@]}")")
LEFT=$(fmt_bytes "$(du_bytes "$kept")")
REMAINING=$(fmt_bytes $((TOTAL_BYTES - $(du_bytes "${gone[@]}"))))
# What must stay: every entry of the home and the cache except those under the two folders.
listing "$HOME" >"$WORK/home.before"
listing "$XDG_CACHE_HOME/pip" >"$WORK/pip.before"
grep -v -e '^. [0-9]* [0-9]* \./\.gradle/caches/modules-2' \
    -e '^. [0-9]* [0-9]* \./\.gradle/caches/transforms-3' "$WORK/home.before" >"$WORK/home.expected"

check "the window maps" start_app
park_pointer
check "the scan ends" wait_for 30 shows "$TOTAL" overview_caption

click "$SIDEBAR_TEXT_X" $((GRADLE_ROW + 23))
park_pointer
check "the sidebar row opens the Gradle page, largest item first" \
    wait_for 5 cards_are modules-2 build-cache-1 transforms-3
click "$CARD_CLICK_X" "$(card_middle 0)"
click "$CARD_CLICK_X" "$(card_middle 2)"
park_pointer
check "the footer shows the sum of the two ticked items ($TICKED)" \
    wait_for 5 shows "$TICKED" footer_amount
check "and counts them" shows "2 items ticked" footer_count
check "the sidebar row carries the count" shows 2 row_badge "$GRADLE_ROW"

click "$FOOTER_BUTTON_X" "$FOOTER_BUTTON_Y"
park_pointer
check "Delete permanently asks first" wait_for 5 shows "Delete permanently?" dialog_title
check "the dialog repeats the count and the size" \
    shows_like "2 items ? $TICKED" dialog_line 0
check "nothing is deleted before the confirmation" test -d "${gone[0]}" -a -d "${gone[1]}"
check "the dialog has two buttons" dialog_button_count 2
check "confirming is its first button" click_dialog_button 1
park_pointer

check "both folders are gone from disk" \
    wait_for 10 test ! -e "${gone[0]}" -a ! -e "${gone[1]}"
check "the folder left unticked is still there" test -f "$kept/entry.bin"
check "nothing else in the home changed" diff "$WORK/home.expected" <(listing "$HOME")
check "nothing in the cache changed" diff "$WORK/pip.before" <(listing "$XDG_CACHE_HOME/pip")
# Other programs write to this disk meanwhile; the line then adds what the file system reports.
check "the status line reads the freed size" \
    wait_for 5 shows_like "$TICKED freed*" footer_status
check "the page lists only the item left" cards_are build-cache-1
check "nothing is ticked any more" shows "0 items ticked" footer_count
check "the sidebar row shows what is left ($LEFT)" shows "$LEFT" row_size "$GRADLE_ROW"
check "the Overview row counts it no longer ($REMAINING)" shows "$REMAINING" overview_caption
click "$SIDEBAR_TEXT_X" 77
park_pointer
check "and the overview's total neither" wait_for 5 shows "$REMAINING" hero_total

close_app
check "the process exits with status 0 (got $APP_STATUS)" test "$APP_STATUS" = 0
finish
