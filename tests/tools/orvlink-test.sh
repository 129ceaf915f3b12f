#!/usr/bin/env bash
# orvlink's commands against simulated panels, run by CTest through
# tests/netns-run.sh:  orvlink-test.sh BIN MANPAGE PART
# ORVLINK, when set, is the command that runs orvlink, in words (tools/test-windows.sh sets
# "wine64 build-win64/bin/orvlink.exe"); BIN still gives panel-sim. ORVLINK_STOP is the signal that ends
# serve in order: TERM unless told (Wine ends a Windows program at once on SIGTERM; INT is its Ctrl+C).
# The namespace: the host at 10.77.0.25 on orv0, panels on 10.77.0.30-49,
# every other address of the /24 silent.
set -uo pipefail
bin=$1
manpage=$2
part=$3
read -ra orvlink <<<"${ORVLINK:-$bin/orvlink}"
stop=${ORVLINK_STOP:-TERM}
export ORVLINK_STOP=$stop
work=$(mktemp -d)
sims=()
failures=0
trap 'kill "${sims[@]}" "${server:-}" 2>/dev/null; wait 2>/dev/null; rm -rf "$work"' EXIT

fail() { echo "FAIL: $*"; failures=$((failures + 1)); }
# Starts panel-sim with these arguments and waits until it listens.
start_sim() {
    "$bin/panel-sim" "$@" > "$work/sim.out" 2>&1 &
    sims+=($!)
    for _ in $(seq 50); do grep -q listening "$work/sim.out" && return; sleep 0.05; done
    fail "panel-sim $* did not start"
}
stop_sims() { kill "${sims[@]}" 2>/dev/null; wait "${sims[@]}" 2>/dev/null; sims=(); }
# expect_run EXIT PATTERN CMD...: the exit status and a line of standard output matching PATTERN.
expect_run() {
    local want=$1 pattern=$2
    shift 2
    local out rc
    out=$("$@" 2>"$work/stderr")
    rc=$?
    [ "$rc" = "$want" ] || fail "$* exited $rc, not $want: $out $(cat "$work/stderr")"
    grep -Eq -- "$pattern" <<<"$out" || fail "$* printed '$out', not /$pattern/: $(cat "$work/stderr")"
}
need() { command -v "$1" >/dev/null || { echo "SKIP: $1 is not installed ($2)"; exit 77; }; }
write_list() {
    {
        echo '<?xml version="1.0" encoding="UTF-8"?><MonitorSet filever="1.0">'
        for entry in "$@"; do
            IFS='|' read -r address remarks code <<<"$entry"
            echo "<HmiSet Remarks=\"$remarks\" MachineCode=\"$code\" IPAddr=\"$address\"/>"
        done
        echo '</MonitorSet>'
    } > "$work/HMIInfo.xml"
}
# install-deps installs promtool; where it cannot, this one check is left out.
check_metrics() {
    if command -v promtool >/dev/null; then
        promtool check metrics < "$1" > "$work/promtool.out" 2>&1 || fail "promtool: $(cat "$work/promtool.out")"
    else
        echo "note: promtool is not installed; exposition format not checked by it"
    fi
}

# The exporter on 127.0.0.1:19877 with the list $work/HMIInfo.xml and these options.
start_server() {
    "${orvlink[@]}" serve --list "$work/HMIInfo.xml" --listen 127.0.0.1:19877 "$@" 2> "$work/serve.err" &
    server=$!
    for _ in $(seq 50); do curl -s -o /dev/null http://127.0.0.1:19877/metrics && return; sleep 0.1; done
    fail "serve $* did not start: $(cat "$work/serve.err")"
}
stop_server() { [ -n "${server:-}" ] && kill -"$stop" "$server" 2>/dev/null; wait "${server:-}" 2>/dev/null; server=; }
# scrape PATH [CURL OPTIONS]: the status code; the answer in $work/scrape.
scrape() {
    local path=$1
    shift
    curl -s -o "$work/scrape" -w '%{http_code}' "$@" "http://127.0.0.1:19877$path"
}
series() { grep -F "orvmonitor_panel_status{address=\"$1\"" "$work/scrape" | awk '{ print $NF }'; }
gauge() { grep "^$1 " "$work/scrape" | awk '{ print $2 }'; }

part_help() {
    expect_run 0 '^usage: orvlink COMMAND' "${orvlink[@]}" --help
    [ -s "$work/stderr" ] && fail "--help wrote to standard error"
    expect_run 0 '^orvlink [0-9]+\.[0-9]+\.[0-9]+$' "${orvlink[@]}" --version
    for words in "" "frobnicate" "status --format json" "status --list" "serve" "scan extra" "networks extra"; do
        # shellcheck disable=SC2086
        out=$("${orvlink[@]}" $words 2>"$work/stderr")
        rc=$?
        [ "$rc" = 2 ] || fail "orvlink $words exited $rc, not 2"
        [ -z "$out" ] || fail "orvlink $words wrote its usage error to standard output"
        grep -q "orvlink" "$work/stderr" || fail "orvlink $words said nothing on standard error"
    done
    # The manual page follows --help: every piece of every line after "Commands:" is a line of it.
    sed -e 's/\\-/-/g' -e 's/^\.[A-Z][A-Z]* //' -e 's/\\(aq/'"'"'/g' "$manpage" > "$work/man.txt"
    "${orvlink[@]}" --help | sed -n '/^Commands:/,$p' | grep -v -e '^Commands:' -e '^Options:' -e '^$' |
        sed -e 's/^ *//' -e 's/   */\n/g' | while IFS= read -r piece; do
            grep -qxF -- "$piece" "$work/man.txt" || echo "$piece"
        done > "$work/missing"
    [ -s "$work/missing" ] && fail "orvlink.1 lacks these lines of --help: $(cat "$work/missing")"
}

