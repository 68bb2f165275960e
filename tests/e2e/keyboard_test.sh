#!/usr/bin/env bash
# The whole cleaning flow by keyboard alone, on the real window, with no pointer event at all:
# open a category, tick two items, delete them after confirming, open the settings, switch the
# language, close everything and quit with Ctrl+Q. The files are gone from disk and the geometry
# is saved. Without a window manager the focus follows the pointer: the window is focused once
# and the pointer is never moved.
source "$(dirname "$0")/harness.sh"

start_bus
start_display
new_home
GEOMETRY="$XDG_CONFIG_HOME/Dustwren/geometry.json"
SETTINGS="$XDG_CONFIG_HOME/Dustwren/settings.json"

# One category, Gradle's caches, with three items of different sizes: the cards come largest
# first (modules-2, jars-9, transforms-3).
CACHES="$HOME/.gradle/caches"
for entry in modules-2:300 jars-9:200 transforms-3:100; do
    mkdir -p "$CACHES/${entry%%:*}"
    head -c "$((${entry##*:} * 1024))" /dev/zero >"$CACHES/${entry%%:*}/blob"
done

keys() { xdotool key --delay 40 "$@"; }

# The light palette: the bar white, the accent #FF599E (255,89,158).
WHITE="255,255,255"
ACCENT="255,89,158"
# The Gradle row's chip, once the scan has found the category: not white any more.
row_found() { ! pixel_is 31 153 "$WHITE"; }
# The bar under the product name while a scan runs: white again once it has ended.
scan_ended() { pixel_is 60 38 "$WHITE"; }
# The focus ring lies 2 to 4 pixels outside its element: above Rescan (856, 8), above the first
# card (290, 138).
ring_on_rescan() { pixel_is 890 5 "$ACCENT"; }
ring_on_first_card() { pixel_is 400 134 "$ACCENT"; }
gone() { [[ ! -e "$1" ]]; }
saved_language() { grep -q '"language": "de"' "$SETTINGS" 2>/dev/null; }

check "the window maps" start_app
check "the scan finds the Gradle caches" wait_for 20 row_found
check "the scan ends" wait_for 20 scan_ended
xdotool windowfocus --sync "$WID"
check "no focus ring before the first Tab" pixel_is 890 5 "$WHITE"
keys Tab
check "the first Tab shows the ring on Rescan" wait_for 10 ring_on_rescan

# Tab on: Settings, About, the Overview row, the Gradle row; Enter opens its page.
keys Tab Tab Tab Tab Return
# Tab on: Safe ones, None, Open folder, the first card.
keys Tab Tab Tab Tab
check "the focus ring shows on the first card" wait_for 10 ring_on_first_card
# Tick it, move down a card, tick that one too, and ask to delete what is ticked.
keys space Down space Delete
# The dialog opens on Cancel; Shift+Tab reaches "Delete permanently".
keys shift+Tab Return
check "the first item is deleted" wait_for 20 gone "$CACHES/modules-2"
check "the second item is deleted" wait_for 20 gone "$CACHES/jars-9"
check "the item not ticked is still there" test -f "$CACHES/transforms-3/blob"

# The settings: Ctrl+, opens them on the first theme; Tab past Light, Dark, Choose, the four
# stale periods, Test and the field to the language grid's Automatic, then Right to the fourth
# language, Deutsch.
keys ctrl+comma Tab Tab Tab Tab Tab Tab Tab Tab Tab Tab Right Right Right Right Return
check "the language is switched to German and saved" wait_for 10 saved_language
# Close everything: the settings, then the shortcuts card F1 opens.
keys Escape F1 Escape
# Ctrl+Q quits as closing the window does.
keys ctrl+q
wait_exit 20
check "Ctrl+Q ends the program with status 0 (got $APP_STATUS)" test "$APP_STATUS" = 0
check "the geometry is saved" grep -q '"width": 1100' "$GEOMETRY"

# Ctrl+Q while a deletion runs: as closing the window, the deletion is never cut short; the
# window goes and the process ends with the worker. An item of many files makes the deletion
# last; whichever way the timing falls, the item is gone whole and the exit is clean.
mkdir -p "$CACHES/big"
(cd "$CACHES/big" && seq -f "f%g" 1 30000 | xargs touch)
head -c $((900 * 1024)) /dev/zero >"$CACHES/big/blob"
rm -f "$GEOMETRY"
check "the window maps again (in German)" start_app
check "the second scan ends" wait_for 30 scan_ended
xdotool windowfocus --sync "$WID"
# Tab to the Gradle row (Rescan, Settings, About, Overview, Gradle), open it, Tab past its
# three buttons to the first card (the big item), tick it, Delete, confirm, and quit at once.
keys Tab Tab Tab Tab Tab Return Tab Tab Tab Tab space Delete shift+Tab Return ctrl+q
hidden=no
deadline=$((SECONDS + 60))
while app_running && ((SECONDS <= deadline)); do
    find_window || hidden=yes
    sleep 0.05
done
[[ $hidden == yes ]] && note "the window was hidden while the deletion finished"
wait_exit 5
check "Ctrl+Q during a deletion ends with status 0 (got $APP_STATUS)" test "$APP_STATUS" = 0
check "the item being deleted is gone whole" gone "$CACHES/big"
check "what was not ticked stays" test -f "$CACHES/transforms-3/blob"
check "the geometry is saved again" test -f "$GEOMETRY"

finish
