#!/usr/bin/env bash
# The report on the command line, with no display and no session bus: on a fixture home of known
# sizes the JSON document's items and bytes are what du counts, the newest SDK version is the one
# kept, the text lists the same items; the projects folder comes from the settings unless
# --projects names another; every bad option or value ends with one line and its status; the
# toolkit is never loaded; the settings and the window geometry are never written.
source "$(dirname "$0")/harness.sh"

new_home
NOBUS=(env -u DISPLAY -u WAYLAND_DISPLAY -u DBUS_SESSION_BUS_ADDRESS)

mkfile() { mkdir -p "$(dirname "$1")" && fallocate -l "$2" "$1"; }
mkfile "$HOME/Android/Sdk/build-tools/9.0.0/aapt" 100000
mkfile "$HOME/Android/Sdk/build-tools/30.0.3/aapt" 300000
mkfile "$HOME/Android/Sdk/build-tools/33.0.1/aapt" 200000
mkfile "$XDG_CACHE_HOME/pip/http/blob" 123456
dd if=/dev/zero of="$XDG_CACHE_HOME/pip/http/small" bs=1000 count=7 status=none
mkfile "$HOME/code/app/node_modules/left-pad/index.js" 70000
mkfile "$HOME/other/site/node_modules/react/index.js" 40000
mkdir -p "$XDG_CONFIG_HOME/Dustwren"
SETTINGS="$XDG_CONFIG_HOME/Dustwren/settings.json"
printf '{\n  "language": "en",\n  "theme": "light",\n  "projects_root": "%s",\n  "file_manager_command": ""\n}\n' \
    "$HOME/code" >"$SETTINGS"
touch -d '2020-01-01 00:00' "$SETTINGS"
cp -p "$SETTINGS" "$WORK/settings.before"

# The JSON on stdin against the fixture: argv[1] the projects folder, argv[2] the node_modules
# item; then the text report in argv[3] lists the same item paths.
cat >"$WORK/check.py" <<'PY'
import json, os, subprocess, sys
projects, modules, text_file = sys.argv[1:4]
home = os.environ["HOME"]
doc = json.load(sys.stdin)
errors = []
def expect(what, got, want):
    if got != want: errors.append(f"{what}: {got!r} != {want!r}")
expect("schema", doc["schema_version"], 1)
expect("home", doc["home"], home)
expect("projects", doc["projects_root"], projects)
bt = home + "/Android/Sdk/build-tools/"
want = {bt + "9.0.0": False, bt + "30.0.3": False, bt + "33.0.1": True,
        os.environ["XDG_CACHE_HOME"] + "/pip": False, modules: False}
items = {i["path"]: (c, i) for c in doc["categories"] for i in c["items"]}
expect("items", sorted(items), sorted(want))
total = 0
for path, (cat, item) in items.items():
    du = int(subprocess.run(["du", "-B1", "-s", path], capture_output=True, text=True,
                            check=True).stdout.split()[0])
    expect(path + " bytes", item["bytes"], du)
    expect(path + " measured", item["measured"], True)
    expect(path + " kept", item["kept"], want.get(path))
    expect(path + " kept_reason", item["kept_reason"], "newest" if want.get(path) else None)
    if item["kept"]: expect(path + " safety", item["safety"], "risky")
    total += du
expect("total", doc["total_bytes"], total)
expect("count", doc["item_count"], len(want))
text = open(text_file, encoding="utf-8").read()
for path in want:
    if path not in text: errors.append("text lacks " + path)
kept = [l for l in text.splitlines() if "[newest — keep]" in l]
expect("text kept lines", [bt + "33.0.1" in l for l in kept], [True])
print("; ".join(errors))
sys.exit(1 if errors else 0)
PY
check_report() { DETAIL=$("$PY" "$WORK/check.py" "$1" "$2" "$WORK/text" 2>&1); }

