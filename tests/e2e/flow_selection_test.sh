#!/usr/bin/env bash
# Ticking and looking without deleting: "Safe ones" ticks what is safe on the page (all of a safe
# category, nothing of a cautious one) and "None" clears it; a secondary click reveals an item or
# a category in the file manager without ticking or opening anything; Escape, a click on the
# dimmed backdrop and a click on a card's empty part close the About card, the settings and the
# confirmation, and a confirmation closed so deletes nothing.
source "$(dirname "$0")/harness.sh"
source "$E2E_DIR/flows_lib.sh"

start_bus
start_display
new_home
make_fixture
# A cautious category beside the safe one, in the same group: Maven's repository.
mib_file "$HOME/.m2/repository/org/library.jar" 1
MAVEN_BYTES=$(du_bytes "$HOME/.m2/repository/org")
TOTAL=$(fmt_bytes $((TOTAL_BYTES + MAVEN_BYTES)))
# The Java group now holds two rows, so every later row moves down by one.
MAVEN_ROW=$(row_top 0 1)
PIP_ROW=$(row_top 1 2)
JAVA_COLOUR="255,176,32"  # the group's colour fills a ticked item's check box
check "the fake file manager is on the bus" start_file_manager

check "the window maps" start_app
park_pointer
check "the scan ends" wait_for 30 shows "$TOTAL" overview_caption
check "Maven's repository is the second row of its group" shows "Maven repository" row_title "$MAVEN_ROW"

# The header's buttons, from the start: Safe ones, None, Open folder.
header_buttons() { buttons 80 700 1075; }
# The top of card i's check box: the group colour when ticked, the control colour when not.
box_is() {
    pixel_at 315 $(($(card_top "$1") + 41)) "$2"
}

click "$SIDEBAR_TEXT_X" $((GRADLE_ROW + 23))
park_pointer
check "the Gradle page opens" wait_for 5 cards_are modules-2 build-cache-1 transforms-3
check "its header has three buttons" wait_for 5 eval '[[ $(shot && header_buttons | wc -l) == 3 ]]'
check "Safe ones is the first" click_header_button 1
park_pointer
check "Safe ones ticks every item of a safe category" \
    wait_for 5 shows "3 items ticked" footer_count
check "the footer sums them all" shows "$(fmt_bytes "$GRADLE_BYTES")" footer_amount
for i in 0 1 2; do check "card $i is ticked" box_is "$i" "$JAVA_COLOUR"; done
check "None is the second button" click_header_button 2
park_pointer
check "None clears the ticks" wait_for 5 shows "0 items ticked" footer_count
check "the footer's amount is a dash again" shows "—" footer_amount
for i in 0 1 2; do check "card $i is no longer ticked" box_is "$i" "255,255,255"; done

click "$SIDEBAR_TEXT_X" $((MAVEN_ROW + 23))
park_pointer
check "the Maven page opens" wait_for 5 cards_are org
check "Safe ones is there too" click_header_button 1
park_pointer
# Nothing changes to wait for: the click is known to be handled once a later one is.
click "$SIDEBAR_TEXT_X" $((GRADLE_ROW + 23))
park_pointer
check "back on the Gradle page" wait_for 5 cards_are modules-2 build-cache-1 transforms-3
check "Safe ones ticked nothing of a cautious category" shows "0 items ticked" footer_count

# Secondary clicks reveal and change nothing else.
click "$CARD_CLICK_X" "$(card_middle 1)" 3
park_pointer
check "a secondary click on an item shows it in the file manager" \
    wait_for 5 fm_calls_are "ShowFolders $(file_uri "${GRADLE_ITEMS[1]}")|"
check "and does not tick it" shows "0 items ticked" footer_count
check "its check box stays empty" box_is 1 "255,255,255"
click "$SIDEBAR_TEXT_X" $((PIP_ROW + 23)) 3
park_pointer
check "a secondary click on a sidebar row shows the category's folder" \
    wait_for 5 fm_calls_are "ShowFolders $(file_uri "${GRADLE_ITEMS[1]}")|ShowFolders $(file_uri "$XDG_CACHE_HOME/pip")|"
check "and does not open its page" cards_are modules-2 build-cache-1 transforms-3

# Overlays close with Escape, with a click on the backdrop and on a card's empty part.
UNDIMMED=$(shot && shot_pixel 280 600)  # the window's ground beside the cards
dimmed() { pixel_not 280 600 "$UNDIMMED"; }
undimmed() { pixel_at 280 600 "$UNDIMMED"; }
overlays=(
    "the About card|click 1055 23"
    "the settings|open_settings"
)
closers=(
    "Escape|press Escape"
    "a click on the backdrop|click 150 600"
    "a click on the card's empty part|click 550 $((SETTINGS_TOP + 300))"
)
for o in "${overlays[@]}"; do
    for c in "${closers[@]}"; do
        eval "${o#*|}"
        park_pointer
        check "${o%%|*} opens over a dimmed window" wait_for 5 dimmed
        eval "${c#*|}"
        park_pointer
        check "${c%%|*} closes ${o%%|*}" wait_for 5 undimmed
    done
done

click "$CARD_CLICK_X" "$(card_middle 0)"
park_pointer
check "one item is ticked" wait_for 5 shows "1 item ticked" footer_count
for c in "${closers[@]}"; do
    click "$FOOTER_BUTTON_X" "$FOOTER_BUTTON_Y"
    park_pointer
    check "the confirmation opens" wait_for 5 shows "Delete permanently?" dialog_title
    eval "${c#*|}"
    park_pointer
    check "${c%%|*} closes the confirmation" wait_for 5 undimmed
    check "and deletes nothing" test -d "${GRADLE_ITEMS[0]}"
    check "the tick stays" shows "1 item ticked" footer_count
done
check "the file manager was asked nothing more" \
    fm_calls_are "ShowFolders $(file_uri "${GRADLE_ITEMS[1]}")|ShowFolders $(file_uri "$XDG_CACHE_HOME/pip")|"

close_app
check "the process exits with status 0 (got $APP_STATUS)" test "$APP_STATUS" = 0
finish
