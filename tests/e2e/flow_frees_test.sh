#!/usr/bin/env bash
# What a deletion frees, on the real window: an item whose files are hard links into another
# item's says on its card how little it frees and why; the footer's amount is what the ticked
# items free together, so ticking the other item too adds the shared file once.
source "$(dirname "$0")/harness.sh"
source "$E2E_DIR/flows_lib.sh"

start_bus
start_display
new_home
make_fixture
# Gradle's transforms share the files of its module cache through hard links.
ln "$GRADLE/modules-2/files-2.1.bin" "$GRADLE/transforms-3/linked.bin"
sync
LINKED=$(($(stat -c %b "$GRADLE/transforms-3/linked.bin") * 512))
T3_BYTES=$(du_bytes "$GRADLE/transforms-3")
M2_BYTES=$(du_bytes "$GRADLE/modules-2")
T3_FREES=$((T3_BYTES - LINKED))
BOTH=$(du -B1 -s -c "$GRADLE/transforms-3" "$GRADLE/modules-2" | tail -n1 | cut -f1)
TOTAL=$(fmt_bytes $((TOTAL_BYTES + LINKED)))
# The line on a card's last row, at its end, after the age.
frees_line() { read_text 560 $(($(card_top "$1") + 64)) 500 20; }

check "the window maps" start_app
park_pointer
check "the scan ends" wait_for 30 shows "$TOTAL" overview_caption

click "$SIDEBAR_TEXT_X" $((GRADLE_ROW + 23))
park_pointer
check "the Gradle page opens, the transforms first" \
    wait_for 5 cards_are transforms-3 modules-2 build-cache-1
check "the transforms' card says how little they free and why" \
    shows "frees $(fmt_bytes "$T3_FREES") of $(fmt_bytes "$T3_BYTES"): the rest is shared through hard links" frees_line 0
check "so does the module cache's" \
    shows_like "frees * of $(fmt_bytes "$M2_BYTES"): the rest is shared through hard links" frees_line 1
check "a card that frees its size says nothing of it" eval '[[ "$(shot && frees_line 2)" != *frees* ]]'

click "$CARD_CLICK_X" "$(card_middle 0)"
park_pointer
check "one ticked item" wait_for 5 shows "1 item ticked" footer_count
check "the footer promises what the transforms free alone" \
    wait_for 5 shows "$(fmt_bytes "$T3_FREES")" footer_amount
click "$CARD_CLICK_X" "$(card_middle 1)"
park_pointer
check "two ticked items" wait_for 5 shows "2 items ticked" footer_count
check "the footer promises what du gives for both together" \
    wait_for 5 shows "$(fmt_bytes "$BOTH")" footer_amount

close_app
check "the process exits with status 0 (got $APP_STATUS)" test "$APP_STATUS" = 0
finish