runs=(
    "projects folder of the settings|$HOME/code|$HOME/code/app/node_modules|"
    "--projects for this run|$HOME/other|$HOME/other/site/node_modules|--projects $HOME/other"
)
for r in "${runs[@]}"; do
    IFS='|' read -r what projects modules extra <<<"$r"
    read -r -a more <<<"$extra"
    "${NOBUS[@]}" "$DUSTWREN" --report "${more[@]}" >"$WORK/text" 2>"$WORK/err.text"
    st_text=$?
    "${NOBUS[@]}" "$DUSTWREN" --report --json "${more[@]}" >"$WORK/json" 2>"$WORK/err.json"
    st_json=$?
    check "$what: both reports end with 0 (got $st_text, $st_json)" test "$st_text$st_json" = 00
    check "$what: nothing on standard error when it is no terminal" \
        test ! -s "$WORK/err.text" -a ! -s "$WORK/err.json"
    check "$what: the report matches the fixture" check_report "$projects" "$modules" <"$WORK/json"
done

# On a terminal (script gives standard error one) the progress line is drawn over itself and
# erased at the end; the report on standard output stays clean.
script -qec "${NOBUS[*]} $DUSTWREN --report --json >$WORK/tty.json" /dev/null >"$WORK/tty" 2>&1
progress_drawn() {
    DETAIL=$(cat -v "$WORK/tty")
    grep -q $'\rscanning [0-9]* of [0-9]* · .* so far\e\[K' "$WORK/tty" &&
        [[ "$(tail -c 4 "$WORK/tty" | od -An -c | tr -s ' ')" == *'\r 033 [ K'* ]]
}
check "on a terminal: the progress line is drawn and erased" progress_drawn
check "on a terminal: the JSON is unchanged by it" "$PY" -c \
    "import json, sys; json.load(open(sys.argv[1]))" "$WORK/tty.json"

# status|arguments|how it runs (a user without any home for the one, no HOME for --help and
# --version): each bad one gives exactly one line on standard error.
options=(
    "2|--bogus|"
    "2|--report --bogus|"
    "2|--json|"
    "2|--report --language xx|"
    "2|--report --language|"
    "2|--report --projects|"
    "1|--report --projects $XDG_CACHE_HOME/pip/http/blob|"
    "1|--report --projects $HOME/missing|"
    "1|--report|setpriv --reuid=54321 --regid=54321 --clear-groups env -u HOME"
    "0|--help|-u HOME"
    "0|--version|-u HOME"
)
for o in "${options[@]}"; do
    IFS='|' read -r want args envs <<<"$o"
    read -r -a argv <<<"$args"
    read -r -a envv <<<"$envs"
    "${NOBUS[@]}" "${envv[@]}" "$DUSTWREN" "${argv[@]}" >"$WORK/out" 2>"$WORK/err"
    status=$?
    check "$args ${envs:+($envs)}: status $want (got $status)" test "$status" = "$want"
    if [[ $want = 0 ]]; then
        check "$args: prints to standard output only" test -s "$WORK/out" -a ! -s "$WORK/err"
    else
        lines=$(wc -l <"$WORK/err")
        check "$args: one line on standard error (got $lines)" test "$lines" = 1
        check "$args: nothing on standard output" test ! -s "$WORK/out"
    fi
done
check "--version names the version" grep -qE '^dustwren [0-9]+\.[0-9]+\.[0-9]+' <(
    env -u HOME "$DUSTWREN" --version)

# The report never loads the toolkit: the program alone, without its window module, still
# reports, and only the window's road misses the module (one line, status 1).
mkdir -p "$WORK/alone"
cp "$DUSTWREN" "$WORK/alone/dustwren"
"${NOBUS[@]}" "$WORK/alone/dustwren" --report --json >"$WORK/alone.json" 2>"$WORK/alone.err"
check "without the window module the report still ends with 0" test "$?" = 0 -a -s "$WORK/alone.json"
check "no toolkit library is loaded for the report" test "$(LD_DEBUG=libs "${NOBUS[@]}" \
    "$DUSTWREN" --report --json 2>&1 >/dev/null | grep -c 'libgtk')" = 0
"${NOBUS[@]}" "$WORK/alone/dustwren" >"$WORK/out" 2>"$WORK/err"
status=$?
check "without the window module the window ends with 1 (got $status)" test "$status" = 1
check "and says so in one line" test "$(wc -l <"$WORK/err")" = 1
check "the settings are never written" cmp "$SETTINGS" "$WORK/settings.before"
check "the settings keep their time" test "$(stat -c %Y "$SETTINGS")" = "$(stat -c %Y "$WORK/settings.before")"
check "no window geometry is written" test ! -e "$XDG_CONFIG_HOME/Dustwren/geometry.json"

finish
