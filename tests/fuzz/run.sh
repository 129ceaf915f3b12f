#!/usr/bin/env bash
# Builds the fuzz targets with clang and runs each for SECONDS (default 60)
# from the seeds in corpus/<target>. Findings land in build-fuzz/findings/.
set -euo pipefail
seconds=${1:-60}
here=$(cd "$(dirname "$0")" && pwd)
root=$(cd "$here/../.." && pwd)
build=$root/build-fuzz
for package in clang libclang-rt-14-dev; do
    dpkg-query -W -f='${Status}' "$package" 2>/dev/null | grep -q "install ok installed" ||
        DEBIAN_FRONTEND=noninteractive apt-get install -y -qq "$package"
done
CXX=clang++ cmake -S "$here" -B "$build" -G Ninja >/dev/null
cmake --build "$build" -j2
mkdir -p "$build/findings"
status=0
passed=0
failed=0
for target in FuzzStatusReply FuzzIdentity FuzzHostName FuzzPictureExchange FuzzListFile; do
    corpus=$build/corpus/$target
    mkdir -p "$corpus"
    cp -n "$here/corpus/$target"/* "$corpus/" 2>/dev/null || true
    if "$build/$target" "$corpus" -max_total_time="$seconds" -rss_limit_mb=2048 -timeout=30 \
        -artifact_prefix="$build/findings/$target-" >"$build/$target.log" 2>&1; then
        echo "$target: ${seconds} s, no finding ($(tail -n 1 "$build/$target.log"))"
        passed=$((passed + 1))
    else
        echo "$target: FINDING, see $build/$target.log"
        tail -n 30 "$build/$target.log"
        status=1
        failed=$((failed + 1))
    fi
done
echo "fuzz: $passed passed, $failed failed"
exit $status
