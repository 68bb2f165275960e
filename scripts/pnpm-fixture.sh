#!/usr/bin/env bash
# A real install by a package manager that links every file of a project's node_modules to its
# shared store, for the tests of what a deletion frees: pnpm (pinned) from the npm registry and
# the small pinned project in tests/fixtures/pnpm-project. Both are fetched once into CACHE, in
# the build folder; every later run installs offline from there. HOME receives the store in
# ~/.local/share/pnpm/store and the project in ~/code/app, each file of its node_modules a hard
# link into that store.
#
# Usage: pnpm-fixture.sh CACHE HOME
set -euo pipefail

if (($# != 2)); then
  echo "usage: $0 CACHE HOME" >&2
  exit 2
fi
pnpm_version=9.15.0
mkdir -p "$1" "$2"
cache="$(cd "$1" && pwd)"
home="$(cd "$2" && pwd)"
project="$(cd "$(dirname "$0")/../tests/fixtures/pnpm-project" && pwd)"
pnpm="$cache/tool/node_modules/.bin/pnpm"

if ! command -v npm >/dev/null; then
  echo "npm is needed once, to install pnpm into $cache" >&2
  exit 1
fi
if [[ ! -x $pnpm ]]; then
  # No install scripts: what runs is what the registry's package holds.
  if ! npm install --prefix "$cache/tool" "pnpm@$pnpm_version" --ignore-scripts --no-audit \
    --no-fund --no-update-notifier --cache "$cache/npm" --loglevel=error; then
    echo "pnpm could not be installed from the npm registry: is it reachable?" >&2
    exit 1
  fi
fi

install() {
  HOME="$home" "$pnpm" install --frozen-lockfile --ignore-scripts --reporter=silent \
    --config.package-import-method=hardlink --cache-dir "$cache/metadata" "$@"
}

stamp="$cache/store.done"
want=$(cat "$project/package.json" "$project/pnpm-lock.yaml" | sha256sum | cut -d' ' -f1)
if [[ ! -f $stamp || $(cat "$stamp") != "$want" ]]; then
  rm -rf "$cache/store" "$cache/warm"
  mkdir -p "$cache/warm"
  cp "$project/package.json" "$project/pnpm-lock.yaml" "$cache/warm/"
  if ! (cd "$cache/warm" && install --store-dir "$cache/store"); then
    echo "the fixture's packages could not be fetched from the npm registry: is it reachable?" >&2
    exit 1
  fi
  echo "$want" >"$stamp"
fi

# The home gets a store of its own, copied file by file, so that deleting it leaves the cache.
store="$home/.local/share/pnpm/store"
rm -rf "$store" "$home/code/app"
mkdir -p "$(dirname "$store")" "$home/code/app"
cp -r "$cache/store" "$store"
cp "$project/package.json" "$project/pnpm-lock.yaml" "$home/code/app/"
(cd "$home/code/app" && install --offline --store-dir "$store")
