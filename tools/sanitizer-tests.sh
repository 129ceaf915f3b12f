#!/usr/bin/env bash
# Builds the tests with sanitizers and runs them all:
#   tools/sanitizer-tests.sh address   AddressSanitizer with UndefinedBehaviorSanitizer (build-asan/)
#   tools/sanitizer-tests.sh thread    ThreadSanitizer (build-tsan/)
set -euo pipefail
kind=${1:?address or thread}
cd "$(dirname "$0")/.."
case $kind in
    address) build=build-asan ;;
    thread) build=build-tsan ;;
    *) echo "address or thread" >&2; exit 2 ;;
esac
here=$PWD/tests/sanitizers
export ASAN_OPTIONS=detect_leaks=1:abort_on_error=1
export LSAN_OPTIONS=suppressions=$here/lsan.supp:print_suppressions=0
export UBSAN_OPTIONS=print_stacktrace=1:halt_on_error=1
# die_after_fork=0: the remote view is started by fork and exec; the child only execs.
export TSAN_OPTIONS=suppressions=$here/tsan.supp:halt_on_error=1:second_deadlock_stack=1:die_after_fork=0
cmake -S . -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=Debug -DORV_SANITIZE="$kind" -DORV_BUILD_TESTS=ON
cmake --build "$build"
cd "$build" && QT_QPA_PLATFORM=offscreen ctest --output-on-failure --timeout 900
