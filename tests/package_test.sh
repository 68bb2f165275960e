#!/usr/bin/env bash
# The Debian package as a user gets it: made by CPack from this build into a folder of the test's
# own, checked by lintian, unpacked with dpkg-deb into a temporary root (never installed on this
# machine), its files and their validators, and the installed program run from that root: its
# version, the report on a fixture home and the window on a virtual display, with every file it
# opens traced, so that nothing it needs still comes from the build or the source tree.
#   package_test.sh BUILD_DIR SOURCE_DIR VERSION
BUILD_DIR=$(cd "$1" && pwd)
SRC=$(cd "$2" && pwd)
VERSION=$3
# The program under test is the installed one, known once the package is unpacked.
DUSTWREN=unpacked-later
source "$SRC/tests/e2e/harness.sh"

ROOT=$WORK/root
ARCH=$(dpkg --print-architecture)
DEB=$WORK/pkg/dustwren_${VERSION}_${ARCH}.deb

# The package, from what this build installs.
if ! cpack --config "$BUILD_DIR/CPackConfig.cmake" -G DEB -B "$WORK/pkg" >"$WORK/cpack.log" 2>&1; then
    cat "$WORK/cpack.log"
    fail "cpack makes the package"
    finish
    exit
fi
check "the package is named dustwren_${VERSION}_${ARCH}.deb" test -f "$DEB"
field() { dpkg-deb --field "$DEB" "$1"; }
check "its version is the build's" test "$(field Version)" = "$VERSION"
check "its architecture is this machine's" test "$(field Architecture)" = "$ARCH"
# Computed by dpkg-shlibdeps from the binary: the toolkit and the C library with their versions.
depends=$(field Depends)
check "its dependencies come from the binary (got: $depends)" \
    bash -c '[[ $0 == *"libgtk-3-0 (>= "* && $0 == *"libc6 (>= "* ]]' "$depends"
lintian_ok() { lintian --fail-on error "$DEB" >"$WORK/lintian.log" 2>&1; }
if lintian_ok; then pass "lintian reports no error"; else fail "lintian reports no error"; fi
grep -E '^[EW]: ' "$WORK/lintian.log" | sed 's/^/# lintian: /'

mkdir -p "$ROOT"
dpkg-deb -x "$DEB" "$ROOT"
DUSTWREN=$ROOT/usr/bin/dustwren
SHARE=$ROOT/usr/share
DOC=$SHARE/doc/dustwren
for f in "$DUSTWREN" "$SHARE/applications/dustwren.desktop" \
    "$SHARE/metainfo/io.dustwren.Dustwren.metainfo.xml" "$SHARE/icons/hicolor/scalable/apps/dustwren.svg" \
    "$DOC/copyright" "$DOC/changelog.gz" "$SHARE/man/man1/dustwren.1.gz"; do
    check "installs ${f#"$ROOT"}" test -f "$f"
done
check "the program is executable" test -x "$DUSTWREN"
# "WIDTH HEIGHT" of a PNG, read from its header.
png_size() {
    "$PY" -c 'import struct,sys
d = open(sys.argv[1], "rb").read(24)
print(*struct.unpack(">II", d[16:24])) if d[:8] == b"\x89PNG\r\n\x1a\n" else print("not a PNG")' "$1"
}
for size in 16 24 32 48 64 128 256 512; do
    png=$SHARE/icons/hicolor/${size}x${size}/apps/dustwren.png
    got=$(png_size "$png" 2>&1)
    check "the ${size} px icon is a ${size} x ${size} PNG (got: $got)" test "$got" = "$size $size"
done
extra=$(cd "$ROOT" && find . ! -type d ! -path './usr/bin/*' ! -path './usr/lib/*' ! -path './usr/share/*')
check "nothing lies outside /usr/bin, /usr/lib and /usr/share (got: ${extra:-none})" test -z "$extra"

check "the copyright file is in Debian's machine-readable form" grep -qx \
    'Format: https://www.debian.org/doc/packaging-manuals/copyright-format/1.0/' "$DOC/copyright"
check "the copyright names the project's licence" grep -qx 'License: GPL-3.0+' "$DOC/copyright"
check "the changelog's newest entry is this version" \
    bash -c 'zcat "$0" | head -n1 | grep -qF "dustwren ($1) "' "$DOC/changelog.gz" "$VERSION"

check "desktop-file-validate passes on the installed entry" \
    desktop-file-validate "$SHARE/applications/dustwren.desktop"
check "appstreamcli validate passes on the installed metainfo" \
    appstreamcli validate --no-net --pedantic "$SHARE/metainfo/io.dustwren.Dustwren.metainfo.xml"
exec_cmd=$(sed -n 's/^Exec=\([^ ]*\).*/\1/p' "$SHARE/applications/dustwren.desktop")
check "the entry's Exec ($exec_cmd) is the installed program" test -x "$ROOT/usr/bin/$exec_cmd"

