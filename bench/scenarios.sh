#!/usr/bin/env bash
# The benchmark scenarios; run by bench/run.sh inside a private namespace.
set -euo pipefail
bin=$1
runs=${RUNS:-5}
rss_seconds=${RSS_SECONDS:-60}
work=$(mktemp -d)
sims=()
trap 'kill "${sims[@]}" 2>/dev/null || true; wait 2>/dev/null || true; rm -rf "$work"' EXIT
export QT_QPA_PLATFORM=offscreen LANG=C.UTF-8

source "$(dirname "$0")/common.sh"

echo "Machine: $(nproc) cores, $(awk '/MemTotal/ { printf "%.0f GiB", $2 / 1048576 }' /proc/meminfo), $(uname -sr); runs per figure: $runs"
echo
row "Scenario" "Median" "Comparison"
row "---" "---:" "---"

# 1. The search and orvlink over many panels.
source "$(dirname "$0")/search-scenarios.sh"

# The exporter under hostile clients.
source "$(dirname "$0")/exporter-scenarios.sh"

# 2. One poll pass over 10 rows.
for mode in silent answering half; do
    concurrent=$("$bin/orv-bench" poll "$mode" "$runs" 2>/dev/null)
    sequential=$("$bin/orv-bench" poll-sequential "$mode" "$runs" 2>/dev/null)
    row "poll pass, 10 rows $mode" "$concurrent ms" "sequential $sequential ms (x$(ratio "$sequential" "$concurrent"))"
done

# 3. Start-up to the window shown, 10 absent panels in the list.
folder=$work/program
mkdir -p "$folder"
{
    echo '<?xml version="1.0" encoding="UTF-8"?><MonitorSet filever="1.0">'
    for host in $(seq 100 109); do echo "<HmiSet Remarks=\"absent\" IPAddr=\"10.77.0.$host\"/>"; done
    echo '</MonitorSet>'
} > "$folder/HMIInfo.xml"
startup=$(time_ms "$bin/orv-bench" startup "$folder")
row "start-up to window shown, 10 absent panels" "$startup ms" ""

# 4. Picture download: 100 MB in 20 files.
pictures=$work/pictures
mkdir -p "$pictures"
for n in $(seq -w 1 20); do head -c 5000000 /dev/urandom > "$pictures/picture$n.bin"; done
start_sim 10.77.0.30 --pictures "$pictures"
download=$(for run in $(seq "$runs"); do
    export TMPDIR=$work/tmp$run; mkdir -p "$TMPDIR"
    start=$(ms_now); "$bin/orvlink" pictures 10.77.0.30 md5 >/dev/null; end=$(ms_now)
    rm -rf "$TMPDIR"; echo $(((end - start) / 1000000))
done | median)
unset TMPDIR
stop_sims
raw=$("$bin/orv-bench" raw-copy "$pictures" "$runs" 2>/dev/null)
mbps() { awk -v ms="$1" 'BEGIN { printf "%.0f", (ms > 0 ? 100000 / ms : 0) }'; }
row "picture download, 100 MB in 20 files" "$download ms" \
    "$(mbps "$download") MB/s; raw loopback copy $(mbps "${raw%.*}") MB/s; $(ratio "${raw%.*}" "$download") of raw"

# 5. Memory: the program with 10 panels after polling; one identity link.
start_sim 10.77.0.30 --identity "MC01 md5 Model V1" 10.77.0.31 10.77.0.32 10.77.0.33 10.77.0.34
{
    echo '<?xml version="1.0" encoding="UTF-8"?><MonitorSet filever="1.0">'
    for host in 30 31 32 33 34 100 101 102 103 104; do echo "<HmiSet Remarks=\"p$host\" IPAddr=\"10.77.0.$host\"/>"; done
    echo '</MonitorSet>'
} > "$folder/HMIInfo.xml"
cp -r "$bin"/. "$work/app"
cp "$folder/HMIInfo.xml" "$work/app/HMIInfo.xml"
"$work/app/OrvMonitor" >/dev/null 2>&1 &
app=$!
sleep "$rss_seconds"
rss=$(awk '/VmHWM/ { printf "%.1f", $2 / 1024 }' "/proc/$app/status")
kill "$app"; wait "$app" 2>/dev/null || true
read -r allocated kept < <("$bin/orv-bench" identity-bytes 10.77.0.30 2>/dev/null)
row "program peak RSS, 10 panels, ${rss_seconds} s of polling" "$rss MB" ""
row "bytes allocated by one identity link" "$allocated B" "$kept B still allocated after it"

# 6. Longest stall of the window's event loop while a command runs against a
#    slow (1.5 s per answer), silent, trickling (20 ms per byte) or absent panel.
#    The worst of STALL_RUNS runs (default 1: a trickled Monitor takes long).
stall_runs=${STALL_RUNS:-1}
for command in monitor ok test delete close; do
    worst=0
    detail=""
    for panel in slow silent trickle absent; do
        read -r stall took < <(for _ in $(seq "$stall_runs"); do
            # A PID namespace of its own: Monitor ends "the running viewer" by name.
            unshare --pid --fork --mount-proc "$bin/orv-bench" stall "$command" "$panel" 2>/dev/null
        done | sort -n | tail -1)
        [ "${stall:-0}" -gt "$worst" ] && worst=$stall
        detail="$detail$panel $stall ms ($took ms long); "
    done
    row "window stall, $command" "$worst ms" "${detail%; }"
done
# Cancel while Monitor fetches the pictures of a trickling panel.
read -r ended idle < <(unshare --pid --fork --mount-proc "$bin/orv-bench" cancel-monitor "$runs" 2>/dev/null)
row "Cancel during a trickled Monitor" "$ended ms" "library call over and staging folder gone after $idle ms"
# The machine's own share: the longest pause of an idle window over 90 s.
read -r idle _ < <(unshare --pid --fork --mount-proc "$bin/orv-bench" stall idle slow 2>/dev/null)
row "window stall, idle for 90 s (baseline)" "$idle ms" "no command: what the machine's scheduling alone costs"
