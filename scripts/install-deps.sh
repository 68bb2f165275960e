#!/usr/bin/env bash
# Installs the Debian packages that building, running and testing Dustwren need, and only those
# that are missing, printing one line per step. Safe to run again: with everything present it
# touches nothing. Works as root or through sudo, with or without a terminal.
set -euo pipefail

packages=(
  # build
  build-essential cmake ninja-build pkg-config python3 clang clang-format libclang-rt-14-dev
  libgtk-3-dev libgtest-dev libgmock-dev libbenchmark-dev gettext
  librsvg2-bin  # rsvg-convert renders the embedded icon from data/dustwren.svg
  # run
  hicolor-icon-theme librsvg2-common fonts-dejavu-core fonts-noto-cjk
  # test: virtual display, window manager, input, screenshots, private session bus, fakes
  xvfb openbox xdotool x11-utils imagemagick dbus python3-gi python3-xlib at-spi2-core
  gir1.2-atspi-2.0  # the screen-reader test reads the window over AT-SPI from Python
  desktop-file-utils appstream strace e2fsprogs util-linux coreutils
  tesseract-ocr tesseract-ocr-eng  # the user flows read sizes and labels off the screen
  # the Debian package: CPack's dependencies from the binary (dpkg-shlibdeps, file), the checks
  # on it, and the Flatpak manifest read by its test
  dpkg-dev file fakeroot lintian python3-yaml
)

missing=()
for p in "${packages[@]}"; do
  status=$(dpkg-query -W -f='${Status}' "$p" 2>/dev/null || true)
  [[ "$status" == "install ok installed" ]] || missing+=("$p")
done

if ((${#missing[@]} == 0)); then
  echo "Checking packages: all present"
  exit 0
fi

log=$(mktemp --tmpdir dustwren-install-deps-XXXXXX.log)
noun=packages
((${#missing[@]} == 1)) && noun=package
echo "Installing ${#missing[@]} missing $noun: ${missing[*]} (apt's output goes to $log)"

sudo=()
if [[ $(id -u) -ne 0 ]]; then
  sudo=(sudo)
  # Ask for the password now, on the terminal, rather than in the middle of a step.
  sudo -v
fi

# step "what" command...: one line, the command's output to the log, the log's end on failure.
step() {
  local what=$1
  shift
  echo "$what"
  local status=0
  "$@" >>"$log" 2>&1 || status=$?
  if ((status != 0)); then
    echo "$what: failed with status $status; the last lines of $log:" >&2
    tail -n 25 "$log" >&2
    exit 1
  fi
}

apt=("${sudo[@]}" env DEBIAN_FRONTEND=noninteractive apt-get -y -q -o Dpkg::Use-Pty=0)
step "Updating the package lists" "${apt[@]}" update
# --no-upgrade: a package that is already installed is never upgraded. The only upgrades that can
# remain are those a missing package needs, e.g. a -dev package that depends on the exact version
# of its library.
step "Installing" "${apt[@]}" install --no-install-recommends --no-upgrade "${missing[@]}"

summary=$(grep -Em1 '^[0-9]+ upgraded, [0-9]+ newly installed' "$log" || true)
echo "Done${summary:+: $summary}"
