# shellcheck shell=bash disable=SC2034
# Lets a scenario file that bench/scenarios.sh sources also run alone inside
# the private namespace: tests/netns-run.sh bench/NAME-scenarios.sh BIN
if ! declare -F time_ms >/dev/null; then
    bin=$1
    runs=${RUNS:-5}
    sims=()
    trap 'kill "${sims[@]}" 2>/dev/null || true; wait 2>/dev/null || true' EXIT
    source "$(dirname "${BASH_SOURCE[0]}")/common.sh"
    row "Scenario" "Median" "Comparison"
    row "---" "---:" "---"
fi
