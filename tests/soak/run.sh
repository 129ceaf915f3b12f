#!/usr/bin/env bash
# Hostile-panel soak: tests/soak/run.sh [MINUTES] (default 10). Builds, then
# runs the real main window against ten changing simulated panels in a
# private namespace, with a program folder and TMPDIR of its own.
set -euo pipefail
minutes=${1:-10}
root=$(cd "$(dirname "$0")/../.." && pwd)
cmake -S "$root" -B "$root/build" -G Ninja -DORV_BUILD_TESTS=ON >/dev/null
cmake --build "$root/build" --target orv-soak
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
mkdir -p "$work/program" "$work/tmp"
ln -s "$root/build/bin/Telvane" "$work/program/Telvane"
export TMPDIR=$work/tmp
exec "$root/tests/netns-run.sh" "$root/build/bin/orv-soak" "$minutes" "$work/program"
