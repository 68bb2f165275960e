#!/usr/bin/env bash
# Keeping an item as a user does: the pin at the end of a Gradle card's first line keeps it, the
# card says "kept by you", and the settings file lists it at once. Neither Control+A nor a click
# on the card ticks it; a rescan and a restart keep it kept; deleting what the whole category's
# selection ticks leaves it on disk with its contents intact. The Settings card lists it and its
# × stops keeping it, which the settings file says at once too.
source "$(dirname "$0")/harness.sh"
source "$E2E_DIR/flows_lib.sh"

start_bus
start_display
new_home
make_fixture
TOTAL=$(fmt_bytes "$TOTAL_BYTES")
kept="${GRADLE_ITEMS[1]}" # build-cache-1, the second card
gone=("${GRADLE_ITEMS[0]}" "${GRADLE_ITEMS[2]}")
TICKED=$(fmt_bytes "$(du_bytes "${gone[@]}")")
sha256sum "$kept/entry.bin" >"$WORK/kept.sum"

# The pin's middle on card i: 16 pixels at the end of the card's 720-pixel text column.
PIN_X=1048
pin_y() { echo $(($(card_top "$1") + 18)); }
# The first line of card i, name, hint and size.
card_line() { read_text 334 $(($(card_top "$1") + 6)) 720 24; }
kept_setting() { DETAIL=$(settings_value kept) && [[ "$DETAIL" == "$1" ]]; }
open_gradle() {
    click "$SIDEBAR_TEXT_X" $((GRADLE_ROW + 23))
    park_pointer
    wait_for 5 cards_are modules-2 build-cache-1 transforms-3
}

check "the window maps" start_app
park_pointer
check "the scan ends" wait_for 30 shows "$TOTAL" overview_caption
check "the sidebar row opens the Gradle page" open_gradle

click "$PIN_X" "$(pin_y 1)"
park_pointer
check "the pin keeps the card: it says kept by you" \
    wait_for 5 shows_like "build-cache-1*kept by you*" card_line 1
check "the settings file lists it at once" wait_for 5 kept_setting "['$kept']"
check "the other cards are not kept" shows_like "modules-2*" card_line 0
check "and say nothing of keeping" eval '! shows_like "*kept*" card_line 0'

click "$CARD_CLICK_X" "$(card_middle 1)"
park_pointer
check "a click on the kept card ticks nothing" wait_for 5 shows "0 items ticked" footer_count
press ctrl+a
park_pointer
check "Control+A ticks the two others only" wait_for 5 shows "2 items ticked" footer_count
check "and the footer sums those two ($TICKED)" shows "$TICKED" footer_amount

press F5
park_pointer
check "the rescan ends" wait_for 30 shows "$TOTAL" overview_caption
check "after the rescan the card is still kept" \
    wait_for 5 shows_like "build-cache-1*kept by you*" card_line 1
press ctrl+a
park_pointer
check "and Control+A still passes it by" wait_for 5 shows "2 items ticked" footer_count

close_app
check "the first run exits with status 0 (got $APP_STATUS)" test "$APP_STATUS" = 0
check "the window maps again" start_app
park_pointer
check "the second scan ends" wait_for 30 shows "$TOTAL" overview_caption
check "the Gradle page opens again" open_gradle
check "after the restart the card is still kept" \
    wait_for 5 shows_like "build-cache-1*kept by you*" card_line 1
press ctrl+a
park_pointer
check "Control+A ticks the two others only" wait_for 5 shows "2 items ticked" footer_count

click "$FOOTER_BUTTON_X" "$FOOTER_BUTTON_Y"
park_pointer
check "Delete permanently asks first" wait_for 5 shows "Delete permanently?" dialog_title
check "the dialog counts the two" shows_like "2 items ? $TICKED" dialog_line 0
check "confirming is its first button" click_dialog_button 1
park_pointer
check "the two ticked folders are gone" \
    wait_for 10 test ! -e "${gone[0]}" -a ! -e "${gone[1]}"
check "the kept folder is still there, its contents intact" sha256sum -c --quiet "$WORK/kept.sum"
check "the status line reads the freed size" wait_for 5 shows_like "$TICKED freed*" footer_status
check "the page lists the kept item alone" cards_are build-cache-1

check "the Settings card opens" open_settings
kept_row() { read_text "$SETTINGS_X" "$SETTINGS_KEPT_Y" 380 22; }
check "it lists the kept path" wait_for 5 shows_like "/tmp/*build-cache*" kept_row
click $((SETTINGS_X + 426 - 12)) $((SETTINGS_KEPT_Y + 11))
park_pointer
check "its × empties the list: Nothing kept" wait_for 5 shows "Nothing kept" kept_row
check "and the settings file at once" wait_for 5 kept_setting "[]"
press Escape
park_pointer
check "back on the page the card is free again" \
    wait_for 5 eval '! shows_like "*kept*" card_line 0'

close_app
check "the process exits with status 0 (got $APP_STATUS)" test "$APP_STATUS" = 0
finish
