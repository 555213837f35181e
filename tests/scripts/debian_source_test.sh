#!/usr/bin/env bash
# The Debian source package, cheaply: the project's files (as ./scripts/package.sh copies
# them) make a source package with dpkg-source, lintian finds no error or warning in
# it, and debhelper sees the one binary package. The binary package's own build, its
# lintian run and the two-build comparison take minutes: ./scripts/package.sh
# [--reproducible].
#   debian_source_test.sh SOURCE_DIR
set -u
source_dir=$1
for tool in dpkg-source lintian dh_listpackages; do
    command -v $tool >/dev/null || { echo "$tool is not installed"; exit 77; }
done
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
tree="$work/w-dx610"
mkdir -p "$tree"
cd "$source_dir" || exit 1
git ls-files -z --cached --others --exclude-standard |
    while IFS= read -r -d '' f; do [ -e "$f" ] && printf '%s\0' "$f"; done |
    tar --null -T - -cf - | tar -xf - -C "$tree"
failed=0
[ -x "$tree/debian/rules" ] || { echo "debian/rules is not executable"; failed=1; }
packages=$(cd "$tree" && dh_listpackages 2>&1)
[ "$packages" = "w-dx610" ] || { echo "dh_listpackages: $packages"; failed=1; }
(cd "$work" && dpkg-source -b w-dx610 >"$work/source.log" 2>&1) ||
    { cat "$work/source.log"; exit 1; }
dsc=$(ls "$work"/*.dsc)
report=$(lintian --fail-on error,warning --display-level '>=warning' "$dsc" 2>&1) ||
    { echo "lintian $(basename "$dsc"):"; echo "$report"; failed=1; }
exit $failed