# Every option of the program's help is in the manual page.
options=$("$DUSTWREN" --help | grep -o -- '--[a-z]*' | sort -u)
manual=$(zcat "$SHARE/man/man1/dustwren.1.gz" | sed 's/\\-/-/g')
missing=""
for o in $options; do grep -q -- "$o" <<<"$manual" || missing+=" $o"; done
check "the manual page covers every option of --help (missing:${missing:- none})" test -z "$missing"

# The installed program. Each run is traced; a file it opens or looks at inside the build or the
# source tree is one the package lacks. A sanitizer build's leak check cannot run under a tracer
# (the other tests run it), so it is off here, and its suppressions, which lie in the tree, unset.
unset LSAN_OPTIONS
export ASAN_OPTIONS=${ASAN_OPTIONS:+$ASAN_OPTIONS:}detect_leaks=0
cd "$WORK" || exit 1
traced() {
    local log=$1
    shift
    strace -f --seccomp-bpf -qq -e trace=%file,execve -o "$log" "$@"
}
from_tree() {
    DETAIL=$(grep -hoE "\"($BUILD_DIR|$SRC)(/[^\"]*)?\"" "$@" | sort -u | head -n5 | tr '\n' ' ')
    [[ -z "$DETAIL" ]]
}

new_home
version_out=$(traced "$WORK/trace-version" "$DUSTWREN" --version)
check "the installed program's --version is $VERSION (got: $version_out)" \
    bash -c '[[ $0 == "dustwren $1 ("* ]]' "$version_out" "$VERSION"

mkdir -p "$HOME/.npm/_cacache/content" "$HOME/code/app/node_modules/left-pad"
fallocate -l 200000 "$HOME/.npm/_cacache/content/blob"
fallocate -l 70000 "$HOME/code/app/node_modules/left-pad/index.js"
traced "$WORK/trace-report" env -u DISPLAY -u WAYLAND_DISPLAY -u DBUS_SESSION_BUS_ADDRESS \
    "$DUSTWREN" --report --json --projects "$HOME/code" >"$WORK/report.json" 2>"$WORK/report.err"
check "the installed program's report exits with status 0 (got $?)" test $? -eq 0
report_is_right() {
    DETAIL=$("$PY" - "$WORK/report.json" "$VERSION" <<'PY'
import json, os, sys
doc = json.load(open(sys.argv[1]))
home = os.environ["HOME"]
paths = {i["path"] for c in doc["categories"] for i in c["items"]}
want = {home + "/.npm/_cacache", home + "/code/app/node_modules"}
problems = []
if doc.get("program_version") != sys.argv[2]: problems.append(f"version {doc.get('program_version')}")
if doc.get("home") != home: problems.append(f"home {doc.get('home')}")
if not want <= paths: problems.append(f"items {sorted(paths)}")
print("; ".join(problems))
PY
)
    [[ -z "$DETAIL" ]]
}
check "the report names the version, the fixture home and its items" report_is_right

# The window, from the installed program: it opens, paints and ends with status 0 when closed.
# Over an empty home, where nothing is found, the window's own colour fills its middle.
export HOME=$WORK/empty-home
mkdir -p "$HOME"
start_bus
start_display
# Started by the shell itself, not through a function, so that $! is the tracer.
strace -f --seccomp-bpf -qq -e trace=%file,execve -o "$WORK/trace-window" "$DUSTWREN" >"$WORK/app.log" 2>&1 &
TRACER=$!
PIDS+=("$TRACER")
# The program is the tracer's child; as APP_PID the harness kills it should the test end early.
traced_program() {
    APP_PID=$(pgrep -P "$TRACER" -x dustwren)
    [[ -n "$APP_PID" ]]
}
installed_window() {
    WID=$(xdotool search --onlyvisible --pid "$APP_PID" 2>/dev/null | head -n1)
    [[ -n "$WID" ]]
}
check "the installed program starts" wait_for 20 traced_program
check "the installed program opens its window" wait_for 60 installed_window
check "the window is painted" wait_for 20 pixel_is 600 400 "242,241,244"
# Closed as a window manager does, the close sent again every 0.5 s while the process lives.
close_installed() {
    local deadline=$((SECONDS + 30))
    while kill -0 "$TRACER" 2>/dev/null && ((SECONDS <= deadline)); do
        "$PY" "$E2E_DIR/xwin.py" close "$WID" >/dev/null 2>&1
        for _ in 1 2 3 4 5 6 7 8 9 10; do
            kill -0 "$TRACER" 2>/dev/null || break
            sleep 0.05
        done
    done
    ! kill -0 "$TRACER" 2>/dev/null
}
if close_installed; then
    wait "$TRACER"
    check "the installed program exits with status 0 when closed (got $?)" test $? -eq 0
    APP_PID=""
else
    fail "the installed program ends within 30 s of the close"
fi
check "no run opened a file of the build or the source tree" \
    from_tree "$WORK/trace-version" "$WORK/trace-report" "$WORK/trace-window"

finish
