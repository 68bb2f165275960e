#!/usr/bin/env bash
# Choosing the projects folder through the desktop's folder chooser: with GTK_USE_PORTAL=1 the
# toolkit asks the portal's FileChooser, and our fake answers with a folder as a person would.
# The project categories are then looked for there and no longer in the home; the choice is
# saved. The fake chooser owns the portal's name, so the colour-scheme fake cannot run beside it
# and the theme falls back to the toolkit's light one.
source "$(dirname "$0")/harness.sh"
source "$E2E_DIR/flows_lib.sh"

start_bus
start_display
new_home
make_fixture
TOTAL=$(fmt_bytes "$TOTAL_BYTES")
PROJECTS="$WORK/elsewhere/projects"
mib_file "$PROJECTS/shop/node_modules/react/index.js" 2
mib_file "$PROJECTS/shop/build/app.bin" 3
SHOP_NODE_BYTES=$(du_bytes "$PROJECTS/shop/node_modules")
SHOP_BUILD_BYTES=$(du_bytes "$PROJECTS/shop/build")
AFTER=$(fmt_bytes $((TOTAL_BYTES - NODE_BYTES + SHOP_NODE_BYTES + SHOP_BUILD_BYTES)))

"$PY" "$FAKES_DIR/fake_file_chooser.py" --log "$WORK/chooser.log" \
    --uri "$(file_uri "$PROJECTS")" >"$WORK/chooser.out" 2>&1 &
PIDS+=("$!")
check "the fake folder chooser owns the portal's name" \
    wait_for 10 grep -qs '^READY' "$WORK/chooser.out"
export GTK_USE_PORTAL=1
# In a sanitizer build: the toolkit's portal chooser leaks two small strings of its own (see
# lsan.supp); its stacks are long enough to tell them from the program's only with the full
# unwinder, the system libraries having no frame pointers.
export ASAN_OPTIONS="${ASAN_OPTIONS:+$ASAN_OPTIONS:}fast_unwind_on_malloc=0"

check "the window maps" start_app
park_pointer
check "the scan ends" wait_for 30 shows "$TOTAL" overview_caption
check "the projects in the home are found first" shows node_modules row_title "$NODE_ROW"
check "with their size" shows "$(fmt_bytes "$NODE_BYTES")" row_size "$NODE_ROW"

open_settings
park_pointer
check "the settings card opens" wait_for 5 pixel_not 280 600 "$LIGHT_WINDOW"
click "$SETTINGS_BUTTON_X" "$SETTINGS_CHOOSE_Y"
check "Choose… asks the portal for a folder" wait_for 10 test -s "$WORK/chooser.log"
check "it asks for a folder, not a file" \
    "$PY" -c 'import json, sys; sys.exit(not json.loads(open(sys.argv[1]).readline())["options"]["directory"])' \
    "$WORK/chooser.log"
check "the chosen folder is saved" wait_for 10 eval '[[ "$(settings_value projects_root)" == "$PROJECTS" ]]'
press Escape
park_pointer

# The project group now holds two rows, the larger first; the logs follow one row lower.
BUILD_ROW=$(row_top 2 2)
SHOP_ROW=$(row_top 2 3)
check "the scan runs again and ends with the new total" wait_for 30 shows "$AFTER" overview_caption
check "the build folder of the chosen projects is found" shows "Build output" row_title "$BUILD_ROW"
check "with its size" shows "$(fmt_bytes "$SHOP_BUILD_BYTES")" row_size "$BUILD_ROW"
check "node_modules now comes from the chosen folder" shows node_modules row_title "$SHOP_ROW"
check "with its size, the home's no longer counted" \
    shows "$(fmt_bytes "$SHOP_NODE_BYTES")" row_size "$SHOP_ROW"
click "$SIDEBAR_TEXT_X" $((SHOP_ROW + 23))
park_pointer
check "its page lists the chosen folder's node_modules only, not the home's" \
    wait_for 5 cards_are shop/node_modules
check "and the hero's total agrees" eval 'click "$SIDEBAR_TEXT_X" 77 && park_pointer && wait_for 5 shows "$AFTER" hero_total'
check "the chooser was asked once" test "$(wc -l <"$WORK/chooser.log")" = 1

close_app
check "the process exits with status 0 (got $APP_STATUS)" test "$APP_STATUS" = 0
finish
