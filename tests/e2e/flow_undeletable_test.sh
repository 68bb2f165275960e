#!/usr/bin/env bash
# Items the program cannot delete: a folder with another file system mounted inside it (the
# deleter never enters nor removes another mount) and a log file in a folder mounted read-only.
# Ticked with an item that can go, they fail while it goes: the failure dialog counts them,
# "Show the list" opens the remove-by-hand page with the reason of each, and each "Show in file
# manager" makes the fake file manager show that item: the folder as a folder, the file as an
# item. A ticked mount point beside them is a protected location: it is not deleted, not put on
# the remove-by-hand page, and not left ticked; the failure dialog names it with its reason.
#
# Tests run as root, whom no mode bit stops and for whom chattr +i is refused here, so the items
# are made undeletable with mounts: the flow runs in a private mount namespace of its own, where
# its mounts are seen by nothing else and vanish with it. Running the program as another user
# instead would need the private bus and the display to let that user in, which is not what a
# user's session looks like either.
[[ -n "${FLOW_MOUNT_NS:-}" ]] ||
    exec unshare --mount --propagation private env FLOW_MOUNT_NS=1 bash "$0" "$@"
source "$(dirname "$0")/harness.sh"
source "$E2E_DIR/flows_lib.sh"

start_bus
start_display
new_home
make_fixture
FOLDER="${GRADLE_ITEMS[1]}"  # build-cache-1
GOES="${GRADLE_ITEMS[2]}"    # transforms-3
mkdir "$FOLDER/mounted"
mount -t tmpfs -o size=1m dustwren-flow "$FOLDER/mounted"
MOUNTS+=("$FOLDER/mounted")
LOGS=$(dirname "$NPM_LOG")
# A second log, 2 MiB, with another file mounted over it: a mount point. Then the logs' folder
# becomes read-only; the file mount was made first, so it stays visible in the bind.
MOUNTED_LOG="$LOGS/update-debug.log"
touch "$MOUNTED_LOG"
mib_file "$WORK/other.log" 2
mount --bind "$WORK/other.log" "$MOUNTED_LOG"
MOUNTS+=("$MOUNTED_LOG")
mount --rbind "$LOGS" "$LOGS"
mount -o remount,bind,ro "$LOGS"
MOUNTS+=("$LOGS")
LOGS_BYTES=$((LOGS_BYTES + $(du_bytes "$MOUNTED_LOG")))
TOTAL_BYTES=$((TOTAL_BYTES + $(du_bytes "$MOUNTED_LOG")))
TOTAL=$(fmt_bytes "$TOTAL_BYTES")
check "the fake file manager is on the bus" start_file_manager

check "the window maps" start_app
park_pointer
check "the scan ends" wait_for 30 shows "$TOTAL" overview_caption

# Tick the folder and the item that can go on the Gradle page, the log on the npm logs page.
click "$SIDEBAR_TEXT_X" $((GRADLE_ROW + 23))
park_pointer
check "the Gradle page opens" wait_for 5 cards_are modules-2 build-cache-1 transforms-3
click "$CARD_CLICK_X" "$(card_middle 1)"
click "$CARD_CLICK_X" "$(card_middle 2)"
click "$SIDEBAR_TEXT_X" $((LOGS_ROW + 23))
park_pointer
check "the npm logs page opens, the larger log first" \
    wait_for 5 cards_are "$(basename "$MOUNTED_LOG")" "$(basename "$NPM_LOG")"
click "$CARD_CLICK_X" "$(card_middle 0)"
click "$CARD_CLICK_X" "$(card_middle 1)"
park_pointer
check "four items are ticked" wait_for 5 shows "4 items ticked" footer_count

click "$FOOTER_BUTTON_X" "$FOOTER_BUTTON_Y"
park_pointer
check "the confirmation opens" wait_for 5 shows "Delete permanently?" dialog_title
check "it is confirmed" click_dialog_button 1
park_pointer

check "the failure dialog opens" wait_for 10 shows "Could not delete everything" dialog_title
check "it counts the two items that stayed" \
    shows "2 items could not be deleted here." dialog_line 0
check "the item that could go is gone" test ! -e "$GOES"
check "the folder with a mount inside is still there" mountpoint -q "$FOLDER/mounted"
check "the log in the read-only folder is still there" test -f "$NPM_LOG"
check "the mounted log is still there" mountpoint -q "$MOUNTED_LOG"
# Some line below the file manager's advice says what was left alone, and a later one why.
dialog_names() {
    local k line
    for k in 2 3 4 5 6 7 8 9; do
        line=$(dialog_line "$k")
        # shellcheck disable=SC2053
        [[ "$line" == $1 ]] && return 0
    done
    DETAIL="no dialog line is like $1"
    return 1
}
check "the failure dialog names what was left alone" \
    dialog_names "*protected places and were left alone*"
check "with the protected reason" dialog_names "*Protected system location*"
check "the failure dialog has two buttons" dialog_button_count 2
check "Show the list is its first" click_dialog_button 1
park_pointer

check "the remove-by-hand page lists the folder first" wait_for 5 shows build-cache-1 manual_name 0
check "with the reason it stayed" shows "The item could not be deleted" manual_reason 0
check "and the log file second" shows "$(basename "$NPM_LOG")" manual_name 1
# A removal that the system refuses (a read-only file system) is told in general words.
check "with its reason" shows "The item could not be deleted" manual_reason 1
check "the status line counts what stayed" shows "2 items could not be deleted here." footer_status
# The two that failed stay ticked to be tried again; the protected one is unticked.
check "what failed stays ticked" shows "2 items ticked" footer_count
# The sidebar gains the remove-by-hand row, with a badge for the two items.
check "the sidebar's remove-by-hand row counts 2" shows 2 row_badge 104
check "the file manager was not asked before a click" fm_calls_are ""
check "the folder's button is there" click_manual_button 0
check "the file manager shows the folder" \
    wait_for 5 fm_calls_are "ShowFolders $(file_uri "$FOLDER")|"
check "the file's button is there" click_manual_button 1
check "the file manager shows the log file as an item" \
    wait_for 5 fm_calls_are "ShowFolders $(file_uri "$FOLDER")|ShowItems $(file_uri "$NPM_LOG")|"

close_app
check "the process exits with status 0 (got $APP_STATUS)" test "$APP_STATUS" = 0
finish
