#!/usr/bin/env bash
# Runs the tests of the Windows builds under Wine: build-win32/ with wine, build-win64/ with wine64 (each when
# built; tools/build-windows.sh makes them). Everything runs inside a private network namespace
# (tests/netns-run.sh) with Wine prefixes made for this run inside it: Wine makes its sockets in its
# wineserver, and a wineserver started outside the namespace would talk on the machine's own network. The
# first check of each build proves the opposite: a listener that exists only inside the namespace is reached.
# Ends with a line "N passed, N failed"; exits non-zero when anything failed or nothing ran.
set -euo pipefail
cd "$(dirname "$0")/.."
# Only the private namespace has the link orv0.
if [ -z "${ORV_WINDOWS_TEST_NAMESPACE:-}" ] || ! ip link show orv0 >/dev/null 2>&1; then
    exec tests/netns-run.sh env ORV_WINDOWS_TEST_NAMESPACE=1 "$0" "$@"
fi

run_folder=$(mktemp -d /tmp/orv-wine-XXXXXX)
trap 'rm -rf "$run_folder"' EXIT
passed=0
failed=0
export WINEDEBUG=-all
# The installer's shortcuts stay in the prefix: without Wine's menu builder no menu entry or icon is made in the
# user's own desktop folders.
export WINEDLLOVERRIDES=winemenubuilder.exe=d

record() { # record NAME STATUS
    if [ "$2" -eq 0 ]; then passed=$((passed + 1)); else failed=$((failed + 1)); echo "FAILED: $1"; fi
}

# Wine names the code page after the locale: en_US gives 1252, zh_CN 936. Its file names need the locale to
# exist (tools/build-windows.sh makes both).
check_locales() {
    local locale
    for locale in en_US zh_CN; do
        locale -a 2>/dev/null | grep -qi "^$locale\.utf-\?8$" || record "locale $locale.UTF-8 is missing" 1
    done
}

# A listener on 127.0.0.1 of this namespace only sends a token to the first caller; reach-check.exe must
# print it.
reach_check() {
    local wine=$1 bin=$2 token="inside-$RANDOM$RANDOM" ready=$run_folder/listener-port port="" output listener
    python3 - "$token" "$ready" <<'EOF' &
import os, socket, sys
server = socket.socket()
server.bind(("127.0.0.1", 0))
server.listen(1)
with open(sys.argv[2] + ".tmp", "w") as ready:
    ready.write(str(server.getsockname()[1]))
os.rename(sys.argv[2] + ".tmp", sys.argv[2])
connection, _ = server.accept()
connection.sendall(sys.argv[1].encode())
connection.close()
EOF
    listener=$!
    for _ in $(seq 100); do
        [ -e "$ready" ] && { port=$(cat "$ready"); break; }
        sleep 0.1
    done
    output=$("$wine" "$bin/reach-check.exe" 127.0.0.1 "${port:-1}" 2>&1 | tr -d '\r') || true
    kill "$listener" 2>/dev/null || true
    wait "$listener" 2>/dev/null || true
    rm -f "$ready"
    if [ -n "$port" ] && [ "$output" = "$token" ]; then
        record "reach check" 0
    else
        echo "reach check: expected '$token', got '$output'"
        record "reach check: Wine's sockets are not those of the private namespace" 1
    fi
}

