# Helpers of the benchmark scenarios; sourced with $bin, $runs and the array $sims set.
ms_now() { date +%s%N; }
median() { sort -n | awk '{ v[NR] = $1 } END { print v[int((NR + 1) / 2)] }'; }
# Median wall time in ms of a command, run $runs times.
time_ms() {
    for _ in $(seq "$runs"); do
        local start end
        start=$(ms_now)
        "$@" >/dev/null 2>&1 || true
        end=$(ms_now)
        echo $(((end - start) / 1000000))
    done | median
}
ratio() { awk -v a="$1" -v b="$2" 'BEGIN { printf "%.2f", (b > 0 ? a / b : 0) }'; }
row() { printf '| %-52s | %12s | %s\n' "$1" "$2" "$3"; }
start_sim() { "$bin/panel-sim" "$@" >/dev/null & sims+=($!); sleep 0.3; }
stop_sims() { kill "${sims[@]}" 2>/dev/null || true; wait "${sims[@]}" 2>/dev/null || true; sims=(); }
