#!/usr/bin/env bash
# Builds the Debian package, installs it, starts orvlink and the program from
# /usr/bin, and removes it. The program runs offscreen in a private namespace
# with an empty home of its own, so it finds no panel list and probes nothing;
# it must still be running after a few seconds, then it is ended.
set -euo pipefail
cd "$(dirname "$0")/.."
# Build-Depends must name what the build needs: a builder with only those packages finds everything.
./.ci/build-deps-check.sh
# And the proof: the package builds in a fresh Debian root with nothing but build-essential and Build-Depends.
./tools/build-deb-clean.sh
./tools/build-deb.sh
export DEBIAN_FRONTEND=noninteractive
home=$(mktemp -d)
trap 'rm -rf "$home"; apt-get remove -y -qq orvmonitor' EXIT
apt-get install -y -qq ./build-deb/orvmonitor_*.deb

/usr/bin/orvlink --version
# The language files sit where the installed program looks when none lie beside it.
ls /usr/share/orvmonitor/OrvMonitor.zh_CN.lng /usr/share/orvmonitor/OrvMonitor.en.lng

mkdir -m 700 "$home/run"
./tests/netns-run.sh env -i PATH=/usr/bin:/bin HOME="$home" XDG_DATA_HOME="$home/data" \
    XDG_CONFIG_HOME="$home/config" XDG_RUNTIME_DIR="$home/run" QT_QPA_PLATFORM=offscreen LANG=C.UTF-8 \
    /usr/bin/OrvMonitor &
inside=$!
sleep 5
if ! kill -0 $inside 2>/dev/null; then
    wait $inside && status=0 || status=$?
    echo "package-check: OrvMonitor ended early with status $status" >&2
    exit 1
fi
# Ending the namespace's first process ends the program in it.
kill -KILL $inside
wait $inside 2>/dev/null || true
if [ -e /usr/lib/orvmonitor/HMIInfo.xml ] || [ -e "$home/data/OrvMonitor/HMIInfo.xml" ]; then
    echo "package-check: the program wrote a list without a change" >&2
    exit 1
fi
echo "package-check: passed"
