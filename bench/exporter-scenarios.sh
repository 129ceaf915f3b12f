#!/usr/bin/env bash
# The exporter under hostile clients; sourced by bench/scenarios.sh inside the
# private namespace, or run alone: tests/netns-run.sh bench/exporter-scenarios.sh BIN
set -euo pipefail
# shellcheck source=bench/standalone.sh
source "$(dirname "${BASH_SOURCE[0]}")/standalone.sh"
exporter_work=$(mktemp -d)

# A 10-panel list, 5 answering and 5 absent (silent): the probe bound of a
# scrape is one connection wait, 1 s.
{
    echo '<?xml version="1.0" encoding="UTF-8"?><MonitorSet filever="1.0">'
    for n in 30 31 32 33 34 100 101 102 103 104; do echo "<HmiSet Remarks=\"P$n\" IPAddr=\"10.77.0.$n\"/>"; done
    echo '</MonitorSet>'
} > "$exporter_work/ten.xml"
start_sim 10.77.0.30 10.77.0.31 10.77.0.32 10.77.0.33 10.77.0.34
"$bin/orvlink" serve --list "$exporter_work/ten.xml" --listen 127.0.0.1:19878 2>/dev/null &
exporter=$!
sims+=("$exporter")
sleep 0.5

# The slowest of 20 scrapes that start at the same moment (one python3 process
# opens them behind a barrier, so they reach the listen queue together).
burst() {
    python3 - <<'PY'
import socket, threading, time
barrier = threading.Barrier(20)
took = []
def one():
    barrier.wait()
    start = time.monotonic()
    try:
        s = socket.create_connection(("127.0.0.1", 19878), timeout=10)
        s.sendall(b"GET /metrics HTTP/1.1\r\nHost: x\r\nConnection: close\r\n\r\n")
        while s.recv(65536):
            pass
    except OSError:
        pass  # counted as the time it took to fail
    took.append(time.monotonic() - start)
threads = [threading.Thread(target=one) for _ in range(20)]
[t.start() for t in threads]
[t.join() for t in threads]
print(int(max(took) * 1000))
PY
}
quiet=$(for _ in $(seq "$runs"); do burst; done | median)
row "exporter, burst of 20 scrapes, 10 panels (5 absent)" "$quiet ms" "the slowest of the 20; probe bound 1000 ms"

# The same with 500 slow and 500 idle clients connected from 20 addresses.
python3 "$(dirname "$0")/hostile-load.py" 127.0.0.1 19878 500 500 $((runs * 3 + 5)) 2 20 > "$exporter_work/load.out" &
load=$!
for _ in $(seq 100); do grep -qs ready "$exporter_work/load.out" && break; sleep 0.1; done
sleep 1
loaded=$(for _ in $(seq "$runs"); do burst; done | median)
connections=$(ss -Htn state established "( sport = :19878 )" | wc -l)
rss=$(awk '/VmHWM/ { printf "%.1f", $2 / 1024 }' "/proc/$exporter/status")
row "exporter, the burst beside 500 slow + 500 idle" "$loaded ms" "$connections connections open; exporter peak RSS $rss MB"
wait "$load"

# Wake-ups while one kept-alive connection idles between scrapes.
exec 7<>/dev/tcp/127.0.0.1/19878
printf 'GET /metrics HTTP/1.1\r\nHost: x\r\n\r\n' >&7
sleep 1.5
switches() { cat /proc/"$exporter"/task/*/status | awk '/ctxt_switches/ { s += $2 } END { print s }'; }
before=$(switches)
sleep 10
after=$(switches)
exec 7>&-
row "exporter wake-ups, one idle kept-alive connection" "$(((after - before) / 10))/s" "all its threads, over 10 s"

# SIGTERM with 500 slow clients connected.
python3 "$(dirname "$0")/hostile-load.py" 127.0.0.1 19878 500 0 10 2 20 > "$exporter_work/slow.out" &
load=$!
for _ in $(seq 300); do grep -qs ready "$exporter_work/slow.out" && break; sleep 0.1; done
connections=$(ss -Htn state established "( sport = :19878 )" | wc -l)
start=$(ms_now)
kill -TERM "$exporter"
wait "$exporter" 2>/dev/null || true
end=$(ms_now)
row "exporter end on SIGTERM, 500 slow clients" "$(((end - start) / 1000000)) ms" "$connections connections open"
wait "$load" 2>/dev/null || true
stop_sims
rm -rf "$exporter_work"
