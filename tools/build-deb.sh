#!/usr/bin/env bash
# Builds the Debian package from a clean copy of the tree into build-deb/ and
# checks it with lintian (no error, no warning but the overridden ones).
set -euo pipefail
cd "$(dirname "$0")/.."
./tools/install-deps.sh dpkg-dev debhelper fakeroot lintian
dpkg-checkbuilddeps
version=$(dpkg-parsechangelog -S Version)
out=build-deb
source=$out/orvmonitor-$version
rm -rf "$out"
./tools/copy-tree.sh "$source"
(cd "$source" && dpkg-buildpackage -us -uc -b)
lintian --fail-on error,warning --info "$out"/orvmonitor_"${version}"_*.changes
echo "build-deb: $(ls "$out"/*.deb)"
