#!/usr/bin/env bash
# Installs what is missing, builds only what running needs (no tests or
# benchmarks), and starts OrvMonitor from its program folder.
set -euo pipefail
cd "$(dirname "$0")/.."
./tools/install-deps.sh
cmake -S . -B build -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo -DORV_BUILD_TESTS=OFF -DORV_BUILD_BENCHMARKS=OFF
cmake --build build --target OrvMonitor
exec ./build/bin/OrvMonitor