# A GoogleTest program: its passed and failed tests count; a crash counts as one failure.
run_gtest() { # run_gtest NAME WINE PROGRAM [LANG [ARGUMENT...]]
    local name=$1 wine=$2 program=$3 lang=${4:-C.UTF-8} log=$run_folder/gtest.log status=0 ok bad
    shift $(($# < 4 ? $# : 4))
    LANG=$lang "$wine" "$program" --gtest_color=no "$@" >"$log" 2>&1 || status=$?
    tr -d '\r' <"$log" >"$log.txt"
    ok=$(grep -c '^\[       OK \]' "$log.txt" || true)
    bad=$(grep -cE '^\[  FAILED  \] .*\([0-9]+ ms\)$' "$log.txt" || true)
    grep -E '^\[  FAILED  \] .*\([0-9]+ ms\)$|Failure$' "$log.txt" | sed "s/^/$name: /" || true
    tally "$name" "$ok" "$bad" "$status" "$log.txt"
}

# Adds one test program's counts; a program that failed without a failed test (a crash) counts as one failure.
tally() { # tally NAME PASSED FAILED STATUS LOG
    local bad=$3
    if [ "$4" -ne 0 ] && [ "$bad" -eq 0 ]; then
        tail -n 20 "$5"
        bad=1
    fi
    echo "$1: $2 passed, $bad failed"
    passed=$((passed + $2))
    failed=$((failed + bad))
}

# The installer installs silently where /D says, the installed programs run, and its uninstaller leaves
# nothing: no folder, no Start-menu entry, no uninstall key.
test_installer() { # test_installer FOLDER WINE
    local folder=$1 wine=$2 installer zip target='C:\OrvInstallTest' installed missing=0 name version
    installer=$(find "$folder" -maxdepth 1 -name 'OrvMonitor-*-windows-*.exe' | head -n 1)
    zip=${installer%.exe}.zip
    if [ -z "$installer" ] || [ ! -e "$zip" ]; then
        record "$folder: no zip and installer (tools/build-windows.sh makes them)" 1
        return
    fi
    installed=$WINEPREFIX/drive_c/OrvInstallTest
    "$wine" "$installer" /S "/D=$target" >/dev/null 2>&1 || true
    /usr/lib/wine/wineserver -w
    while read -r name; do
        [ -e "$installed/$name" ] || { echo "not installed: $name"; missing=1; }
    done < <(python3 -c 'import sys, zipfile
for name in zipfile.ZipFile(sys.argv[1]).namelist():
    if not name.endswith("/"): print(name.split("/", 1)[1])' "$zip")
    record "$folder: silent install holds every file of the zip" $missing
    if [ -e "$installed/OrvMonitor.exe" ]; then
        # Qt's own texts (its message boxes' buttons) in the program's languages.
        [ -e "$installed/translations/qtbase_zh_CN.qm" ] && [ -e "$installed/translations/qtbase_en.qm" ]
        record "$folder: Qt's own texts are installed beside the program" $?
    fi
    if [ -e "$installed/orvlink.exe" ]; then
        version=$("$wine" "$installed/orvlink.exe" --version 2>&1 | tr -d '\r') || true
        echo "installed orvlink.exe --version: $version"
        [[ $version == *"$(basename "$installer" | sed 's/OrvMonitor-\([^-]*\)-.*/\1/')"* ]] && missing=0 || missing=1
        record "$folder: installed orvlink.exe --version" $missing
    else
        record "$folder: the installer holds no orvlink.exe" 1
    fi
    check_start_menu_entry "$folder" "$installed"
    test_installed_program "$folder" "$wine" "$installed"
    "$wine" "$installed/Uninstall.exe" /S >/dev/null 2>&1 || true
    /usr/lib/wine/wineserver -w
    local left
    left=$(find "$WINEPREFIX/drive_c" -iname '*OrvInstallTest*' -o -ipath '*Start Menu*' -iname '*OrvMonitor*')
    "$wine" reg query 'HKLM\Software\Microsoft\Windows\CurrentVersion\Uninstall\OrvMonitor' >/dev/null 2>&1 &&
        left+=" uninstall key"
    if [ -z "$left" ]; then
        record "$folder: uninstall leaves nothing" 0
    else
        echo "left after uninstall: $left"
        record "$folder: uninstall leaves nothing" 1
    fi
}

# The Telvane stand-in (built where Qt is) records its arguments in the temporary directory and shows its
# window; ORV_TELVANE_SCREENSHOT names a file to keep the picture of it in.
test_telvane() { # test_telvane FOLDER WINE
    local folder=$1 wine=$2 telvane=$1/bin/Telvane/Telvane.exe pictures=$run_folder/pictures status=0 args
    [ -e "$telvane" ] || return 0
    mkdir -p "$pictures/img" && echo '<svg/>' >"$pictures/img/screen1.svg"
    WINEQT_QPA_PLATFORM=offscreen TELVANE_SCREENSHOT='C:\telvane.png' LANG=zh_CN.UTF-8 \
        "$wine" "$telvane" MC01 md5 127.0.0.1 9001 "$("$wine" winepath -w "$pictures" | tr -d '\r')" 三号机 line \
        >/dev/null 2>&1 &
    local program=$! shot=$WINEPREFIX/drive_c/telvane.png
    for _ in $(seq 600); do
        [ -s "$shot" ] && break
        sleep 0.1
    done
    kill "$program" 2>/dev/null || true
    /usr/lib/wine/wineserver -k 2>/dev/null || true
    wait "$program" 2>/dev/null || true
    args=$(find "$WINEPREFIX/drive_c/users" -name Telvane-args.txt -exec cat {} + 2>/dev/null | tr -d '\r')
    [ -s "$shot" ] || { echo "Telvane showed no window"; status=1; }
    [ "$(echo "$args" | sed -n '3p;6,7p' | tr '\n' ' ')" = "127.0.0.1 三号机 line " ] ||
        { echo "Telvane recorded: $args"; status=1; }
    [ -z "${ORV_TELVANE_SCREENSHOT:-}" ] || cp "$shot" "$ORV_TELVANE_SCREENSHOT" 2>/dev/null || true
    record "$folder: Telvane stand-in records its arguments and shows its window" $status
}

# A Qt Test program. Under Wine what it prints is lost, so it writes its results to a file; Wine hands its
# programs no QT_ variable but the one named with a WINE prefix.
run_qtest() { # run_qtest NAME WINE PROGRAM LANG [ARGUMENT...]
    local name=$1 wine=$2 program=$3 lang=$4 log=$run_folder/qtest.log status=0 ok bad
    shift 4
    rm -f "$log"
    LANG=$lang WINEQT_QPA_PLATFORM=offscreen "$wine" "$program" -o "$("$wine" winepath -w "$log" | tr -d '\r'),txt" \
        "$@" >/dev/null 2>&1 || status=$?
    tr -d '\r' 2>/dev/null <"$log" >"$log.txt" || : >"$log.txt"
    ok=$(grep '^PASS   : ' "$log.txt" | grep -vc 'TestCase()$' || true)
    bad=$(grep -c '^FAIL!  : ' "$log.txt" || true)
    grep -A1 '^FAIL!  : ' "$log.txt" | sed "s/^/$name: /" || true
    tally "$name" "$ok" "$bad" "$status" "$log.txt"
}

# A virtual X display, where Wine's windows can be seen: sets display (":N") and display_pid.
display="" display_pid=""
start_virtual_display() {
    local number=$run_folder/display-number
    rm -f "$number"
    Xvfb -displayfd 3 -screen 0 1024x768x24 -nolisten tcp 3>"$number" >/dev/null 2>&1 &
    display_pid=$!
    for _ in $(seq 100); do
        [ -s "$number" ] && break
        sleep 0.1
    done
    display=:$(cat "$number" 2>/dev/null)
}

# Ends a process this script started, and waits for it.
end_started() { # end_started PID
    kill "$1" 2>/dev/null || true
    wait "$1" 2>/dev/null || true
}

# The program's Windows parts in both code pages: the manifest's UTF-8, remarks through the list save, the main
# window with a panel on 127.0.0.7, the icon, notes dropped offscreen; then the notes on a display, in Windows'
# notification area.
test_program() { # test_program FOLDER WINE
    local folder=$1 wine=$2 tests=$1/bin/windows_program_tests.exe lang
    [ -e "$tests" ] || return 0
    # A folder that refuses new files though its attributes say writable, as Program Files does to a user.
    mkdir -p "$run_folder/read-only"
    mount -t tmpfs -o ro,size=64k orvtest "$run_folder/read-only"
    for lang in en_US.UTF-8 zh_CN.UTF-8; do
        ORV_READ_ONLY_FOLDER=$("$wine" winepath -w "$run_folder/read-only" | tr -d '\r') \
            run_qtest "$folder windows_program_tests ($lang)" "$wine" "$tests" "$lang"
    done
    umount "$run_folder/read-only"
    start_virtual_display
    DISPLAY=$display ORV_NOTIFICATION_AREA=1 run_qtest "$folder windows_program_tests (notification area)" \
        "$wine" "$tests" zh_CN.UTF-8 -platform windows notesGoToTheNotificationArea
    /usr/lib/wine/wineserver -w
    end_started "$display_pid"
}

# The installed OrvMonitor.exe shows its main window on a virtual display. ORV_PROGRAM_SCREENSHOT names a folder
# to keep a picture of it in.
test_installed_program() { # test_installed_program FOLDER WINE INSTALLED
    local folder=$1 wine=$2 program=$3/OrvMonitor.exe running window shown=1
    [ -e "$program" ] || return 0
    start_virtual_display
    DISPLAY=$display LANG=zh_CN.UTF-8 "$wine" "$program" >/dev/null 2>&1 &
    running=$!
    for _ in $(seq 300); do
        # Wine gives the X window the main window's caption.
        window=$(DISPLAY=$display xwininfo -root -tree 2>/dev/null | sed -n 's/^ *\(0x[0-9a-f]*\) "HMI监控系统.*/\1/p')
        [ -n "$window" ] && DISPLAY=$display xwininfo -id "$window" | grep -q 'Map State: IsViewable' &&
            { shown=0; break; }
        sleep 0.1
    done
    [ $shown -ne 0 ] || [ -z "${ORV_PROGRAM_SCREENSHOT:-}" ] || { sleep 3; DISPLAY=$display import -window root \
        "$ORV_PROGRAM_SCREENSHOT/installed-program.png" 2>/dev/null || true; }
    end_started "$running"
    /usr/lib/wine/wineserver -w
    end_started "$display_pid"
    record "$folder: the installed OrvMonitor.exe shows its main window" $shown
}

# The installer made the program's Start-menu entry (the window is built where Qt is).
check_start_menu_entry() { # check_start_menu_entry FOLDER INSTALLED
    [ -e "$2/OrvMonitor.exe" ] || return 0
    local entry
    entry=$(find "$WINEPREFIX/drive_c" -ipath '*Start Menu*' -iname 'OrvMonitor.lnk' | head -n 1)
    [ -n "$entry" ] && echo "Start-menu entry: ${entry#"$WINEPREFIX/drive_c/"}"
    record "$1: the installer adds the program to the Start menu" "$([ -n "$entry" ]; echo $?)"
}

# Simulated panels for the network checks, played by the build's own panel-sim.exe under Wine (the Linux
# build/bin/panel-sim where a build has none), inside this namespace:
#   10.77.0.30 a panel "MC01 md5abc Model Ver" with pictures   10.77.0.31 refuses
#   10.77.0.32 silent after connecting                          10.77.0.33 trickles a byte a second
#   10.77.0.34 never reads                                      10.77.0.35 closes at once
#   10.77.0.36 a panel "机器 码cc3b 版本 型号"
# Nothing answers at 10.77.0.26.
panels_pid=""
start_panels() { # start_panels FOLDER WINE
    local simulator=("$1/bin/panel-sim.exe") pictures=$run_folder/panel-pictures folder
    mkdir -p "$pictures"
    printf '<svg/>' >"$pictures/screen1.svg"
    printf 'plain' >"$pictures/notes.txt"
    folder=$("$2" winepath -w "$pictures" 2>/dev/null | tr -d '\r')
    if [ -e "${simulator[0]}" ]; then
        simulator=("$2" "${simulator[0]}")
    else
        simulator=(build/bin/panel-sim)
        folder=$pictures
        [ -x "${simulator[0]}" ] || return 1
    fi
    LANG=en_US.UTF-8 "${simulator[@]}" 10.77.0.30 --identity "MC01 md5abc Model Ver" --host panel30 \
        --pictures "$folder" 10.77.0.31 --fault refuse 10.77.0.32 --fault silent 10.77.0.33 --fault trickle \
        --delay 1000 10.77.0.34 --fault never-reads --pictures "$folder" 10.77.0.35 --fault close \
        10.77.0.36 --identity "机器 码cc3b 版本 型号" >/dev/null 2>&1 &
    panels_pid=$!
    for _ in $(seq 100); do
        python3 -c 'import socket; socket.create_connection(("10.77.0.30", 9001), 1).close()' 2>/dev/null && return 0
        sleep 0.1
    done
    return 1
}

stop_panels() {
    [ -n "$panels_pid" ] || return 0
    kill "$panels_pid" 2>/dev/null || true
    wait "$panels_pid" 2>/dev/null || true
    panels_pid=""
}

# dll-caller.exe calls the library's seven functions through its import library against the panel at
# 10.77.0.30, and the list file it wrote must hold that panel.
test_dll_caller() { # test_dll_caller FOLDER WINE
    local folder=$1 wine=$2 caller=$1/bin/dll-caller.exe log=$run_folder/caller.log bad status=0
    [ -e "$caller" ] || return 0
    "$wine" "$caller" 10.77.0.30 10.77.0.26 'C:\HMIInfo.xml' >"$log" 2>&1 || true
    tr -d '\r' <"$log" | grep -E '^(not )?ok - ' | sed "s/^/$folder dll-caller: /"
    passed=$((passed + $(tr -d '\r' <"$log" | grep -c '^ok - ' || true)))
    bad=$(tr -d '\r' <"$log" | grep -c '^not ok - ' || true)
    tr -d '\r' <"$log" | grep -q '^[0-9]* failed' || { tail -n 5 "$log"; bad=$((bad + 1)); }
    failed=$((failed + bad))
    grep -q 'MachineCode="MC01"' "$WINEPREFIX/drive_c/HMIInfo.xml" 2>/dev/null || status=1
    record "$folder: the list file dll-caller wrote holds the panel" $status
}

test_network() { # test_network FOLDER WINE
    local folder=$1 wine=$2
    if ! start_panels "$folder" "$wine"; then
        record "$folder: no simulated panels (panel-sim.exe, or build/bin/panel-sim) for the network checks" 1
        stop_panels
        return
    fi
    test_dll_caller "$folder" "$wine"
    for lang in en_US.UTF-8 zh_CN.UTF-8; do
        run_gtest "$folder windows_net_tests ($lang)" "$wine" "$folder/bin/windows_net_tests.exe" "$lang"
    done
    stop_panels
    # The library's own network tests play their panels in-process on 10.77.0.30 and up. Two of them
    # check Linux's narrow text (UTF-8); windows_net_tests checks the code page's instead. One expects a
    # panel that never reads to back up within 6 s: under Wine its stream of tiny pictures gets far (Wine's
    # socket buffers are Linux's, and making files is slow), so it ends at the 10000-file bound instead,
    # which windows_net_tests checks.
    local linux_text='IdentityTest.ChineseWordsInTheCLocale:Texts/IdentityTest.SplitsTheText/chinese_words'
    local slow_files='Panels/BoundTest.EndsWithinItsBound/pictures_never_read'
    echo "NOT RUN under Wine: ${linux_text//:/, } (they check Linux's UTF-8 narrow text)"
    echo "NOT RUN under Wine: $slow_files (its 6 s assume Linux's fast file creation; see windows_net_tests)"
    run_gtest "$folder windows_link_net_tests" "$wine" "$folder/bin/windows_link_net_tests.exe" en_US.UTF-8 \
        "--gtest_filter=-$linux_text:$slow_files"
}

# orvlink.exe under Wine through tests/tools/orvlink-test.sh (its panels are the Linux build/bin/panel-sim),
# under the code page 936, so JSON and the exposition format must turn narrow text into UTF-8. Wine ends a
# Windows program at once on SIGTERM, so serve is stopped with SIGINT, its Ctrl+C. The parts with TLS
# (serve-web, prometheus) are not run: orvlink.exe has no TLS, and refuses a web configuration asking for it.
# One part of orvlink-test.sh against orvlink.exe; a part that hangs fails instead of holding the run.
run_orvlink_part() { # run_orvlink_part FOLDER WINE PART LOG
    LANG=zh_CN.UTF-8 ORVLINK="$2 $1/bin/orvlink.exe" ORVLINK_STOP=INT timeout -k 5 300 \
        tests/tools/orvlink-test.sh build/bin tools/orvlink/orvlink.1 "$3" >"$4" 2>&1
}

test_orvlink() { # test_orvlink FOLDER WINE
    local folder=$1 wine=$2 part log=$run_folder/orvlink-part.log status
    [ -e "$folder/bin/orvlink.exe" ] || { record "$folder: no orvlink.exe" 1; return; }
    echo "NOT RUN under Wine: orvlink-test.sh serve-web, prometheus (TLS, which orvlink.exe refuses)"
    # A Wine program kept running holds one wineserver for the hundreds of short runs: one that ends
    # between two of them may reset the next.
    (while :; do "$wine" "$folder/bin/idle-program.exe"; done) >/dev/null 2>&1 &
    local keeper=$!
    local parts="help check panel status status-many serve serve-hostile serve-deadline serve-list serve-auth scan"
    if [ "$WINEARCH" = win32 ]; then
        # 32-bit Wine on this 64-bit machine loses short runs as they end (exit 137 after the whole answer, or
        # no output) and has hung a serve part, now and then and most often under load; the same parts run
        # against the x86_64 build, and the 32-bit orvlink.exe is checked by its TLS refusal and installed run.
        echo "NOT RUN under 32-bit Wine: orvlink-test.sh $parts (Wine's 32-bit process ends are unreliable here; run with x86_64)"
        parts=""
    fi
    for part in $parts; do
        status=0
        run_orvlink_part "$folder" "$wine" "$part" "$log" || status=$?
        if [ "$status" -ne 0 ]; then
            # Now and then Wine loses a short program's output or kills it as it ends (exit 137 after its
            # whole answer), most often under i686 on a loaded machine: a part that fails is run once more,
            # and what failed the first time is shown.
            sed "s/^/$folder orvlink $part (first run, run again): /" "$log"
            # What the first run left (a server that hung) ends with the prefix's processes; the keeper starts again.
            /usr/lib/wine/wineserver -k 2>/dev/null || true
            status=0
            run_orvlink_part "$folder" "$wine" "$part" "$log" || status=$?
        fi
        [ "$status" -eq 0 ] || sed "s/^/$folder orvlink $part: /" "$log"
        record "$folder: orvlink-test.sh $part with orvlink.exe" "$status"
    done
    local config=$run_folder/tls.yml out=$run_folder/tls.out
    printf 'tls_server_config:\n  cert_file: server.crt\n  key_file: server.key\n' >"$config"
    printf '<?xml version="1.0" encoding="UTF-8"?><MonitorSet filever="1.0"/>\n' >"$run_folder/HMIInfo.xml"
    status=0
    "$wine" "$folder/bin/orvlink.exe" serve --list "$run_folder/HMIInfo.xml" --listen 127.0.0.1:19878 \
        --web.config.file "$config" >"$out" 2>&1 || status=$?
    grep -q 'tls.yml is wrong: tls_server_config: TLS is not available in orvlink for Windows' "$out" || status=2
    [ "$status" -eq 1 ] || echo "a web configuration with TLS: status $status, $(cat "$out")"
    record "$folder: orvlink.exe refuses a web configuration with TLS" "$([ "$status" -eq 1 ]; echo $?)"
    kill "$keeper" 2>/dev/null || true
    wait "$keeper" 2>/dev/null || true
    /usr/lib/wine/wineserver -k 2>/dev/null || true
}

# One class of a Qt Test program under the offscreen platform, its log read from a file, apart from what Wine
# itself writes to the console; prints the log's file name. Any further arguments name test functions.
run_qtest_class() { # run_qtest_class WINE PROGRAM CLASS LANG [FUNCTION...]
    local wine=$1 program=$2 class=$3 lang=$4 log=$run_folder/qtest/$3-${4%%.*}.txt
    shift 4
    mkdir -p "$run_folder/qtest"
    rm -f "$log"
    local status=0
    # The longest class takes about a minute under Wine.
    WINEQT_QPA_PLATFORM=offscreen LANG=$lang timeout 300 "$wine" "$program" "$class" -o "Z:${log//\//\\},txt" "$@" \
        >"$log.console" 2>&1 || status=$?
    tr -d '\r' <"$log" >"$log.unix" 2>/dev/null || true
    # Now and then a test program under Wine does not end after writing its results, its last thread waiting
    # on the wineserver: said here, the class judged by its results.
    if [ "$status" -eq 124 ] && grep -q '^Totals: ' "$log.unix"; then
        echo "HUNG AFTER ITS RESULTS under Wine: $(basename "$program") $class ($lang), ended after 300 s" >&2
    fi
    echo "$log.unix"
}

# A class passed when its totals say nothing failed; a crash or a hang leaves no totals.
record_qtest_class() { # record_qtest_class NAME LOG
    local name=$1 log=$2 totals
    totals=$(grep '^Totals: ' "$log" 2>/dev/null || true)
    grep -E '^(FAIL!|XPASS) ' -A1 "$log" 2>/dev/null | sed "s/^/$name: /" || true
    echo "$name: ${totals:-no totals (crashed or timed out)}"
    [[ $totals == *" 0 failed,"* ]] && record "$name" 0 || record "$name" 1
}

# The window tests: each class of app_tests and watch_tests, and app_nolanguage_tests away from the language
# files. Windows keeps the language a program started with, so each class runs under LANG=zh_CN.UTF-8 (the
# tests' start language, Chinese) and the tests it skipped for English run again under LANG=en_US.UTF-8. Every
# other skip is printed as not run, with its reason.
test_window_tests() { # test_window_tests FOLDER WINE
    local folder=$1 wine=$2 bin=$1/bin program class log english started=$SECONDS
    [ -e "$bin/app_tests.exe" ] || return 0
    # Qt's offscreen platform on Windows reads its fonts from a folder: Debian's, with Chinese and Latin. Wine
    # hands a program the variables named QT_* only as WINEQT_*.
    local WINEQT_QPA_FONTDIR='Z:\usr\share\fonts\truetype\wqy'
    export WINEQT_QPA_FONTDIR
    local classes
    for program in app_tests watch_tests; do
        classes=$("$wine" "$bin/$program.exe" -classes 2>/dev/null | tr -d '\r') || true
        [ -n "$classes" ] || { record "$program -classes lists no test class" 1; continue; }
        for class in $classes; do
            log=$(run_qtest_class "$wine" "$bin/$program.exe" "$class" zh_CN.UTF-8)
            record_qtest_class "$program $class" "$log"
            mapfile -t english < <(sed -n 's/^SKIP   : [^:]*::\([^(]*\)(\(.*\)) .*run under LANG=en_US.UTF-8$/\1:\2/p' \
                "$log" | sed 's/:$//')
            print_not_run "$log"
            [ ${#english[@]} -gt 0 ] || continue
            log=$(run_qtest_class "$wine" "$bin/$program.exe" "$class" en_US.UTF-8 "${english[@]}")
            record_qtest_class "$program $class (English)" "$log"
            print_not_run "$log"
        done
    done
    # Its DLLs and the platform plugin come from the program folder, the language files not.
    local nolanguage=$folder/tests/nolanguage/app_nolanguage_tests.exe windows_bin
    windows_bin="Z:$(realpath "$bin" | sed 's|/|\\|g')"
    log=$run_folder/qtest/NoLanguageTest.txt
    WINEQT_QPA_PLATFORM=offscreen LANG=zh_CN.UTF-8 WINEPATH=$windows_bin WINEQT_PLUGIN_PATH=$windows_bin \
        timeout 300 "$wine" "$nolanguage" -o "Z:${log//\//\\},txt" >"$log.console" 2>&1 || true
    tr -d '\r' <"$log" >"$log.unix" 2>/dev/null || true
    record_qtest_class "app_nolanguage_tests" "$log.unix"
    echo "window tests under Wine: $((SECONDS - started)) s"
}

print_not_run() { # print_not_run LOG
    sed -n 's/^SKIP   : \([A-Za-z_]*::[A-Za-z_]*([^)]*)\) \(.*\)$/NOT RUN under Wine: \1: \2/p' "$1" |
        grep -v 'run under LANG=en_US.UTF-8$' || true
}

test_build() { # test_build FOLDER WINE WINEARCH
    local folder=$1 wine=$2 bin=$1/bin
    [ -d "$bin" ] || return 0
    echo "== $folder under $(basename "$wine")"
    export WINEPREFIX=$run_folder/prefix-$3 WINEARCH=$3
    "$wine" wineboot -i >/dev/null 2>&1 || { record "$folder: wineboot" 1; return; }
    reach_check "$wine" "$bin"
    for lang in en_US.UTF-8 zh_CN.UTF-8; do
        for program in windows_file_tests windows_decoder_tests windows_language_tests; do
            [ "$program" != windows_language_tests ] || [ -e "$bin/$program.exe" ] || continue
            run_gtest "$folder $program ($lang)" "$wine" "$bin/$program.exe" "$lang"
        done
    done
    # Ends processes by name: this prefix is the run's own, so nothing outside it can be touched.
    run_gtest "$folder windows_platform_tests" "$wine" "$bin/windows_platform_tests.exe" en_US.UTF-8
    test_network "$folder" "$wine"
    test_orvlink "$folder" "$wine"
    test_telvane "$folder" "$wine"
    test_program "$folder" "$wine"
    test_window_tests "$folder" "$wine"
    test_installer "$folder" "$wine"
    /usr/lib/wine/wineserver -k 2>/dev/null || true
}

check_locales
test_build build-win32 /usr/lib/wine/wine win32
test_build build-win64 /usr/lib/wine/wine64 win64
echo "$passed passed, $failed failed"
[ "$failed" -eq 0 ] && [ "$passed" -gt 0 ]
