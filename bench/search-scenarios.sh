#!/usr/bin/env bash
# The search and orvlink's many-panel figures; sourced by bench/scenarios.sh
# inside the private namespace, or run alone: tests/netns-run.sh bench/search-scenarios.sh BIN
set -euo pipefail
if ! declare -F time_ms >/dev/null; then # run alone
    bin=$1
    runs=${RUNS:-5}
    sims=()
    trap 'kill "${sims[@]}" 2>/dev/null || true; wait 2>/dev/null || true' EXIT
    source "$(dirname "$0")/common.sh"
    row "Scenario" "Median" "Comparison"
    row "---" "---:" "---"
fi
search_work=$(mktemp -d)

# The standard scene: 5 answering panels, 2 that accept and stay silent.
start_sim 10.77.0.30 --host P30 10.77.0.31 --host P31 10.77.0.32 --host P32 10.77.0.33 --host P33 \
          10.77.0.34 --host P34 10.77.0.35 --fault silent 10.77.0.36 --fault silent
found=$("$bin/orvlink" scan | wc -l)
search=$(time_ms "$bin/orvlink" scan)
search_seq=$(time_ms "$bin/orv-bench" search-sequential)
nmap_ms=$(time_ms nmap -n -Pn -sT -p 9001 10.77.0.0/24)
row "search /24, 5 answering + 2 silent ($found found)" "$search ms" \
    "sequential $search_seq ms (x$(ratio "$search_seq" "$search")); nmap -sT, no names, $nmap_ms ms (x$(ratio "$nmap_ms" "$search"))"
stop_sims

# Nothing accepts: absent hosts silent (no ARP reply), then all refusing.
silent_none=$(time_ms "$bin/orvlink" scan)
ip route add local 10.77.0.0/24 dev lo table local
refusing=$(time_ms "$bin/orvlink" scan)
ip route del local 10.77.0.0/24 dev lo table local
row "search /24, nothing accepts, absent hosts silent" "$silent_none ms" "every address waits its 1 s connection"
row "search /24, nothing accepts, every host refuses" "$refusing ms" ""

# A panel a round trip away, behind the user-space delay line: runs that found it.
found_in() {
    local n=0 hits
    for _ in $(seq "$runs"); do
        hits=$("$@" 2>/dev/null | grep -c "$pattern" || true)
        [ "${hits:-0}" -gt 0 ] && n=$((n + 1))
    done
    echo "$n/$runs"
}
for rtt in 0 150 400 800; do
    "$bin/delay-line" "$rtt" 10.77.0.60 -- "$bin/panel-sim" 10.77.0.60 --host Far >/dev/null & sims+=($!)
    sleep 0.5
    pattern='^10\.77\.0\.60	Far$'
    ours=$(found_in "$bin/orvlink" scan)
    sequential=$(found_in "$bin/orv-bench" search-sequential)
    pattern='^9001/tcp open'
    nmap_found=$(found_in nmap -n -Pn -sT -p 9001 10.77.0.60)
    row "search finds a panel ${rtt} ms round trip away" "$ours runs" "sequential $sequential; nmap -sT $nmap_found"
    stop_sims
done

# orvlink status over 1,000 panels, half of them silent: 500 answer on
# 10.99.0.0/23 (one panel-sim on 0.0.0.0), 500 sit where nobody answers ARP.
ip route add local 10.99.0.0/23 dev lo table local
ip route add 10.98.0.0/23 dev orv0
start_sim 0.0.0.0 --status 1
{
    echo '<?xml version="1.0" encoding="UTF-8"?><MonitorSet filever="1.0">'
    for n in $(seq 0 499); do
        echo "<HmiSet Remarks=\"up $n\" IPAddr=\"10.99.$((n / 250)).$((n % 250 + 1))\"/>"
        echo "<HmiSet Remarks=\"silent $n\" IPAddr=\"10.98.$((n / 250)).$((n % 250 + 1))\"/>"
    done
    echo '</MonitorSet>'
} > "$search_work/many.xml"
many=$(time_ms "$bin/orvlink" status --list "$search_work/many.xml")
row "orvlink status, 1,000 panels, half silent" "$many ms" "a thread per probe, 16 threads: 1 s per 16 silent rows"
stop_sims
ip route del local 10.99.0.0/23 dev lo table local
ip route del 10.98.0.0/23 dev orv0

# The exporter: 20 scrapes at once of a 10-panel list, 5 answering and 5
# absent (silent), so every scrape waits a connection's second.
{
    echo '<?xml version="1.0" encoding="UTF-8"?><MonitorSet filever="1.0">'
    for n in 30 31 32 33 34 100 101 102 103 104; do echo "<HmiSet Remarks=\"P$n\" IPAddr=\"10.77.0.$n\"/>"; done
    echo '</MonitorSet>'
} > "$search_work/ten.xml"
start_sim 10.77.0.30 10.77.0.31 10.77.0.32 10.77.0.33 10.77.0.34
"$bin/orvlink" serve --list "$search_work/ten.xml" --listen 127.0.0.1:19877 2>/dev/null & sims+=($!)
sleep 0.5
slowest=$(for _ in $(seq "$runs"); do
    scrapers=()
    for n in $(seq 20); do
        curl -s -o /dev/null -w '%{time_total}\n' http://127.0.0.1:19877/metrics > "$search_work/scrape$n" &
        scrapers+=($!)
    done
    wait "${scrapers[@]}"
    cat "$search_work"/scrape* | sort -n | tail -1 | awk '{ printf "%d\n", $1 * 1000 }'
done | median)
row "exporter, 20 scrapes at once, 10 panels (5 absent)" "$slowest ms" "the slowest of the 20"
stop_sims
rm -rf "$search_work"
