#!/usr/bin/env bash
# The Makefile runs the dependency installer only when it has not yet found everything present
# since the installer or the installed packages last changed, and never hides CMake's configure
# output. Checked with dry runs (make -n), so nothing is installed or configured.
set -euo pipefail
src=$(cd "$1" && pwd)
tmp=$(mktemp -d)
trap 'rm -rf "$tmp"' EXIT
# A copy of the Makefile beside a copy of the installer, so that every time stamp can be set.
mkdir -p "$tmp/scripts"
cp "$src/Makefile" "$tmp/"
cp "$src/scripts/install-deps.sh" "$tmp/scripts/"
installer=$tmp/scripts/install-deps.sh
stamp=$tmp/stamp
status=$tmp/status
touch "$status"

dry() { make --no-print-directory -n -C "$tmp" DEPS_STAMP="$stamp" DPKG_STATUS="$status" "$@"; }
fail() {
  echo "FAIL: $*" >&2
  exit 1
}

# (case, the installer's time, the package status file's time, the stamp's time or "", whether
# the installer runs)
cases=(
  "fresh machine: no stamp|-3 days|-3 days||yes"
  "checked since the last change|-3 days|-2 days|-1 day|no"
  "a package changed since|-3 days|-1 hour|-1 day|yes"
  "the installer changed since|-1 hour|-2 days|-1 day|yes"
)
for c in "${cases[@]}"; do
  IFS='|' read -r what installer_time status_time stamp_time runs <<<"$c"
  touch -d "$installer_time" "$installer"
  touch -d "$status_time" "$status"
  rm -f "$stamp"
  [[ -z $stamp_time ]] || touch -d "$stamp_time" "$stamp"
  for target in deps build run test deb; do
    out=$(dry "$target" BUILD="$tmp/build")
    if grep -q 'install-deps\.sh' <<<"$out"; then got=yes; else got=no; fi
    [[ $got == "$runs" ]] || fail "$what: make $target runs the installer: $got, expected $runs"$'\n'"$out"
  done
done

out=$(dry configure BUILD="$tmp/build")
grep -q 'cmake -S' <<<"$out" || fail "make configure does not run CMake:"$'\n'"$out"
! grep -q '/dev/null' <<<"$out" || fail "make configure hides CMake's output:"$'\n'"$out"
echo "ok"
