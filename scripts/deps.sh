#!/usr/bin/env bash
# Installs the Debian packages a build needs, when missing.
#
#   ./scripts/deps.sh            what building and running the program needs (run.sh)
#   ./scripts/deps.sh --test     that, and the tools the tests use (test.sh)
#   ./scripts/deps.sh --package  that, and the tools that make the Debian package
#                                (package.sh)
# The options may be combined.
set -euo pipefail
# Building and running: the compiler, Qt, the libraries, help2man for the manual pages
# and the font the user guide is set in.
packages=(
  build-essential cmake ninja-build pkg-config
  qt6-base-dev qt6-base-dev-tools libgl1-mesa-dev qt6-svg-dev libxcb1-dev
  libcli11-dev nlohmann-json3-dev libudev-dev qt6-translations-l10n
  help2man fonts-dejavu-core
  libmodbus-dev
  # English beside Czech: lrelease/lupdate and their CMake package
  qt6-l10n-tools qt6-tools-dev
)
# The tests: GoogleTest, clang for the fuzz targets, the checkers of the guide, desktop
# entry, metadata and package, a virtual display for run.sh's test, bash completion and
# a terminal to type it into, AT-SPI for what a screen reader hears.
test_packages=(
  libgtest-dev clang libclang-rt-dev
  poppler-utils desktop-file-utils appstream shared-mime-info lintian man-db
  bash-completion tmux xvfb xauth
  # what a screen reader hears: the session bus, the accessibility bus and its client
  dbus-daemon dbus-bin at-spi2-core python3-pyatspi
  debhelper dpkg-dev fakeroot
  python3-jsonschema
  # dx61x serve's tests: Modbus TCP clients written elsewhere (pymodbus needs
  # serial-asyncio to import, which Debian only recommends)
  mbpoll python3-pymodbus python3-serial-asyncio
)
# The Debian source package's own build.
package_packages=(debhelper dpkg-dev fakeroot lintian appstream desktop-file-utils)
for a in "$@"; do
  case $a in
    --test) packages+=("${test_packages[@]}") ;;
    --package) packages+=("${package_packages[@]}") ;;
    -h | --help)
      sed -n '2,8s/^# \{0,1\}//p' "$0"
      exit 0
      ;;
    *)
      echo "deps.sh: unknown option $a (try --help)" >&2
      exit 2
      ;;
  esac
done
missing=()
for p in $(printf '%s\n' "${packages[@]}" | sort -u); do
  dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed" || missing+=("$p")
done
if [ ${#missing[@]} -gt 0 ]; then
  echo "Installing: ${missing[*]}"
  sudo_cmd=()
  [ "$(id -u)" -ne 0 ] && sudo_cmd=(sudo)
  "${sudo_cmd[@]}" apt-get update -qq
  DEBIAN_FRONTEND=noninteractive "${sudo_cmd[@]}" apt-get install -y -qq --no-install-recommends "${missing[@]}"
fi
