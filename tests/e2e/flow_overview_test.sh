#!/usr/bin/env bash
# The first look at a home full of leftovers: the sidebar lists each category that was found,
# under its group, with the size it takes on disk, and the overview's total is the sum of the
# fixture's allocated bytes, read off the screen as the user reads it.
source "$(dirname "$0")/harness.sh"
source "$E2E_DIR/flows_lib.sh"

start_bus
start_display
new_home
make_fixture
TOTAL=$(fmt_bytes "$TOTAL_BYTES")

check "the window maps" start_app
park_pointer
check "the scan ends with the fixture's total on the Overview row" \
    wait_for 30 shows "$TOTAL" overview_caption

rows=(
    "$GRADLE_ROW|Gradle caches|$GRADLE_BYTES"
    "$PIP_ROW|pip cache|$PIP_BYTES"
    "$NODE_ROW|node_modules|$NODE_BYTES"
    "$LOGS_ROW|npm logs|$LOGS_BYTES"
)
for row in "${rows[@]}"; do
    IFS='|' read -r top title bytes <<<"$row"
    size=$(fmt_bytes "$bytes")
    check "a sidebar row reads $title" shows "$title" row_title "$top"
    check "$title shows its $size" shows "$size" row_size "$top"
    # One category per group here, so the heading above the row sums the same.
    check "the group heading above $title sums $size" shows "$size" group_size "$top"
done
# Nothing else was found, so nothing else is listed: below the last row the sidebar is empty.
check "no row follows the last category" \
    pixel_at "$SIDEBAR_TEXT_X" $(($(row_top 4 4) + 23)) "$(shot_pixel 8 640)"

check "the hero card's total is the fixture's bytes ($TOTAL)" shows "$TOTAL" hero_total
check "the footer names the same total" shows "found in total: $TOTAL" footer_status
check "nothing is ticked yet" shows "0 items ticked" footer_count

close_app
check "the process exits with status 0 (got $APP_STATUS)" test "$APP_STATUS" = 0
finish