part_check() {
    start_sim 10.77.0.30 --status 1 10.77.0.31 --status 0 10.77.0.32 --fault silent 10.77.0.33 --fault close
    local line='^ORVLINK (OK|WARNING|CRITICAL) - .* \| time=[0-9]+\.[0-9]{3}s;;;0$'
    local out rc
    while IFS='|' read -r address code pattern; do
        out=$("${orvlink[@]}" check "$address")
        rc=$?
        [ "$rc" = "$code" ] || fail "check $address exited $rc, not $code: $out"
        [ "$(wc -l <<<"$out")" = 1 ] || fail "check $address printed more than one line: $out"
        grep -Eq -- "$line" <<<"$out" && grep -Eq -- "$pattern" <<<"$out" || fail "check $address printed '$out'"
    done <<'CASES'
10.77.0.30|0|^ORVLINK OK - 10.77.0.30 answers \(status 1\)
10.77.0.31|1|^ORVLINK WARNING - 10.77.0.31 .*status 0
10.77.0.32|1|^ORVLINK WARNING - 10.77.0.32 .*no answer
10.77.0.33|1|^ORVLINK WARNING - 10.77.0.33 .*no answer
10.77.0.34|2|^ORVLINK CRITICAL - 10.77.0.34 no connection: refused
10.77.0.200|2|^ORVLINK CRITICAL - 10.77.0.200 no connection: timed out
CASES
    expect_run 2 '^ORVLINK CRITICAL - 10.77.0.32 timed out after the check.s 0.3 s' \
        "${orvlink[@]}" check 10.77.0.32 --timeout 0.3
    expect_run 3 '^ORVLINK UNKNOWN - panel7 is not an IPv4 address$' "${orvlink[@]}" check panel7
    expect_run 3 '^ORVLINK UNKNOWN - ' "${orvlink[@]}" check
    expect_run 3 '^ORVLINK UNKNOWN - ' "${orvlink[@]}" check 10.77.0.30 10.77.0.31
    expect_run 3 '^ORVLINK UNKNOWN - --timeout x ' "${orvlink[@]}" check 10.77.0.30 --timeout x
    expect_run 3 '^ORVLINK UNKNOWN - ' "${orvlink[@]}" check 10.77.0.30 --timeout
    # Time-outs that are not a number of seconds up to an hour are bad usage, never a quick CRITICAL.
    for timeout in 1e10 inf -inf nan 0 -1 3600.5 1e-400; do
        expect_run 3 "^ORVLINK UNKNOWN - --timeout $timeout " "${orvlink[@]}" check 10.77.0.30 --timeout "$timeout"
    done
    expect_run 0 '^ORVLINK OK - ' "${orvlink[@]}" check 10.77.0.30 --timeout 3600
}

