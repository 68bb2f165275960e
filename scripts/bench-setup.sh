#!/usr/bin/env bash
# What `make bench` needs beside the build: the Go disk analyzer that Debian packages as gdu, to
# compare against, valgrind, and a real developer home in the benchmark folder DIR: two projects
# whose node_modules npm installs from the pinned lists in bench/real-home, and npm's own cache in
# the home's ~/.npm. The install runs once and is reused while the lists stay the same; `make test`
# and CI never call this.
#
# Usage: bench-setup.sh DIR
set -euo pipefail

if (($# != 1)); then
  echo "usage: $0 DIR" >&2
  exit 2
fi
mkdir -p "$1"
dir="$(cd "$1" && pwd)"
lists="$(cd "$(dirname "$0")/../bench/real-home" && pwd)"
projects=(shop api)

# gdu to compare with, valgrind for the instruction counts, npm for the one install below.
missing=()
for tool in gdu valgrind npm; do
  command -v "$tool" >/dev/null || missing+=("$tool")
done
if ((${#missing[@]} > 0)); then
  sudo=()
  if [[ $(id -u) -ne 0 ]]; then
    sudo=(sudo)
  fi
  export DEBIAN_FRONTEND=noninteractive
  # A release that lacks one of them still runs the benchmark, which then says what it left out.
  "${sudo[@]}" apt-get update -qq || true
  for tool in "${missing[@]}"; do
    "${sudo[@]}" apt-get install -y -qq --no-install-recommends "$tool" ||
      echo "$tool could not be installed" >&2
  done
fi

stamp="$dir/installed"
want=$(cd "$lists" && cat ./*/package.json ./*/package-lock.json | sha256sum | cut -d' ' -f1)
if [[ -f $stamp && $(cat "$stamp") == "$want" ]]; then
  exit 0
fi

if ! command -v npm >/dev/null; then
  echo "npm is needed once, to install the real home into $dir" >&2
  exit 1
fi
echo "installing the real benchmark home into $dir (once) ..."
rm -rf "$dir"
home="$dir/home"
mkdir -p "$home/projects"
for p in "${projects[@]}"; do
  mkdir -p "$home/projects/$p"
  cp "$lists/$p/package.json" "$lists/$p/package-lock.json" "$home/projects/$p/"
  # No install scripts: nothing is fetched from outside the registry, and the tree is the same
  # on every machine. The cache lands in the home, where a developer's npm keeps it.
  (cd "$home/projects/$p" &&
    HOME="$home" npm ci --ignore-scripts --no-audit --no-fund --no-update-notifier \
      --cache "$home/.npm" --loglevel=error)
done
echo "$want" >"$stamp"
