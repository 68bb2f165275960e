#!/usr/bin/env bash
# Installs the Debian packages that building, running and testing Dustwren need, and only those
# that are missing. Safe to run again: with everything present it touches nothing.
set -euo pipefail

packages=(
  # build
  build-essential cmake ninja-build pkg-config python3 clang clang-format libclang-rt-14-dev
  libgtk-3-dev libgtest-dev libgmock-dev libbenchmark-dev gettext
  librsvg2-bin  # rsvg-convert renders the embedded icon from data/dustwren.svg
  # run
  hicolor-icon-theme librsvg2-common fonts-dejavu-core fonts-noto-cjk
  # test: virtual display, input, screenshots, private session bus, fakes
  xvfb xdotool x11-utils imagemagick dbus python3-gi python3-xlib at-spi2-core
  desktop-file-utils appstream strace e2fsprogs util-linux coreutils
)

missing=()
for p in "${packages[@]}"; do
  status=$(dpkg-query -W -f='${Status}' "$p" 2>/dev/null || true)
  [[ "$status" == "install ok installed" ]] || missing+=("$p")
done

if ((${#missing[@]} == 0)); then
  exit 0
fi

echo "Installing missing packages: ${missing[*]}"
sudo=()
if [[ $(id -u) -ne 0 ]]; then
  sudo=(sudo)
fi
export DEBIAN_FRONTEND=noninteractive
"${sudo[@]}" apt-get update -qq
"${sudo[@]}" apt-get install -y -qq --no-install-recommends "${missing[@]}"
