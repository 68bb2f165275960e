#!/usr/bin/env bash
# The settings card's language and theme: Deutsch relabels the window and writes numbers the
# German way; العربية mirrors it, the sidebar on the right, and a click on a mirrored row opens
# that row; Dark repaints the window dark. Both choices are saved and come back at the next start.
source "$(dirname "$0")/harness.sh"
source "$E2E_DIR/flows_lib.sh"

start_bus
start_display
new_home
make_fixture
TOTAL=$(fmt_bytes "$TOTAL_BYTES")

# Cell k of the language grid, as the user clicks it (mirrored in a right-to-left card).
click_language() { click "$(lang_cell_x "$1")" "$(lang_cell_y "$1")"; }
# The theme buttons from the card's start side: 1 Automatic, 2 Light, 3 Dark.
click_theme() {
    local span
    shot || return 1
    if ((RTL)); then
        span=$(theme_buttons | tac | sed -n "$1p")
    else
        span=$(theme_buttons | sed -n "$1p")
    fi
    [[ -n "$span" ]] || { DETAIL="no theme button $1 in: $(theme_buttons | tr '\n' ' ')"; return 1; }
    xdotool mousemove --window "$WID" $(((${span% *} + ${span#* }) / 2)) "$SETTINGS_THEME_Y" click 1
}
settings_open() { pixel_not 280 600 "$UNDIMMED"; }
settings_closed() { pixel_at 280 600 "$UNDIMMED"; }

check "the window maps" start_app
park_pointer
check "the scan ends" wait_for 30 shows "$TOTAL" overview_caption
check "the window starts light" pixel_at 280 206 "$LIGHT_WINDOW"
UNDIMMED=$(shot_pixel 280 600)
# The Overview row, selected, is tinted; left to right it lies at the window's left edge.
OVERVIEW_TINT=$(shot_pixel 30 58)
check "left to right, the sidebar is on the left" test "$OVERVIEW_TINT" != "$LIGHT_WINDOW"

check "the Settings button is the toolbar's middle one" open_settings
park_pointer
check "the settings card opens" wait_for 5 settings_open
click_language "$((LANG_DE + 1))"
press Escape
park_pointer
check "Deutsch relabels the toolbar" wait_for 5 shows Einstellungen toolbar_label 2
check "and names the rescan the German way" shows "Neu scannen" toolbar_label 1
check "German writes the total with a decimal comma" \
    shows "$(fmt_bytes "$TOTAL_BYTES" , .)" hero_total
check "the sidebar stays on the left" pixel_at 30 58 "$OVERVIEW_TINT"
check "Deutsch is saved" test "$(settings_value language)" = de

check "the Settings button is found in German too" open_settings
park_pointer
check "the settings card opens again" wait_for 5 settings_open
click_language "$((LANG_AR + 1))"
press Escape
park_pointer
RTL=1
check "العربية moves the sidebar to the right" wait_for 5 pixel_at 30 58 "$OVERVIEW_TINT"
check "where the left side shows the content" pixel_at 1070 58 "$LIGHT_WINDOW"
check "the total reads left to right inside the mirrored hero card" shows "$TOTAL" hero_total
check "العربية is saved" test "$(settings_value language)" = ar

click "$SIDEBAR_TEXT_X" $((GRADLE_ROW + 23))
park_pointer
check "a click on the mirrored Gradle row opens its page" \
    wait_for 5 cards_are modules-2 build-cache-1 transforms-3
check "and selects its row, not the Overview's" pixel_not 30 58 "$OVERVIEW_TINT"

check "the Settings button is found right to left" open_settings
park_pointer
check "the mirrored settings card opens" wait_for 5 settings_open
check "Dark is the third theme button from the card's start" click_theme 3
press Escape
park_pointer
check "Dark repaints the window's ground" wait_for 5 pixel_at 280 600 "$DARK_WINDOW"
check "Dark is saved" test "$(settings_value theme)" = dark
close_app
check "the process exits with status 0 (got $APP_STATUS)" test "$APP_STATUS" = 0

check "the window maps again" start_app
park_pointer
check "it comes back dark" wait_for 10 pixel_at 280 600 "$DARK_WINDOW"
check "and mirrored, its total on the right" wait_for 30 shows "$TOTAL" hero_total
check "the sidebar still on the right" pixel_not 30 58 "$DARK_WINDOW"
check "the content on the left" pixel_at 1070 58 "$DARK_WINDOW"
close_app
check "the second run exits with status 0 (got $APP_STATUS)" test "$APP_STATUS" = 0
finish
