#!/usr/bin/env bash
# What keeps an item, as the command-line report tells it: a repository holding .dustwren-keep
# has its node_modules, build and venv folders kept by the marker, with the repository as the
# marker's folder, while the sibling repository's are not; a kept path of the settings marks its
# item kept by the user even when bad entries stand beside it in the list, which are dropped one
# by one; the text report shows the same hints.
source "$(dirname "$0")/harness.sh"

new_home
NOBUS=(env -u DISPLAY -u WAYLAND_DISPLAY -u DBUS_SESSION_BUS_ADDRESS)
mkfile() { mkdir -p "$(dirname "$1")" && head -c "$2" /dev/urandom >"$1"; }
CODE="$HOME/code"
for repo in team solo; do
    mkfile "$CODE/$repo/node_modules/left-pad/index.js" 40000
    mkfile "$CODE/$repo/build/app.o" 30000
    mkfile "$CODE/$repo/venv/lib/site.py" 20000
done
# The marker is an empty file committed beside the repository's own files.
mkdir -p "$CODE/team/.git"
: >"$CODE/team/.dustwren-keep"
mkfile "$XDG_CACHE_HOME/pip/http/blob" 50000
mkdir -p "$XDG_CONFIG_HOME/Dustwren"
# A list of kept paths with a bad entry of every kind between two good ones.
"$PY" - "$XDG_CONFIG_HOME/Dustwren/settings.json" "$CODE" "$XDG_CACHE_HOME/pip" <<'PY'
import sys
path, code, pip = sys.argv[1:4]
bad = ['"relative/node_modules"', '""', '"/x\\u0000y"', '"/tab\\there"', '"/bell\\u0007"',
       '"/' + "a" * 4096 + '"', "17", "null"]
good = ['"' + pip + '"', '"' + code + '/solo/venv"']
entries = [good[0]] + bad + [good[1]]
with open(path, "w", encoding="utf-8") as f:
    f.write('{\n  "language": "en",\n  "projects_root": "%s",\n  "kept": [%s]\n}\n'
            % (code, ", ".join(entries)))
PY

"${NOBUS[@]}" "$DUSTWREN" --report --json >"$WORK/json" 2>"$WORK/err.json"
st_json=$?
"${NOBUS[@]}" "$DUSTWREN" --report >"$WORK/text" 2>"$WORK/err.text"
st_text=$?
check "both reports end with 0 (got $st_json, $st_text)" test "$st_json$st_text" = 00

cat >"$WORK/check.py" <<'PY'
import json, sys
code, pip, text_file = sys.argv[1:4]
doc = json.load(sys.stdin)
items = {i["path"]: i for c in doc["categories"] for i in c["items"]}
errors = []
def expect(what, got, want):
    if got != want: errors.append(f"{what}: {got!r} != {want!r}")
want = {}
for name in ("node_modules", "build", "venv"):
    want[f"{code}/team/{name}"] = ("marker", f"{code}/team")
    want[f"{code}/solo/{name}"] = (None, None)
want[f"{code}/solo/venv"] = ("user", None)
want[pip] = ("user", None)
for path, (reason, marker) in want.items():
    item = items.get(path)
    if item is None:
        errors.append("no item " + path)
        continue
    expect(path + " kept", item["kept"], reason is not None)
    expect(path + " kept_reason", item["kept_reason"], reason)
    expect(path + " keep_marker", item.get("keep_marker"), marker)
text = open(text_file, encoding="utf-8").read()
for path, (reason, _) in want.items():
    hint = {"marker": "[kept by .dustwren-keep]", "user": "[kept by you]", None: "[kept"}[reason]
    lines = [l for l in text.splitlines() if l.rstrip().split("  ")[2:3] == [path]
             or ("  " + path + "  ") in l or l.endswith("  " + path)]
    if not lines:
        errors.append("text lacks " + path)
    elif reason and hint not in lines[0]:
        errors.append(f"text line of {path} lacks {hint}: {lines[0]}")
    elif not reason and hint in lines[0]:
        errors.append(f"text line of {path} says kept: {lines[0]}")
print("; ".join(errors))
sys.exit(1 if errors else 0)
PY
check_keeps() { DETAIL=$("$PY" "$WORK/check.py" "$CODE" "$XDG_CACHE_HOME/pip" "$WORK/text" <"$WORK/json" 2>&1); }
check "the marker's repository is kept, its sibling not, the settings' good paths by the user" \
    check_keeps

finish
