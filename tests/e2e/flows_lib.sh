# Helpers for the user flows, sourced after harness.sh: a fixture home whose sizes are known,
# pointer and keys as a user gives them, and what the window shows read back from screenshots
# (sampled pixels, and lines of text read by OCR). Positions are those of the window's layout at
# its first-start size of 1100 x 720; in a right-to-left language they are mirrored (x' = W - x).

FAKES_DIR=$(cd "$E2E_DIR/../fakes" && pwd)
WIN_W=1100
WIN_H=720
RTL=0
SHOT="$WORK/flow.png"
LIGHT_WINDOW="242,241,244"
DARK_WINDOW="28,28,30"
MOUNTS=()

# Mounts made by a flow are taken away before the harness removes the work folder, or the
# removal would stop at them (and at a file system whose server has already gone). With
# FLOWS_KEEP set to a folder, the last screenshot and the logs are copied there first.
flows_cleanup() {
    local m
    if [[ -n "${FLOWS_KEEP:-}" ]]; then
        mkdir -p "$FLOWS_KEEP"
        cp "$WORK"/*.png "$WORK"/*.log "$FLOWS_KEEP"/ 2>/dev/null
    fi
    for ((m = ${#MOUNTS[@]} - 1; m >= 0; m--)); do umount -l "${MOUNTS[m]}" 2>/dev/null; done
    cleanup
}
trap flows_cleanup EXIT

# --- sizes as the program shows them ---

# The allocated bytes of each path, added up (what the program measures: blocks, not lengths).
du_bytes() {
    local total=0 p n
    # Their files written back first, so that a delayed allocation cannot land between this look
    # and the program's.
    find "$@" -type f -exec sync -- {} + 2>/dev/null
    for p in "$@"; do
        n=$(du -B1 -s "$p" | cut -f1)
        total=$((total + n))
    done
    echo "$total"
}

# A byte count as the program writes it in English: binary units under the names B, KB, MB, GB,
# whole numbers below MB and two decimals from MB on, thousands grouped with ",".
fmt_bytes() {
    awk -v v="$1" -v point="${2:-.}" -v sep="${3:-,}" 'BEGIN {
        split("B KB MB GB TB PB", unit, " ")
        u = 1
        while (v >= 1024 && u < 6) { v /= 1024; u++ }
        s = u < 3 ? sprintf("%.0f", v) : sprintf("%.2f", v)
        n = index(s, ".")
        int_part = n ? substr(s, 1, n - 1) : s
        frac = n ? substr(s, n + 1) : ""
        out = ""
        while (length(int_part) > 3) {
            out = sep substr(int_part, length(int_part) - 2) out
            int_part = substr(int_part, 1, length(int_part) - 3)
        }
        out = int_part out
        if (frac != "") out = out point frac
        print out " " unit[u]
    }'
}

# A file of whole MiB of random data, which no file system can store in fewer blocks.
mib_file() {
    mkdir -p "$(dirname "$1")"
    dd if=/dev/urandom of="$1" bs=1M count="$2" status=none
}

# Every file and folder under $1 with its size in blocks, one line each, sorted: compared before
# and after a deletion to show what else stayed untouched.
listing() {
    (cd "$1" && find . -printf '%y %s %b %p\n' | LC_ALL=C sort)
}

# --- the window ---

# x as drawn on the screen: mirrored in a right-to-left window.
sx() { if ((RTL)); then echo $((WIN_W - $1)); else echo "$1"; fi; }
# The screen's x of a rectangle that starts at $1 and is $2 wide.
rx() { if ((RTL)); then echo $((WIN_W - $1 - $2)); else echo "$1"; fi; }

# click X Y [button]: a press and release of the pointer button (1 primary, 3 secondary).
click() { xdotool mousemove --window "$WID" "$(sx "$1")" "$2" click "${3:-1}"; }
# The pointer moved to a corner of the footer where nothing reacts to it, so that no hover
# highlight lies under what a check samples; it stays in the window, which keeps the focus.
park_pointer() { xdotool mousemove --window "$WID" "$(sx 1095)" 715; }
# A key as a user presses it: the window focused first, then the key on the keyboard.
press() {
    xdotool windowfocus --sync "$WID" 2>/dev/null
    xdotool key "$@"
}
# Text typed on the keyboard into the focused window.
type_text() {
    xdotool windowfocus --sync "$WID" 2>/dev/null
    xdotool type --delay 15 "$1"
}
# Wheel notches over a point: button 5 scrolls down, 4 up.
wheel() {
    local x=$1 y=$2 button=$3 n=$4
    xdotool mousemove --window "$WID" "$(sx "$x")" "$y" click --repeat "$n" --delay 30 "$button"
}

shot() { import -window "$WID" "$SHOT" 2>/dev/null; }
# The colour "r,g,b" of a pixel of the last screenshot (unmirrored x).
shot_pixel() {
    convert "$SHOT" -crop "1x1+$1+$2" \
        -format '%[fx:int(255*r)],%[fx:int(255*g)],%[fx:int(255*b)]' info:
}
# pixel_at X Y COLOUR: a new screenshot, and the pixel at (X, Y), mirrored, has that colour.
pixel_at() {
    shot || return 1
    DETAIL=$(shot_pixel "$(sx "$1")" "$2")
    [[ "$DETAIL" == "$3" ]]
}
# pixel_not X Y COLOUR: a new screenshot, and the pixel has another colour.
pixel_not() {
    shot || return 1
    DETAIL=$(shot_pixel "$(sx "$1")" "$2")
    [[ "$DETAIL" != "$3" ]]
}

# read_text X Y W H [light|white]: one line of text in that rectangle of the last screenshot
# (mirrored in a right-to-left window), by OCR. "light" reads light text on a dark or coloured
# ground; "white" reads white text on a small patch of colour, such as a badge.
read_text() {
    local x
    x=$(rx "$1" "$3")
    local -a prep=(-colorspace Gray -resize 400%)
    case ${5:-} in
        light) prep=(-colorspace Gray -negate -resize 400% -threshold 20%) ;;
        # Only what is nearly white counts: white on a colour, with paler colours around it.
        white) prep=(-colorspace Gray -resize 400% -threshold 85% -negate -bordercolor white
            -border 20) ;;
    esac
    convert "$SHOT" -crop "$3x$4+$x+$2" +repage "${prep[@]}" "$WORK/ocr.png" &&
        tesseract "$WORK/ocr.png" - --psm 7 2>/dev/null | tr -s ' \n' ' ' |
        sed "s/^ //; s/ \$//; s/[‘’\`]/'/g"
}

# spans Y X0 X1 COLOUR: the runs of pixels on row Y between X0 and X1 (screen coordinates) that
# are not COLOUR, as "start end" lines: where buttons and cards are, found as an eye finds them.
spans() {
    local y=$1 x0=$2 x1=$3 bg=$4
    convert "$SHOT" -crop "$((x1 - x0 + 1))x1+$x0+$y" +repage -depth 8 txt:- |
        awk -v x0="$x0" -v bg="($bg)" '
            NR > 1 {
                split($1, a, ",")
                x = a[1] + x0
                c = $2
                gsub(/[() ]/, "", c)
                split(c, rgb, ",")
                on = ("(" rgb[1] "," rgb[2] "," rgb[3] ")" != bg)
                if (on && start < 0) start = x
                if (!on && start >= 0) { print start, x - 1; start = -1 }
            }
            BEGIN { start = -1 }
            END { if (start >= 0) print start, x }'
}

# buttons Y X0 X1: the buttons crossed by row Y (taken above their labels) as "start end" lines.
# A button filled in a colour of its own is one wide run; one filled like the ground around it
# shows only its two outline edges, which are paired up.
buttons() {
    local y=$1 x0=$2 x1=$3
    spans "$y" "$x0" "$x1" "$(shot_pixel "$x0" "$y")" | awk '
        { if ($2 - $1 >= 4) { print; left = -1 } else if (left < 0) left = $1; else { print left, $2; left = -1 } }
        BEGIN { left = -1 }'
}

# click_header_button N: a new screenshot, and a click on the Nth button of a category page's
# header, as the flow's own header_buttons finds them (where they start depends on the page).
click_header_button() {
    local span
    shot || return 1
    span=$(header_buttons | sed -n "$1p")
    [[ -n "$span" ]] || { DETAIL="no button $1 in: $(header_buttons | tr '\n' ' ')"; return 1; }
    xdotool mousemove --window "$WID" $(((${span% *} + ${span#* }) / 2)) 91 click 1
}

# --- layout of the frame at 1100 x 720 ---

# The top of a sidebar row: after the Overview row (and the remove-by-hand row, when $3 is 1),
# $1 groups and $2 category rows come before it. Each group adds its heading (26) and the gap
# after its last row (6); each row is 46 high.
row_top() { echo $((130 + 32 * $1 + 46 * $2 + 50 * ${3:-0})); }
SIDEBAR_TEXT_X=55  # where a row's title and size start
SIDEBAR_TEXT_W=165 # short of the count badge at the row's end
# The category title and the size below it on the row whose top is $1.
row_title() { read_text "$SIDEBAR_TEXT_X" $(($1 + 6)) "$SIDEBAR_TEXT_W" 20; }
row_size() { read_text "$SIDEBAR_TEXT_X" $(($1 + 23)) "$SIDEBAR_TEXT_W" 16; }

# The Overview row's caption: the total found, or "scanning…" while a scan runs.
overview_caption() { read_text "$SIDEBAR_TEXT_X" 77 "$SIDEBAR_TEXT_W" 16; }
# The number on the count badge at the end of the row whose top is $1 (one digit).
row_badge() { read_text 231 $(($1 + 17)) 14 12 white; }
# The right-aligned size of the group heading above the row whose top is $1.
group_size() { read_text 150 $(($1 - 20)) 98 20; }
# A line read by one of the readers above: `shows WANT reader args...`; for wait_for.
# Spaces are left out of the comparison: OCR now and then joins "3.00 MB" into "3.00MB".
shows() {
    local want=$1
    shift
    shot || return 1
    DETAIL=$("$@")
    [[ "${DETAIL// /}" == "${want// /}" ]]
}
# The same with a glob pattern: OCR reads a middle dot "·" now as "·", now as "-".
shows_like() {
    local pattern=$1
    shift
    shot || return 1
    DETAIL=$("$@")
    # shellcheck disable=SC2053
    [[ "$DETAIL" == $pattern ]]
}

# The category page: item card i spans y = 138 + 104 i .. + 96, x = 290 .. 1072. Sizes are
# written in a monospaced font whose zeros carry a dot, which OCR takes for 6 or 8: what a flow
# reads is the names, and the sums that the footer and the sidebar write in the plain font.
card_top() { echo $((138 + 104 * $1)); }
CARD_CLICK_X=600  # the middle of a card, clear of its check box, texts and pills
card_middle() { echo $(($(card_top "$1") + 48)); }
# The item's name on card i.
card_name() { read_text 334 $(($(card_top "$1") + 8)) 400 20; }
# The names on the cards of the last screenshot, one line each, as far as cards are drawn (a
# card's ground differs from the window's around it).
card_names() {
    local i=0
    while ((i < 4)) && [[ "$(shot_pixel "$(sx "$CARD_CLICK_X")" $(($(card_top "$i") + 4)))" != \
        "$(shot_pixel "$(sx 280)" $(($(card_top "$i") + 4)))" ]]; do
        card_name "$i"
        echo
        i=$((i + 1))
    done
}
cards_are() {
    shot || return 1
    DETAIL=$(card_names | tr '\n' ' ' | sed 's/ $//')
    [[ "$DETAIL" == "$*" ]]
}
# The footer: the amount to be freed, the count of ticked items, the status line.
footer_amount() { read_text 20 672 195 34; }
footer_count() { read_text 238 664 330 20; }
footer_status() { read_text 238 684 345 18; }
# The "Delete permanently" button of the footer ends 22 pixels before the window's end.
FOOTER_BUTTON_X=1068
FOOTER_BUTTON_Y=683
# The hero card's total on the overview.
hero_total() { read_text 310 105 330 50 light; }

# first_y X Y0 Y1 COLOUR: the first y from Y0 down to Y1 where the pixel at (X, y) of the last
# screenshot has COLOUR.
first_y() {
    convert "$SHOT" -crop "1x$(($3 - $2 + 1))+$1+$2" +repage -depth 8 txt:- |
        awk -v y0="$2" -v want="$4" '
            NR > 1 {
                split($1, a, ":"); split(a[1], xy, ",")
                c = $2; gsub(/[() ]/, "", c); split(c, rgb, ",")
                if (rgb[1] "," rgb[2] "," rgb[3] == want) { print xy[2] + y0; found = 1; exit }
            }
            END { exit !found }'
}

# The remove-by-hand page: its cards start below the wrapped explanation, at a height found on
# the screen (the first card's ground, at the card's end where no button is); card i lies 74 i
# lower, its "Show in file manager" button ends 14 pixels before the card's end.
manual_top() {
    local bar
    bar=$(shot_pixel "$(sx 700)" 30)  # the toolbar's ground: the bar colour, as a card's
    first_y "$(sx 1066)" 130 300 "$bar"
}
MANUAL_BUTTON_X=1050
# Clicks "Show in file manager" on card $1 of the page on the screen.
click_manual_button() {
    local top
    shot || return 1
    top=$(manual_top) || { DETAIL="no card on the page"; return 1; }
    click "$MANUAL_BUTTON_X" $((top + 74 * $1 + 33))
}
# The name on card $1, in the last screenshot (the card begins one row above its ground).
manual_name() {
    local top
    top=$(manual_top) || return 1
    read_text 310 $((top - 1 + 74 * $1 + 8)) 300 18
}
# The reason on card $1's pill.
manual_reason() {
    local top
    top=$(manual_top) || return 1
    read_text 312 $((top - 1 + 74 * $1 + 46)) 300 18
}

# The dialog: 460 wide and 20 n + 150 high for n lines of message, centred in the window, its
# buttons 34 high and 48 above its bottom. locate_dialog finds n from where the card begins in
# the last screenshot (the card is the only thing in the bar colour over the dimmed window), so
# that no check has to know how a message wraps; it sets DIALOG_N and DIALOG_TOP.
BAR_COLOUR="255,255,255"
locate_dialog() {
    local edge
    edge=$(first_y 550 60 400 "$BAR_COLOUR") || { DETAIL="no dialog on the screen"; return 1; }
    # The first row in the bar colour lies just below the outline; halves round to the nearer n.
    DIALOG_N=$(((WIN_H - 150 - 2 * edge + 10) / 20))
    DIALOG_TOP=$(((WIN_H - (20 * DIALOG_N + 150)) / 2))
}
# The dialog's title, and line $1 of its message, in the last screenshot.
dialog_title() { locate_dialog && read_text 344 $((DIALOG_TOP + 22)) 412 26; }
dialog_line() { locate_dialog && read_text 344 $((DIALOG_TOP + 58 + 20 * $1)) 412 20; }
# The buttons' "start end" spans, from the start side, read through a row above their labels.
dialog_buttons() {
    locate_dialog && buttons $((DIALOG_TOP + 20 * DIALOG_N + 150 - 44)) 330 770
}
# Clicks the k-th button of the dialog on the screen (1 = the first from the start side).
click_dialog_button() {
    local span
    shot && locate_dialog || return 1
    span=$(dialog_buttons | sed -n "$1p")
    [[ -n "$span" ]] || { DETAIL="no button $1 in: $(dialog_buttons | tr '\n' ' ')"; return 1; }
    # The spans are where the buttons are on the screen: nothing to mirror.
    xdotool mousemove --window "$WID" $(((${span% *} + ${span#* }) / 2)) \
        $((DIALOG_TOP + 20 * DIALOG_N + 150 - 31)) click 1
}
dialog_button_count() {
    shot || return 1
    DETAIL=$(dialog_buttons | wc -l)
    [[ "$DETAIL" == "$1" ]]
}

# --- the settings card (22 languages and one row of kept paths: 686 high, 470 wide, centred) ---
SETTINGS_TOP=17
SETTINGS_X=337         # the card's inner start
SETTINGS_BUTTON_X=757  # just inside the end of "Choose…" and "Test", which end at 763
SETTINGS_THEME_Y=$((SETTINGS_TOP + 95))       # the middle of the theme buttons
SETTINGS_THEME_EDGE_Y=$((SETTINGS_TOP + 83))  # a row through them above their labels
SETTINGS_CHOOSE_Y=$((SETTINGS_TOP + 155))     # "Choose…"
SETTINGS_STALE_Y=$((SETTINGS_TOP + 235))      # the middle of the stale period's choices
SETTINGS_STALE_EDGE_Y=$((SETTINGS_TOP + 223)) # a row through them above their labels
SETTINGS_TEST_Y=$((SETTINGS_TOP + 295))       # "Test"
SETTINGS_FIELD_Y=$((SETTINGS_TOP + 325))      # the command field
SETTINGS_GRID_Y=$((SETTINGS_TOP + 398))       # the language grid's first row
# The middle of language cell k (0 "Automatic", k = i + 1 for language i of the table).
lang_cell_x() { echo $((SETTINGS_X + ($1 % 4) * 213 / 2 + 50)); }
lang_cell_y() { echo $((SETTINGS_GRID_Y + ($1 / 4) * 26 + 12)); }
# The top of the first kept path's row, below the grid's six rows and the heading.
SETTINGS_KEPT_Y=$((SETTINGS_GRID_Y + 6 * 26 + 8 + 22))
# Language indices in the program's table (alphabetical by code).
LANG_AR=0
LANG_DE=3
# The toolbar's three buttons as "start end" spans on the screen, left to right: Rescan,
# Settings, About, or About, Settings, Rescan right to left. Settings is always the middle one,
# whatever the width of the labels in the language.
toolbar_buttons() {
    if ((RTL)); then buttons 12 5 600; else buttons 12 500 1095; fi
}
open_settings() {
    local span
    shot || return 1
    span=$(toolbar_buttons | sed -n 2p)
    [[ -n "$span" ]] || { DETAIL="no toolbar buttons"; return 1; }
    xdotool mousemove --window "$WID" $(((${span% *} + ${span#* }) / 2)) 23 click 1
}
# The label of the k-th toolbar button from the left of the screen, in the last screenshot.
toolbar_label() {
    local span
    span=$(toolbar_buttons | sed -n "$1p")
    [[ -n "$span" ]] || return 1
    RTL=0 read_text $((${span% *} + 3)) 13 $((${span#* } - ${span% *} - 6)) 20
}
# The theme buttons "Automatic", "Light", "Dark" from the start, as spans on the screen.
theme_buttons() {
    shot || return 1
    buttons "$SETTINGS_THEME_EDGE_Y" 330 770
}

# The stale period's choices "30 days" to "365 days" from the start, as spans on the screen.
stale_buttons() {
    shot || return 1
    buttons "$SETTINGS_STALE_EDGE_Y" 330 770
}

# --- fakes ---

# Starts the fake file manager, recording its calls in $WORK/fm.log; waits until it owns its name.
start_file_manager() {
    "$PY" "$FAKES_DIR/fake_file_manager.py" --log "$WORK/fm.log" "$@" >"$WORK/fm.out" 2>&1 &
    PIDS+=("$!")
    wait_for 10 grep -qs '^READY' "$WORK/fm.out"
}
# The calls the fake file manager received, one "METHOD URI" line each.
fm_calls() {
    [[ -f "$WORK/fm.log" ]] || return 0
    "$PY" -c '
import json, sys
for line in open(sys.argv[1]):
    call = json.loads(line)
    print(call["method"], *call["uris"])' "$WORK/fm.log"
}
fm_calls_are() {
    DETAIL=$(fm_calls | tr '\n' '|')
    [[ "$DETAIL" == "$1" ]]
}
file_uri() { "$PY" -c 'import pathlib, sys; print(pathlib.Path(sys.argv[1]).as_uri())' "$1"; }

# gate FOLDER: an empty file system mounted on FOLDER whose answers can be held (gate_fs.py);
# sets GATE_PID. Needs the flow's own mount namespace (enter_private_mounts).
start_gate() {
    mkdir -p "$1"
    "$PY" "$FAKES_DIR/gate_fs.py" --log "$WORK/gate.log" "$1" >"$WORK/gate.out" 2>&1 &
    GATE_PID=$!
    PIDS+=("$GATE_PID")
    MOUNTS+=("$1")
    wait_for 10 grep -qs '^READY' "$WORK/gate.out"
}
# Closing and opening take effect once the gate has logged them.
gate_lines() {
    local n
    n=$(grep -c "^$1" "$WORK/gate.log" 2>/dev/null)
    echo "${n:-0}"
}
close_gate() {
    local n
    n=$(gate_lines CLOSED)
    kill -USR1 "$GATE_PID" && wait_for 10 eval '(($(gate_lines CLOSED) > n))'
}
open_gate() {
    local n
    n=$(gate_lines RELEASED)
    kill -USR2 "$GATE_PID" && wait_for 10 eval '(($(gate_lines RELEASED) > n))'
}

# Succeeds while the program's main thread waits for another thread (a futex), not for events:
# it is inside a call that joins the worker.
main_thread_joining() {
    local wchan
    wchan=$(cat "/proc/$APP_PID/task/$APP_PID/wchan" 2>/dev/null) || return 1
    DETAIL=$wchan
    [[ "$wchan" == *futex* ]]
}

settings_value() {
    "$PY" -c 'import json, sys; print(json.load(open(sys.argv[1]))[sys.argv[2]])' \
        "$XDG_CONFIG_HOME/Dustwren/settings.json" "$1" 2>/dev/null
}

# --- the standard fixture ---

# A home with four groups of one category each, every size in whole MiB of random data:
#   Java & Gradle   Gradle caches   modules-2 (3 MiB), build-cache-1 (2 MiB), transforms-3 (1 MiB)
#   Python          pip cache       the folder itself (2 MiB)
#   Your projects   node_modules    code/app/node_modules (1 MiB)
#   Logs            npm logs        one log file (1 MiB)
# Sets the expected sizes as they will be shown: GRADLE_BYTES, PIP_BYTES, NODE_BYTES, LOGS_BYTES,
# TOTAL_BYTES, and the item folders GRADLE_ITEMS (largest first).
make_fixture() {
    GRADLE="$HOME/.gradle/caches"
    mib_file "$GRADLE/modules-2/files-2.1.bin" 3
    mib_file "$GRADLE/build-cache-1/entry.bin" 2
    mib_file "$GRADLE/transforms-3/transform.bin" 1
    GRADLE_ITEMS=("$GRADLE/modules-2" "$GRADLE/build-cache-1" "$GRADLE/transforms-3")
    mib_file "$XDG_CACHE_HOME/pip/http/wheel.bin" 2
    mib_file "$HOME/code/app/node_modules/left-pad/index.js" 1
    NPM_LOG="$HOME/.npm/_logs/install-debug.log"
    mib_file "$NPM_LOG" 1
    GRADLE_BYTES=$(du_bytes "${GRADLE_ITEMS[@]}")
    PIP_BYTES=$(du_bytes "$XDG_CACHE_HOME/pip")
    NODE_BYTES=$(du_bytes "$HOME/code/app/node_modules")
    LOGS_BYTES=$(du_bytes "$NPM_LOG")
    TOTAL_BYTES=$((GRADLE_BYTES + PIP_BYTES + NODE_BYTES + LOGS_BYTES))
}
# The sidebar rows of the standard fixture: one category per group.
GRADLE_ROW=$(row_top 0 0)
PIP_ROW=$(row_top 1 1)
NODE_ROW=$(row_top 2 2)
LOGS_ROW=$(row_top 3 3)

