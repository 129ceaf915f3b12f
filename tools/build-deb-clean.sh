#!/usr/bin/env bash
# Builds the Debian package in a fresh Debian 12 root that holds only what a
# buildd has (build-essential) and the packages debian/control's Build-Depends
# names, so a dependency missing from Build-Depends fails here even when this
# machine has it installed. The archive is the one this machine's apt uses.
# The tests are left to the build on this machine (nocheck) unless
# DEB_BUILD_OPTIONS is set. Output: build-deb-clean/*.deb and build.log.
set -euo pipefail
cd "$(dirname "$0")/.."
./tools/install-deps.sh mmdebstrap dpkg-dev
suite=bookworm
version=$(dpkg-parsechangelog -S Version)
out=$PWD/build-deb-clean
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
rm -rf "$out"
mkdir -p "$out"

# The Debian archive entries of this machine's apt sources, as one-line sources for the root.
debian_sources() {
    apt-get indextargets --format '$(ORIGIN) $(CODENAME) $(ARCHITECTURE) $(REPO_URI) $(RELEASE) $(COMPONENT)' \
        'Identifier: Packages' |
        awk -v suite="$suite" -v arch="$(dpkg --print-architecture)" \
            '$1 == "Debian" && ($2 == suite || index($2, suite "-") == 1) && $3 == arch { print "deb", $4, $5, $6 }' |
        sort -u
}
debian_sources >"$work/sources.list"
if [ ! -s "$work/sources.list" ]; then
    apt-get -o DPkg::Lock::Timeout=900 update -qq
    debian_sources >"$work/sources.list"
fi
[ -s "$work/sources.list" ] || { echo "build-deb-clean: this machine's apt has no Debian $suite archive" >&2; exit 1; }

# This machine's settings for reaching the archive go along (a proxy, accepting a snapshot's old Release
# files); its hooks and index lists stay here.
apt-config dump --no-empty --format '%f "%v";%n' Acquire | grep -v '^Acquire::IndexTargets::' >"$work/apt.conf"

./tools/copy-tree.sh "$work/orvmonitor-$version"
build_options=${DEB_BUILD_OPTIONS-nocheck}
profiles=$(grep -qw nocheck <<<"$build_options" && echo nocheck || true)
build_dep="apt-get build-dep -y --no-install-recommends ${profiles:+--build-profiles=$profiles} /build/orvmonitor-$version"
build="cd /build/orvmonitor-$version && DEB_BUILD_OPTIONS='$build_options parallel=$(nproc)' \
DEB_BUILD_PROFILES='$profiles' dpkg-buildpackage -us -uc -b && mkdir /build/out && mv /build/*.deb /build/out/"
log=$out/build.log
echo "build-deb-clean: building in a fresh Debian $suite root; log in $log"
start=$SECONDS
# The root is thrown away after the build, so dpkg need not wait for each file to reach the disk.
if ! nice -n 10 mmdebstrap --variant=buildd --mode=root --aptopt="$work/apt.conf" \
    --dpkgopt=force-unsafe-io \
    --customize-hook='mkdir "$1/build"' \
    --customize-hook="copy-in $work/orvmonitor-$version /build" \
    --customize-hook="chroot \"\$1\" $build_dep" \
    --customize-hook="chroot \"\$1\" sh -c \"$build\"" \
    --customize-hook="sync-out /build/out $out" \
    "$suite" /dev/null "$work/sources.list" >"$log" 2>&1; then
    # The lines naming the cause: a module or package not found, a compiler error, apt's errors.
    cause=$(grep -E 'not found|Could NOT find|No such file|error:|^E: ' "$log" | cut -c 1-240 | head -n 20 || true)
    echo "${cause:-$(tail -n 30 "$log")}" >&2
    echo "build-deb-clean: the package does not build in a root with only build-essential and Build-Depends" \
        "(see the lines above and $log)" >&2
    exit 1
fi
echo "build-deb-clean: built in $((SECONDS - start)) s: $(ls "$out"/*.deb)"
