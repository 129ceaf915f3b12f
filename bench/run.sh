#!/usr/bin/env bash
# Builds in release mode and prints the benchmark table. Every scenario runs
# in a private network namespace (tests/netns-run.sh): the host at 10.77.0.25
# on a veth, simulated panels on 10.77.0.30 and up, every other address of
# the /24 silent. Each figure is the median of RUNS runs (default 5).
set -euo pipefail
cd "$(dirname "$0")/.."
./tools/install-deps.sh
command -v nmap >/dev/null || { DEBIAN_FRONTEND=noninteractive apt-get install -y -qq nmap; }
cmake -S . -B build-release -G Ninja -DCMAKE_BUILD_TYPE=Release -DORV_BUILD_TESTS=OFF -DORV_BUILD_BENCHMARKS=ON >/dev/null
cmake --build build-release >/dev/null
exec ./tests/netns-run.sh ./bench/scenarios.sh "$PWD/build-release/bin"
