#!/usr/bin/env bash
# A long category page scrolled as a user does: Page Down moves by the content's height less 60,
# the wheel by 60 a notch, both stop with the last card just above the page's end and go no
# further; Home goes back to the top. The wheel over the sidebar scrolls the sidebar, not the page.
source "$(dirname "$0")/harness.sh"
source "$E2E_DIR/flows_lib.sh"

start_bus
start_display
new_home
# Twelve Gradle folders of 12, 11, ... 1 times 64 KiB: bundle-01 is the largest, so the page
# lists them in the order of their names.
N=12
for i in $(seq 1 $N); do
    name=$(printf 'bundle-%02d' "$i")
    mkdir -p "$HOME/.gradle/caches/$name"
    dd if=/dev/urandom of="$HOME/.gradle/caches/$name/blob" bs=64K count=$((N + 1 - i)) status=none
done
TOTAL=$(fmt_bytes "$(du_bytes "$HOME"/.gradle/caches/bundle-*)")

# The page: the cards start at 138 under a fixed header, 104 apart; the content area is 600
# high from y = 46. The page is 138 - 46 + 104 N + 22 high, so it scrolls by at most MAX; Page
# Down moves by 600 - 60.
PAGE=$((138 - 46 + 104 * N + 22))
MAX=$((PAGE - 600))
STEP=540
# The name on the card that starts at screen height $1.
name_at() { read_text 334 $(($1 + 8)) 400 20; }
# The pixel at (600, $1) of the last screenshot is the window's ground, not a card's.
ground() { [[ "$(shot_pixel 600 "$1")" == "$LIGHT_WINDOW" ]]; }
# Succeeds when, at scroll offset $1, the page shows the card expected there: the first card
# whose name lies wholly below the header, its name read and its top edge found within a few
# pixels of where it must be.
scrolled_to() {
    local offset=$1 i=0 top
    while top=$((138 + 104 * i - offset)); ((top + 8 < 138)); do i=$((i + 1)); done
    shows "$(printf 'bundle-%02d' $((i + 1)))" name_at "$top" || return 1
    ground $((top - 4)) && ! ground $((top + 4)) || { DETAIL="card $i not at $top"; return 1; }
}
# The end of the page: the last card's name and bottom edge where they must be, and below it
# only the window's ground.
at_end() {
    scrolled_to "$MAX" || return 1
    local last=$((138 + 104 * (N - 1) - MAX))
    shows "$(printf 'bundle-%02d' "$N")" name_at "$last" || return 1
    ! ground $((last + 92)) && ground $((last + 100)) && ground 640 ||
        { DETAIL="the last card does not end at $((last + 96))"; return 1; }
}

check "the window maps" start_app
park_pointer
check "the scan ends" wait_for 30 shows "$TOTAL" overview_caption
click "$SIDEBAR_TEXT_X" $((GRADLE_ROW + 23))
park_pointer
check "the Gradle page opens at its top" wait_for 5 scrolled_to 0

press Page_Down
check "Page Down moves by the content's height less 60" wait_for 5 scrolled_to "$STEP"
press Page_Down
check "a second Page Down stops at the end of the page" wait_for 5 at_end
press Page_Down
press Page_Down
# A key that does something after them shows that they were handled: Up moves back by 60.
press Up
check "Page Down at the end goes no further" wait_for 5 scrolled_to $((MAX - 60))
press Home
check "Home goes back to the top" wait_for 5 scrolled_to 0

wheel 600 400 5 2
check "two wheel notches scroll by 120" wait_for 5 scrolled_to 120
wheel 600 400 5 $(((MAX + 59) / 60 + 3))
check "more notches than the page holds stop at its end" wait_for 5 at_end
wheel 600 400 4 1
check "and one notch up moves back by 60, not from beyond the end" \
    wait_for 5 scrolled_to $((MAX - 60))
# The sidebar is shorter than its band: the wheel over it moves nothing, the page neither.
wheel 100 400 5 3
press Up
check "the wheel over the sidebar leaves the page where it was" \
    wait_for 5 scrolled_to $((MAX - 120))

close_app
check "the process exits with status 0 (got $APP_STATUS)" test "$APP_STATUS" = 0
finish
