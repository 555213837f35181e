#!/usr/bin/env bash
# Makes the Debian package w-dx610_<version>_<arch>.deb (and its -dbgsym package) from
# this checkout with dpkg-buildpackage -b -us -uc, in a clean copy of the project's
# files (those git tracks, and new ones it does not ignore), so nothing of a developer's
# build folders gets in. The packages land in dist/, with lintian's report.
#
#   ./scripts/package.sh                   build once
#   ./scripts/package.sh --reproducible    build twice, in two folders, and compare the
#                                          packages byte for byte (exit 1 when they differ)
#
#   DX_PACKAGE_DIR   where the packages go (default dist/)
#   DX_NO_DEPS=1     do not install the build dependencies (./scripts/deps.sh --package)
#   DX_COMMIT        the commit --version reports (default: the checkout's)
set -euo pipefail
cd "$(dirname "$0")/.."
root=$(pwd)
out="${DX_PACKAGE_DIR:-$root/dist}"
twice=0
case "${1:-}" in
  "") ;;
  --reproducible) twice=1 ;;
  -h | --help)
    sed -n '2,14s/^# \{0,1\}//p' "$0"
    exit 0
    ;;
  *)
    echo "package.sh: unknown option $1 (try --help)" >&2
    exit 2
    ;;
esac

[ "${DX_NO_DEPS:-}" = 1 ] || ./scripts/deps.sh --package

work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
commit=${DX_COMMIT:-$(git rev-parse --short=12 HEAD 2>/dev/null || true)}

# One build in a fresh copy: the packages go to the folder given.
build() {
  local tree="$work/$1/w-dx610" into=$2
  mkdir -p "$tree" "$into"
  git ls-files -z --cached --others --exclude-standard |
    while IFS= read -r -d '' f; do [ -e "$f" ] && printf '%s\0' "$f"; done |
    tar --null -T - -cf - | tar -xf - -C "$tree"
  (cd "$tree" && DX_COMMIT="$commit" dpkg-buildpackage -b -us -uc) >"$work/$1.log" 2>&1 ||
    { tail -40 "$work/$1.log" >&2; echo "package.sh: dpkg-buildpackage failed (log above)" >&2; exit 1; }
  cp "$work/$1"/*.deb "$into/"
  cp "$work/$1"/*.buildinfo "$work/$1"/*.changes "$into/" 2>/dev/null || true
}

rm -rf "$out"
build first "$out"
if command -v lintian >/dev/null; then
  lintian --fail-on error,warning --display-level '>=warning' "$out"/*.deb | tee "$out/lintian.txt"
fi
if [ $twice = 1 ]; then
  build second "$work/again"
  differ=0
  for deb in "$out"/*.deb; do
    if cmp -s "$deb" "$work/again/$(basename "$deb")"; then
      echo "same bytes: $(basename "$deb")"
    else
      echo "DIFFERENT: $(basename "$deb")" >&2
      differ=1
    fi
  done
  [ $differ = 0 ] || exit 1
fi
ls -l "$out"/*.deb
