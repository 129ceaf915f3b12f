#!/bin/sh
# A demo network: five simulated panels in a private network namespace and
# OrvMonitor watching them, with a program folder and panel list of its own
# in a temporary folder. Nothing of it reaches a real network, and a later
# plain start of build/bin/OrvMonitor never sees the demo's list.
#   10.77.0.30  Line 1   answers, with pictures
#   10.77.0.31  Line 2   answers, with pictures
#   10.77.0.32  Store    accepts connections and never answers
#   10.77.0.33  Packing  answers
#   10.77.0.34  Crane    moves between .34 and .35 every minute (Monitor offers
#                        to search for it; Add finds it where it is)
# Everything the demo started ends when the window closes.
set -eu
cd "$(dirname "$0")/.."
build=$PWD/build

wait_listening() { # LOG COUNT: until COUNT panels of LOG listen (10 s at most)
    tries=0
    while [ "$(grep -c ' listening$' "$1" 2>/dev/null || true)" -lt "$2" ]; do
        tries=$((tries + 1))
        if [ $tries -gt 100 ]; then
            echo "demo: the simulated panels did not start:" >&2
            cat "$1" >&2
            return 1
        fi
        sleep 0.1
    done
}

move_crane() { # DEMO: the panel that changes its address every minute
    turn=0
    while :; do
        address=10.77.0.$((34 + turn % 2))
        "$build/bin/panel-sim" "$address" --identity "MC05 c4ca4238a0b92382 CraneHMI V2.1" --host Crane \
            >> "$1/crane.log" 2>&1 &
        crane=$!
        sleep 60
        kill $crane
        wait $crane || true
        turn=$((turn + 1))
    done
}

if [ "${1:-}" = --inside ]; then
    demo=$2
    "$build/bin/panel-sim" \
        10.77.0.30 --identity "MC01 5f4dcc3b5aa765d6 LineHMI V1.0" --host Line1 --pictures "$demo/pictures" \
        10.77.0.31 --identity "MC02 e10adc3949ba59ab LineHMI V1.0" --host Line2 --pictures "$demo/pictures" \
        10.77.0.32 --fault silent \
        10.77.0.33 --identity "MC04 25d55ad283aa400a PackHMI V1.3" --host Packing \
        > "$demo/panels.log" 2>&1 &
    panels=$!
    move_crane "$demo" &
    crane=$!
    trap 'kill $panels $crane 2>/dev/null || true' EXIT
    wait_listening "$demo/panels.log" 4
    wait_listening "$demo/crane.log" 1
    TMPDIR=$demo/tmp "$demo/program/OrvMonitor"
    exit 0
fi

if [ ! -x "$build/bin/OrvMonitor" ] || [ ! -x "$build/bin/panel-sim" ]; then
    ./tools/install-deps.sh
    cmake -S . -B build -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo
    cmake --build build --target OrvMonitor panel-sim
fi
demo=$(mktemp -d "${TMPDIR:-/tmp}/orvmonitor-demo.XXXXXX")
trap 'rm -rf "$demo"' EXIT
# A portable copy of the program, so its list lives here and nowhere else.
mkdir -p "$demo/program" "$demo/pictures" "$demo/tmp"
cp -a "$build/bin/OrvMonitor" "$build/bin/Telvane" "$build/bin/Version.INI" "$build"/bin/*.lng \
      "$build"/bin/lib*.so* "$demo/program/"
cat > "$demo/program/HMIInfo.xml" <<'LIST'
<?xml version="1.0" encoding="UTF-8"?>
<MonitorSet filever="1.0">
<HmiSet Remarks="Line 1" IPAddr="10.77.0.30" MD5Value="5f4dcc3b5aa765d6" MachineCode="MC01"/>
<HmiSet Remarks="Line 2" IPAddr="10.77.0.31" MD5Value="e10adc3949ba59ab" MachineCode="MC02"/>
<HmiSet Remarks="Store" IPAddr="10.77.0.32" MD5Value="" MachineCode=""/>
<HmiSet Remarks="Packing" IPAddr="10.77.0.33" MD5Value="25d55ad283aa400a" MachineCode="MC04"/>
<HmiSet Remarks="Crane" IPAddr="10.77.0.34" MD5Value="c4ca4238a0b92382" MachineCode="MC05"/>
</MonitorSet>
LIST
for screen in 1 2; do
    cat > "$demo/pictures/screen$screen.svg" <<PICTURE
<svg xmlns="http://www.w3.org/2000/svg" width="320" height="240">
  <rect width="320" height="240" fill="#1d5fa8"/>
  <text x="160" y="130" font-size="28" text-anchor="middle" fill="#ffffff">Screen $screen</text>
</svg>
PICTURE
done
# Ending the namespace's first process ends every process in it.
./tests/netns-run.sh "$PWD/tools/demo.sh" --inside "$demo" &
inside=$!
trap 'kill -KILL $inside 2>/dev/null || true' INT TERM HUP
wait $inside || true