part_status() {
    need python3 "the JSON output is parsed with python3 -m json.tool"
    start_sim 10.77.0.30 --status 1 10.77.0.31 --status 0 10.77.0.32 --fault silent
    write_list '10.77.0.30|Line "1" \ press|MC30' '10.77.0.31|Line 2|MC31' '10.77.0.32|Line 3|' '10.77.0.34|Gone|MC34'
    sed -i 's/Line "1" \\ press/Line \&quot;1\&quot; \\ press/' "$work/HMIInfo.xml"
    # One run (a silent panel holds it 3 s); each line checked.
    "${orvlink[@]}" status --list "$work/HMIInfo.xml" > "$work/status.txt"
    [ $? = 1 ] || fail "status with panels that do not answer did not exit 1"
    while IFS= read -r pattern; do
        grep -Eq -- "$pattern" "$work/status.txt" || fail "status printed $(cat "$work/status.txt"), no /$pattern/"
    done <<'LINES'
^10\.77\.0\.30	Line "1" \\ press	MC30	1	[0-9.]+	$
^10\.77\.0\.31	Line 2	MC31	2	[0-9.]+	status 0$
^10\.77\.0\.32	Line 3		2	[0-9.]+	no answer$
^10\.77\.0\.34	Gone	MC34	0	[0-9.]+	refused$
LINES
    [ "$(cut -f1 "$work/status.txt" | tr '\n' ' ')" = "10.77.0.30 10.77.0.31 10.77.0.32 10.77.0.34 " ] ||
        fail "status did not keep the order of the list"
    "${orvlink[@]}" status --list "$work/HMIInfo.xml" --format json > "$work/status.json"
    python3 -m json.tool "$work/status.json" > /dev/null || fail "status --format json is not JSON"
    python3 - "$work/status.json" <<'PY' || fail "status --format json has the wrong content"
import json, sys
panels = json.load(open(sys.argv[1]))
assert [p["address"] for p in panels] == ["10.77.0.30", "10.77.0.31", "10.77.0.32", "10.77.0.34"], panels
assert [p["status"] for p in panels] == [1, 2, 2, 0], panels
assert panels[0]["remarks"] == 'Line "1" \\ press' and panels[0]["machine_code"] == "MC30", panels
assert all(set(p) == {"address", "remarks", "machine_code", "status", "seconds"} for p in panels), panels
assert all(isinstance(p["seconds"], (int, float)) and 0 <= p["seconds"] < 5 for p in panels), panels
PY
    "${orvlink[@]}" status --list "$work/HMIInfo.xml" --format prometheus > "$work/status.prom"
    check_metrics "$work/status.prom"
    grep -qxF 'orvmonitor_panel_status{address="10.77.0.30",remarks="Line \"1\" \\ press",machine_code="MC30"} 1' \
        "$work/status.prom" || fail "prometheus output lacks the escaped row of 10.77.0.30: $(cat "$work/status.prom")"
    for gauge in orvmonitor_panel_status orvmonitor_panel_probe_seconds; do
        grep -qx "# TYPE $gauge gauge" "$work/status.prom" || fail "no TYPE line for $gauge"
        grep -q "^# HELP $gauge " "$work/status.prom" || fail "no HELP line for $gauge"
        [ "$(grep -c "^$gauge{" "$work/status.prom")" = 4 ] || fail "$gauge does not have 4 series"
    done

    write_list '10.77.0.30|A|MC30'
    expect_run 0 '^10\.77\.0\.30	A	MC30	1	' "${orvlink[@]}" status --list "$work/HMIInfo.xml"
    expect_run 1 '^$' "${orvlink[@]}" status --list "$work/missing.xml"
    grep -q "cannot read the list file" "$work/stderr" || fail "a missing list file is not explained"
    expect_run 2 '^$' "${orvlink[@]}" status --list "$work/HMIInfo.xml" --format yaml

    # Remarks beyond ASCII leave as UTF-8 in JSON and in the exposition format, whatever the narrow text.
    write_list '10.77.0.30|三号机 Presse é|MC30'
    "${orvlink[@]}" status --list "$work/HMIInfo.xml" --format json > "$work/status.json"
    python3 - "$work/status.json" <<'PY' || fail "status --format json lost the remark: $(cat "$work/status.json")"
import json, sys
assert json.load(open(sys.argv[1], encoding="utf-8"))[0]["remarks"] == "三号机 Presse é"
PY
    "${orvlink[@]}" status --list "$work/HMIInfo.xml" --format prometheus > "$work/status.prom"
    grep -qF 'remarks="三号机 Presse é"' "$work/status.prom" ||
        fail "status --format prometheus lost the remark: $(cat "$work/status.prom")"
}

# The commands on one panel: probe, test, identity, pictures.
part_panel() {
    mkdir -p "$work/pictures" "$work/tmp"
    printf '<svg/>' > "$work/pictures/screen1.svg"
    # The picture cache goes to the temporary directory: this run's own on Linux (Wine's is its prefix's).
    export TMPDIR=$work/tmp
    start_sim 10.77.0.30 --status 1 --identity "MC01 md5abc Model Ver" --pictures "$work/pictures" \
        10.77.0.31 --status 0 10.77.0.32 --fault silent
    local folder=pictures$RANDOM
    while IFS='|' read -r code pattern words; do
        # shellcheck disable=SC2086
        expect_run "$code" "$pattern" "${orvlink[@]}" $words
    done <<CASES
0|^1$|probe 10.77.0.30
0|^2$|probe 10.77.0.31
0|^2$|probe 10.77.0.32
1|^0$|probe 10.77.0.34
0|^1$|test 10.77.0.30
1|^0$|test 10.77.0.34
0|^machine-code	MC01$|identity 10.77.0.30
1|^$|identity 10.77.0.34
0|^1$|pictures 10.77.0.30 $folder
1|^0$|pictures 10.77.0.34 other$folder
1|^0$|pictures 10.77.0.30 ../$folder
2|^$|identity
2|^$|pictures 10.77.0.30
CASES
    [ "$("${orvlink[@]}" identity 10.77.0.30)" = $'machine-code\tMC01\nmd5\tmd5abc\nword3\tModel\nword4\tVer' ] ||
        fail "identity printed '$("${orvlink[@]}" identity 10.77.0.30)'"
    grep -q "no connection to 10.77.0.34" <("${orvlink[@]}" identity 10.77.0.34 2>&1) ||
        fail "identity of a refused panel is not explained"
}

# 1,000 panels, half of them silent: 500 answer on 10.99.0.0/23 (one panel
# on 0.0.0.0 answers every local address), 500 sit behind orv0 where nobody
# answers ARP.
part_status_many() {
    # Replaced, not added, and the failed neighbours forgotten (else they are unreachable at once, not
    # silent): tools/test-windows.sh runs this part for each build in one namespace.
    ip route replace local 10.99.0.0/23 dev lo table local || fail "cannot add 10.99.0.0/23"
    ip route replace 10.98.0.0/23 dev orv0 || fail "cannot add 10.98.0.0/23"
    ip neigh flush dev orv0
    start_sim 0.0.0.0 --status 1
    local entries=()
    for n in $(seq 0 499); do
        entries+=("10.99.$((n / 250)).$((n % 250 + 1))|up $n|MC$n" "10.98.$((n / 250)).$((n % 250 + 1))|silent $n|")
    done
    write_list "${entries[@]}"
    local start end
    start=$(date +%s%N)
    "${orvlink[@]}" status --list "$work/HMIInfo.xml" > "$work/many.txt"
    end=$(date +%s%N)
    [ "$(cut -f4 "$work/many.txt" | grep -c '^1$')" = 500 ] || fail "not 500 panels with status 1"
    [ "$(awk -F'\t' '$4 == 0 && $6 == "timed out"' "$work/many.txt" | wc -l)" = 500 ] ||
        fail "not 500 silent panels timed out"
    # Bounded, not one after the other (the goal of 1.5 s is measured in bench/).
    [ $(((end - start) / 1000000)) -lt 5000 ] || fail "1,000 panels took $(((end - start) / 1000000)) ms"
}

part_serve() {
    need curl "the exporter is scraped with curl"
    start_sim 10.77.0.30 --status 1
    write_list '10.77.0.30|Press 1|MC30' '10.77.0.31|Press 2|MC31'
    start_server

    [ "$(scrape /metrics)" = 200 ] || fail "GET /metrics did not answer 200"
    check_metrics "$work/scrape"
    [ "$(series 10.77.0.30)" = 1 ] && [ "$(series 10.77.0.31)" = 0 ] || fail "first scrape: $(cat "$work/scrape")"
    # The panels change state between scrapes.
    stop_sims
    start_sim 10.77.0.30 --status 0 10.77.0.31 --status 1
    scrape /metrics > /dev/null
    [ "$(series 10.77.0.30)" = 2 ] && [ "$(series 10.77.0.31)" = 1 ] || fail "second scrape: $(cat "$work/scrape")"
    stop_sims
    scrape /metrics > /dev/null
    [ "$(series 10.77.0.30)" = 0 ] && [ "$(series 10.77.0.31)" = 0 ] || fail "third scrape: $(cat "$work/scrape")"
    # The list file changes: the next scrape follows it.
    start_sim 10.77.0.32 --status 1
    write_list '10.77.0.32|Press 3|MC32'
    scrape /metrics > /dev/null
    [ "$(series 10.77.0.32)" = 1 ] && [ -z "$(series 10.77.0.30)" ] || fail "after a list change: $(cat "$work/scrape")"

    [ "$(scrape '/probe?target=10.77.0.32')" = 200 ] || fail "GET /probe did not answer 200"
    check_metrics "$work/scrape"
    [ "$(grep -c '^orvmonitor_panel_' "$work/scrape")" = 2 ] || fail "/probe is not one panel: $(cat "$work/scrape")"
    grep -qF 'orvmonitor_panel_status{address="10.77.0.32",remarks="Press 3",machine_code="MC32"} 1' "$work/scrape" ||
        fail "/probe of a listed panel: $(cat "$work/scrape")"
    [ "$(scrape '/probe?target=10.77.0.40')" = 403 ] || fail "/probe of an address outside the list is not 403"
    [ "$(scrape '/probe?target=nowhere')" = 400 ] || fail "/probe of a name that is no address is not 400"
    [ "$(scrape /probe)" = 400 ] || fail "/probe without a target is not 400"
    [ "$(scrape /)" = 404 ] || fail "GET / is not 404"
    [ "$(scrape /metricsx)" = 404 ] || fail "GET /metricsx is not 404"

    # 20 scrapes at once of a 10-panel list (bounded here; the 1.2 s goal is measured in bench/).
    stop_sims
    local panels=() args=()
    for n in $(seq 30 39); do panels+=("10.77.0.$n|P$n|MC$n"); args+=("10.77.0.$n"); done
    start_sim "${args[@]}"
    write_list "${panels[@]}"
    local scrapers=()
    for n in $(seq 20); do
        curl -s -o "$work/concurrent$n" -w '%{time_total}\n' http://127.0.0.1:19877/metrics > "$work/time$n" &
        scrapers+=($!)
    done
    wait "${scrapers[@]}"
    for n in $(seq 20); do
        [ "$(grep -c '^orvmonitor_panel_status{.*} 1$' "$work/concurrent$n")" = 10 ] || fail "concurrent scrape $n"
        awk '{ exit !($1 < 5) }' "$work/time$n" || fail "concurrent scrape $n took $(cat "$work/time$n") s"
    done

    expect_run 1 '^$' "${orvlink[@]}" serve --list "$work/HMIInfo.xml" --listen 127.0.0.1:19877
    grep -q "cannot listen on 127.0.0.1:19877: " "$work/stderr" || fail "a busy port is not explained"
    expect_run 2 '^$' "${orvlink[@]}" serve --list "$work/HMIInfo.xml" --listen 127.0.0.1
    kill -"$stop" "$server"
    wait "$server" || fail "serve did not end cleanly on SIG$stop"
    server=
    # With --probe-any, any address is probed.
    start_server --probe-any
    [ "$(scrape '/probe?target=10.77.0.40')" = 200 ] && [ "$(series 10.77.0.40)" = 0 ] ||
        fail "/probe --probe-any of an address outside the list: $(cat "$work/scrape")"
    # 100 distinct silent targets at once (two client addresses, 50 each): beyond 64 probes in flight
    # the exporter answers 503 instead of starting more, and its threads stay few; listed panels still answer.
    local from targets floods=()
    for from in 1 2; do
        targets=$((from * 50 + 50))-$((from * 50 + 99))
        curl -s --parallel --parallel-immediate --parallel-max 50 --interface "127.0.0.$from" -w '%{http_code}\n' -o "$work/any#1" \
            "http://127.0.0.1:19877/probe?target=10.77.0.[$targets]" > "$work/codes$from" 2> /dev/null &
        floods+=($!)
    done
    sleep 0.5
    local threads
    threads=$(awk '/^Threads:/ { print $2 }' "/proc/$server/status")
    [ "$(scrape '/probe?target=10.77.0.32')" = 200 ] && [ "$(series 10.77.0.32)" = 1 ] ||
        fail "a listed panel beside 100 unlisted targets: $(cat "$work/scrape")"
    wait "${floods[@]}"
    [ "${threads:-999}" -le 80 ] || fail "100 unlisted targets at once hold $threads threads"
    grep -q 503 "$work"/codes* || fail "100 unlisted targets at once were all probed: $(sort "$work"/codes* | uniq -c)"
    grep -q 200 "$work"/codes* || fail "no unlisted target was probed: $(sort "$work"/codes* | uniq -c)"
    grep -vxE '200|503' "$work"/codes* && fail "an unlisted target got more than 200 or 503"
}

# Clients that trickle, idle, send huge bodies or heads, or come all at once.
part_serve_hostile() {
    need python3 "the hostile clients are a python3 program"
    start_sim 10.77.0.30 --status 1
    write_list '10.77.0.30|Press 1|MC30'
    local hostile
    hostile=$(dirname "$0")/hostile-clients.py
    start_server
    # Ends the server itself, with slow clients connected.
    python3 "$hostile" slow 127.0.0.1 19877 "$server" || fail "slow clients"
    wait "$server" 2>/dev/null
    server=
    start_server
    local backlog
    backlog=$(ss -Hltn 'sport = :19877' | awk '{ print $3 }')
    [ "${backlog:-0}" -ge 128 ] || fail "the listen backlog is ${backlog:-unknown}, not at least 128"
    for case in idle methods big-heads burst per-address; do
        python3 "$hostile" "$case" 127.0.0.1 19877 "$server" || fail "hostile case $case"
    done
    # Targets: only a dotted quad of the list; nothing else rides behind an address.
    while IFS='|' read -r target code; do
        [ "$(scrape "/probe?target=$target")" = "$code" ] || fail "/probe?target=$target is not $code"
    done <<'TARGETS'
10.77.0.30|200
10.77.0.30%00%FF%FE|400
10.77.0.30%00|400
10.77.0.30%20|400
%2010.77.0.30|400
10.77.0.30%0A|400
10.77.0.030|400
10.77.0.300|400
10.77.0|400
nowhere|400
|400
10.77.0.31|403
TARGETS
    kill -0 "$server" 2>/dev/null || fail "the server did not survive the hostile clients"
}

# Prometheus's scrape timeout: the answer leaves in time, a silent panel shows 2.
part_serve_deadline() {
    start_sim 10.77.0.30 --status 1 10.77.0.32 --fault silent
    write_list '10.77.0.30|Up|MC30' '10.77.0.32|Silent|MC32' '10.77.0.200|Absent|'
    start_server
    local took
    for timeout in 1.5 2.5; do
        took=$(curl -s -o "$work/scrape" -w '%{time_total}' -H "X-Prometheus-Scrape-Timeout-Seconds: $timeout" \
            http://127.0.0.1:19877/metrics)
        awk -v t="$took" -v limit="$timeout" 'BEGIN { exit !(t < limit) }' ||
            fail "a scrape with a $timeout s timeout took $took s"
        [ "$(series 10.77.0.30)" = 1 ] && [ "$(series 10.77.0.32)" = 2 ] && [ "$(series 10.77.0.200)" = 0 ] ||
            fail "the scrape with a $timeout s timeout: $(cat "$work/scrape")"
        check_metrics "$work/scrape"
    done
    # Without the header, the probes' own bounds hold (3 s for the silent panel).
    [ "$(scrape /metrics)" = 200 ] && [ "$(series 10.77.0.32)" = 2 ] || fail "a scrape without a timeout"
    # A stop signal while a scrape waits for the silent panel: the probe is cancelled, its thread
    # joined, and the server leaves through its own end (status 0, the last line says so) within 1 s.
    local waiting start end rc
    for signal in $(printf '%s\n' "$stop" INT | sort -u); do
        [ -n "${server:-}" ] || start_server
        curl -s -o /dev/null http://127.0.0.1:19877/metrics &
        waiting=$!
        sleep 0.5
        start=$(date +%s%N)
        kill -"$signal" "$server"
        wait "$server"
        rc=$?
        end=$(date +%s%N)
        server=
        [ $(((end - start) / 1000000)) -lt 1000 ] || fail "SIG$signal during a scrape took $(((end - start) / 1000000)) ms"
        [ "$rc" = 0 ] || fail "SIG$signal during a scrape: exit status $rc"
        tail -n 1 "$work/serve.err" | grep -q "^orvlink: stopped, every probe ended$" ||
            fail "SIG$signal during a scrape: no orderly end: $(cat "$work/serve.err")"
        wait "$waiting"
    done
}

# The list file fails to read: the last good panels stay, the failure shows and is logged once.
part_serve_list() {
    start_sim 10.77.0.30 --status 1
    write_list '10.77.0.30|Press 1|MC30'
    cp "$work/HMIInfo.xml" "$work/good.xml"
    start_server
    [ "$(scrape /metrics)" = 200 ] && [ "$(gauge orvmonitor_list_read_success)" = 1 ] || fail "first scrape"
    local good
    good=$(gauge orvmonitor_list_read_timestamp_seconds)
    awk -v t="$good" -v now="$(date +%s)" 'BEGIN { exit !(now - 60 < t && t <= now + 1) }' ||
        fail "orvmonitor_list_read_timestamp_seconds $good is not the time of the reading"
    while IFS='|' read -r name make; do
        rm -f "$work/HMIInfo.xml"
        eval "$make"
        for _ in 1 2; do
            scrape /metrics > /dev/null
            [ "$(gauge orvmonitor_list_read_success)" = 0 ] || fail "$name: the failure does not show"
            [ "$(gauge orvmonitor_list_read_timestamp_seconds)" = "$good" ] || fail "$name: the time of the last good read changed"
            [ "$(series 10.77.0.30)" = 1 ] || fail "$name: the last good panels are not served: $(cat "$work/scrape")"
        done
        [ "$(grep -c "cannot read the list file.*$(basename "$work")" "$work/serve.err")" -ge 1 ] ||
            fail "$name: not logged"
        rm -rf "$work/HMIInfo.xml"
        cp "$work/good.xml" "$work/HMIInfo.xml"
        scrape /metrics > /dev/null
        [ "$(gauge orvmonitor_list_read_success)" = 1 ] || fail "$name: no recovery: $(cat "$work/scrape")"
        good=$(gauge orvmonitor_list_read_timestamp_seconds)
    done <<'CASES'
deleted|true
a link to /dev/zero|ln -s /dev/zero "$work/HMIInfo.xml"
a folder|mkdir "$work/HMIInfo.xml"
not a list|echo 'not a list' > "$work/HMIInfo.xml"
CASES
    # Each failure logged once (two scrapes each), each recovery once.
    [ "$(grep -c "cannot read the list file" "$work/serve.err")" = 4 ] ||
        fail "failures are not logged once each: $(cat "$work/serve.err")"
    [ "$(grep -c "read the list file .* again" "$work/serve.err")" = 4 ] ||
        fail "recoveries are not logged once each: $(cat "$work/serve.err")"
}

# A CA, a server certificate for 127.0.0.1, a client certificate of the CA and one of nobody's, in $work/tls;
# the bcrypt hashes of "secret" in $work/hash2b and $work/hash2y.
make_credentials() {
    need openssl "the test certificates are made with openssl"
    need python3 "the bcrypt hash is made with python3's crypt"
    mkdir -p "$work/tls"
    (
        cd "$work/tls" || exit 1
        openssl req -x509 -newkey ec -pkeyopt ec_paramgen_curve:P-256 -nodes -keyout ca.key -out ca.crt -days 2 \
            -subj /CN=orvlink-test-ca
        for name in server client; do
            openssl req -newkey ec -pkeyopt ec_paramgen_curve:P-256 -nodes -keyout $name.key -out $name.csr \
                -subj /CN=$name
            printf 'subjectAltName=IP:127.0.0.1\n' > $name.ext
            openssl x509 -req -in $name.csr -CA ca.crt -CAkey ca.key -CAcreateserial -out $name.crt -days 2 \
                -extfile $name.ext
        done
        openssl req -x509 -newkey ec -pkeyopt ec_paramgen_curve:P-256 -nodes -keyout stranger.key -out stranger.crt \
            -days 2 -subj /CN=stranger
    ) > "$work/openssl.log" 2>&1 || fail "openssl: $(cat "$work/openssl.log")"
    python3 -W ignore -c 'import crypt; print(crypt.crypt("secret", crypt.mksalt(crypt.METHOD_BLOWFISH, rounds=1 << 6)))' \
        > "$work/hash2b"
    sed 's/^\$2b\$/$2y$/' "$work/hash2b" > "$work/hash2y"
    grep -q '^\$2b\$06\$' "$work/hash2b" || fail "no bcrypt hash: $(cat "$work/hash2b")"
}

# TLS and users from the web configuration file; a wrong one stops the start.
part_serve_web() {
    need curl "the exporter is scraped with curl"
    make_credentials
    start_sim 10.77.0.30 --status 1
    write_list '10.77.0.30|Press 1|MC30'
    cat > "$work/tls/web.yml" <<YAML
tls_server_config:
  cert_file: server.crt
  key_file: $work/tls/server.key
basic_auth_users:
  prometheus: '$(cat "$work/hash2y")'
  other: '$(cat "$work/hash2b")'
YAML
    "${orvlink[@]}" serve --list "$work/HMIInfo.xml" --listen 127.0.0.1:19877 --web.config.file "$work/tls/web.yml" \
        2> "$work/serve.err" &
    server=$!
    local https=https://127.0.0.1:19877/metrics code took
    for _ in $(seq 50); do curl -s -o /dev/null --cacert "$work/tls/ca.crt" "$https" && break; sleep 0.1; done
    grep -q "on https://127.0.0.1:19877/metrics" "$work/serve.err" || fail "the start does not name https"
    while IFS='|' read -r name credentials want; do
        # shellcheck disable=SC2086
        code=$(curl -s -D "$work/head" -o "$work/scrape" -w '%{http_code}' --cacert "$work/tls/ca.crt" $credentials "$https")
        [ "$code" = "$want" ] || fail "$name: $code, not $want"
        if [ "$want" = 200 ]; then
            [ "$(series 10.77.0.30)" = 1 ] || fail "$name: no metrics: $(cat "$work/scrape")"
        else
            grep -q 'orvmonitor_' "$work/scrape" && fail "$name: the metrics were served"
            grep -qi '^WWW-Authenticate: Basic realm="orvlink"' "$work/head" || fail "$name: no challenge"
        fi
    done <<'CASES'
right password ($2y$)|-u prometheus:secret|200
right password ($2b$)|-u other:secret|200
wrong password|-u prometheus:wrong|401
no password|-u prometheus:|401
unknown user|-u nobody:secret|401
no credentials||401
another user's password hash|-u other:Secret|401
CASES
    # Plain HTTP to the TLS listener, and a client without the server's CA: no metrics either way.
    code=$(curl -s -o "$work/scrape" -w '%{http_code}' -u prometheus:secret http://127.0.0.1:19877/metrics)
    [ "$code" = 200 ] || grep -q orvmonitor_ "$work/scrape" && fail "plain HTTP to the TLS listener got $code"
    curl -s -o /dev/null -u prometheus:secret "$https" && fail "a client that does not trust the certificate went on"
    # TLS 1.2 is the lowest version by default.
    curl -s -o /dev/null --cacert "$work/tls/ca.crt" -u prometheus:secret --tlsv1.0 --tls-max 1.1 "$https" &&
        fail "TLS 1.1 was accepted"
    stop_server

    # Wrong passwords against a costly hash keep the checker busy, never the server: a scrape whose
    # password matched before is answered at once beside them.
    python3 -W ignore -c 'import crypt; print(crypt.crypt("secret", crypt.mksalt(crypt.METHOD_BLOWFISH, rounds=1 << 12)))' \
        > "$work/hash12"
    printf 'tls_server_config:\n  cert_file: server.crt\n  key_file: server.key\nbasic_auth_users:\n  prometheus: %s\n' \
        "$(cat "$work/hash12")" > "$work/tls/costly.yml"
    "${orvlink[@]}" serve --list "$work/HMIInfo.xml" --listen 127.0.0.1:19877 --web.config.file "$work/tls/costly.yml" \
        2> "$work/serve.err" &
    server=$!
    for _ in $(seq 50); do curl -s -o /dev/null --cacert "$work/tls/ca.crt" "$https" && break; sleep 0.1; done
    [ "$(curl -s -o /dev/null -w '%{http_code}' --cacert "$work/tls/ca.crt" -u prometheus:secret "$https")" = 200 ] ||
        fail "the costly hash does not admit its password"
    local guessers=()
    for n in $(seq 8); do
        curl -s -o /dev/null -w '%{http_code}\n' --cacert "$work/tls/ca.crt" -u "prometheus:guess$n" "$https" \
            > "$work/guess$n" &
        guessers+=($!)
    done
    sleep 0.3
    took=$(curl -s -o "$work/scrape" -w '%{time_total}' --cacert "$work/tls/ca.crt" -u prometheus:secret "$https")
    awk -v t="$took" 'BEGIN { exit !(t < 2.0) }' || fail "a scrape beside 8 password guesses took $took s"
    [ "$(series 10.77.0.30)" = 1 ] || fail "the scrape beside the guesses: $(cat "$work/scrape")"
    wait "${guessers[@]}"
    [ "$(sort -u "$work"/guess* | tr '\n' ' ')" = "401 " ] || fail "the guesses got $(sort -u "$work"/guess*)"
    stop_server

    # Client certificates of the CA only.
    cat > "$work/tls/mutual.yml" <<YAML
tls_server_config:
  cert_file: server.crt
  key_file: server.key
  client_ca_file: ca.crt
  client_auth_type: RequireAndVerifyClientCert
  min_version: TLS13
YAML
    "${orvlink[@]}" serve --list "$work/HMIInfo.xml" --listen 127.0.0.1:19877 --web.config.file "$work/tls/mutual.yml" \
        2> "$work/serve.err" &
    server=$!
    local tls="--cacert $work/tls/ca.crt"
    for _ in $(seq 50); do curl -s -o /dev/null $tls --cert "$work/tls/client.crt" --key "$work/tls/client.key" "$https" && break; sleep 0.1; done
    while IFS='|' read -r name options want; do
        # shellcheck disable=SC2086
        code=$(curl -s -o "$work/scrape" -w '%{http_code}' $tls $options "$https")
        [ "$code" = "$want" ] || fail "$name: $code, not $want"
        [ "$want" = 200 ] || ! grep -q orvmonitor_ "$work/scrape" || fail "$name: the metrics were served"
    done <<CASES
the CA's client|--cert $work/tls/client.crt --key $work/tls/client.key|200
no client certificate||403
a stranger's certificate|--cert $work/tls/stranger.crt --key $work/tls/stranger.key|403
TLS 1.2 with the CA's client|--cert $work/tls/client.crt --key $work/tls/client.key --tls-max 1.2|000
CASES
    stop_server

    # Wrong configurations stop the start with a message and exit status 1.
    printf 'tls_server_config:\n  cert_file: server.crt\n  key_file: ca.key\n' > "$work/tls/mismatch.yml"
    printf 'basic_auth_users:\n  prometheus: secret\n' > "$work/tls/plain.yml"
    printf 'basic_auth_users:\n  prometheus: $1$abc$defghijklmnopqrstuvwx\n' > "$work/tls/md5.yml"
    printf 'tls_server_config:\n  cert_file: missing.crt\n  key_file: server.key\n' > "$work/tls/missing.yml"
    printf 'tls_server_config:\n  cert_file: server.crt\n' > "$work/tls/nokey.yml"
    printf 'tls_server_config: [\n' > "$work/tls/broken.yml"
    printf 'basic_auth_user:\n  prometheus: x\n' > "$work/tls/typo.yml"
    printf 'tls_server_config:\n  cert_file: server.crt\n  key_file: server.key\n  min_version: TLS9\n' > "$work/tls/version.yml"
    printf 'tls_server_config:\n  cert_file: server.crt\n  key_file: server.key\n  client_auth_type: Maybe\n' > "$work/tls/auth.yml"
    printf 'tls_server_config:\n  cert_file: server.crt\n  key_file: server.key\n  client_auth_type: RequireAndVerifyClientCert\n' > "$work/tls/noca.yml"
    while IFS='|' read -r file pattern; do
        expect_run 1 '^$' "${orvlink[@]}" serve --list "$work/HMIInfo.xml" --listen 127.0.0.1:19877 \
            --web.config.file "$work/tls/$file"
        grep -Eq "web configuration .*$file is wrong: .*$pattern" "$work/stderr" ||
            fail "$file: the message is '$(cat "$work/stderr")', not /$pattern/"
    done <<'CASES'
mismatch.yml|not a certificate and its key
plain.yml|password of prometheus is not a bcrypt hash
md5.yml|password of prometheus is not a bcrypt hash
missing.yml|cert_file .*missing.crt cannot be read
nokey.yml|needs both cert_file and key_file
broken.yml|not YAML
typo.yml|unknown setting basic_auth_user
version.yml|min_version TLS9
auth.yml|client_auth_type Maybe
noca.yml|needs client_ca_file
absent.yml|cannot be read
CASES
}

# Basic auth without TLS, from two loopback addresses: what a password check costs and who waits for it.
part_serve_auth() {
    need curl "the exporter is scraped with curl"
    need python3 "the bcrypt hashes are made with python3's crypt"
    start_sim 10.77.0.30 --status 1
    write_list '10.77.0.30|Press 1|MC30'
    local url=http://127.0.0.1:19877/metrics rounds
    for rounds in 13 14; do
        python3 -W ignore -c "import crypt; print(crypt.crypt('secret', crypt.mksalt(crypt.METHOD_BLOWFISH, rounds=1 << $rounds)))" \
            > "$work/hash$rounds"
        printf 'basic_auth_users:\n  prometheus: %s\n' "$(cat "$work/hash$rounds")" > "$work/auth$rounds.yml"
    done

    # An unknown user takes the same bcrypt check on the same worker as a known one, so its answer
    # tells nothing a wrong password does not: behind two guesses for a known user, it is answered last.
    start_server --web.config.file "$work/auth14.yml"
    local guessers=()
    for n in 1 2; do
        (curl -s -o /dev/null -u "prometheus:guess$n" "$url" && echo known >> "$work/order") &
        guessers+=($!)
    done
    sleep 0.5
    [ "$(curl -s -o /dev/null -w '%{http_code}' -u nobody:guess "$url")" = 401 ] || fail "an unknown user is not 401"
    echo unknown >> "$work/order"
    wait "${guessers[@]}"
    [ "$(head -n 1 "$work/order")" = known ] ||
        fail "an unknown user was answered before the password checks queued ahead of it: $(cat "$work/order")"
    stop_server

    # One address floods wrong passwords; a user from another address still gets through.
    start_server --web.config.file "$work/auth13.yml"
    local flood=()
    for n in $(seq 40); do
        curl -s -o /dev/null -w '%{http_code}\n' --interface 127.0.0.1 -u "prometheus:flood$n" "$url" \
            > "$work/flood$n" &
        flood+=($!)
    done
    # The first refusal says the flood has taken all it may of the checks.
    for _ in $(seq 100); do grep -qs 503 "$work"/flood* && break; sleep 0.05; done
    [ "$(curl -s -o "$work/scrape" -w '%{http_code}' --interface 127.0.0.2 -u prometheus:secret "$url")" = 200 ] ||
        fail "a user from another address beside a flood of guesses: $(cat "$work/scrape")"
    [ "$(series 10.77.0.30)" = 1 ] || fail "the scrape beside the flood: $(cat "$work/scrape")"
    # A stop while guesses still wait for their checks ends at once.
    local start end rc
    start=$(date +%s%N)
    kill -"$stop" "$server"
    wait "$server"
    rc=$?
    end=$(date +%s%N)
    server=
    [ "$rc" = 0 ] && [ $(((end - start) / 1000000)) -lt 1000 ] ||
        fail "SIG$stop during a flood of guesses: status $rc after $(((end - start) / 1000000)) ms"
    wait "${flood[@]}"
    grep -vxE '401|503|000' "$work"/flood* && fail "a guess got more than 401 or 503"
}

# A real Prometheus scrapes the exporter over TLS with basic auth, with a scrape timeout under the
# exchange bound and a silent panel in the list.
part_prometheus() {
    need prometheus "Debian's prometheus package"
    need curl "Prometheus's API is asked with curl"
    make_credentials
    start_sim 10.77.0.30 --status 1 10.77.0.32 --fault silent
    write_list '10.77.0.30|Press 1|MC30' '10.77.0.32|Silent|MC32'
    printf 'tls_server_config:\n  cert_file: server.crt\n  key_file: server.key\nbasic_auth_users:\n  prometheus: %s\n' \
        "$(cat "$work/hash2y")" > "$work/tls/web.yml"
    "${orvlink[@]}" serve --list "$work/HMIInfo.xml" --listen 127.0.0.1:19877 --web.config.file "$work/tls/web.yml" \
        2> "$work/serve.err" &
    server=$!
    cat > "$work/prometheus.yml" <<YAML
global:
  scrape_interval: 1s
  scrape_timeout: 1s
scrape_configs:
  - job_name: orvlink
    scheme: https
    tls_config:
      ca_file: $work/tls/ca.crt
    basic_auth:
      username: prometheus
      password: secret
    static_configs:
      - targets: ['127.0.0.1:19877']
YAML
    prometheus --config.file="$work/prometheus.yml" --storage.tsdb.path="$work/tsdb" \
        --web.listen-address=127.0.0.1:19090 > "$work/prometheus.log" 2>&1 &
    sims+=($!)
    query() {
        curl -s --get --data-urlencode "query=$1" http://127.0.0.1:19090/api/v1/query |
            python3 -c 'import json, sys
r = json.load(sys.stdin)["data"]["result"]
print(r[0]["value"][1] if r else "")'
    }
    local up="" answering="" silent=""
    for _ in $(seq 60); do
        up=$(query 'up{job="orvlink"}' 2>/dev/null)
        answering=$(query 'orvmonitor_panel_status{address="10.77.0.30"}' 2>/dev/null)
        silent=$(query 'orvmonitor_panel_status{address="10.77.0.32"}' 2>/dev/null)
        [ "$up" = 1 ] && [ "$answering" = 1 ] && [ "$silent" = 2 ] && break
        sleep 1
    done
    [ "$up" = 1 ] || fail "Prometheus sees up = '$up': $(tail -5 "$work/prometheus.log")"
    [ "$answering" = 1 ] && [ "$silent" = 2 ] || fail "Prometheus sees the panels as '$answering' and '$silent'"
    [ "$(query 'orvmonitor_list_read_success')" = 1 ] || fail "Prometheus does not see the list read"
}

part_scan() {
    need python3 "the JSON output is parsed with python3 -m json.tool"
    start_sim 10.77.0.31 --host Thirty-one 10.77.0.33 --host Thirty-three
    expect_run 0 '^orv0	10\.77\.0\.25	10\.77\.0\.0/24$' "${orvlink[@]}" networks
    expect_run 0 '^10\.77\.0\.31	Thirty-one$' "${orvlink[@]}" scan
    expect_run 0 '^10\.77\.0\.33	Thirty-three$' "${orvlink[@]}" scan --network orv0
    expect_run 0 '^10\.77\.0\.31	Thirty-one$' "${orvlink[@]}" scan --network 10.77.0.0/24
    "${orvlink[@]}" scan --json > "$work/scan.json"
    python3 -m json.tool "$work/scan.json" > /dev/null || fail "scan --json is not JSON"
    python3 -c 'import json, sys
found = json.load(open(sys.argv[1]))
assert found == [{"address": "10.77.0.31", "host_name": "Thirty-one"},
                 {"address": "10.77.0.33", "host_name": "Thirty-three"}], found' "$work/scan.json" ||
        fail "scan --json has the wrong content"
    expect_run 1 '^$' "${orvlink[@]}" scan --network eth9
    grep -q "eth9 is neither a local interface" "$work/stderr" || fail "an unknown network is not explained"
    expect_run 1 '^$' "${orvlink[@]}" scan --network 10.66.0.0/24
    grep -q "no panel answers on 10.66.0.0/24" "$work/stderr" || fail "an empty search is not explained"
    ip link set orv0 down
    expect_run 1 '^$' "${orvlink[@]}" networks
    grep -q "no network to search" "$work/stderr" || fail "networks without a network is not explained"
    expect_run 1 '^$' "${orvlink[@]}" scan
    grep -q "no network to search" "$work/stderr" || fail "scan without a network is not explained"
    ip link set orv0 up
}

"part_${part//-/_}"
[ "$failures" = 0 ] && echo "orvlink $part: passed" || { echo "orvlink $part: $failures failed"; exit 1; }
