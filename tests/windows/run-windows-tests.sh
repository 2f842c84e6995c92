#!/usr/bin/env bash
# Windows test suite: qx715.exe, qx715-gui.exe and qx715-station.exe, cross-built with MinGW-w64 against a static
# Qt (built once per machine and cached, see cmake/windows/static-qt.sh), run under wine
# against the Linux simulated instrument, whose pseudo-terminal the wine prefix sees as COM5.
# Usage: tests/windows/run-windows-tests.sh   (from anywhere; prints PASS/FAIL per check)
set -euo pipefail
ROOT=$(cd "$(dirname "$0")/../.." && pwd)
JOBS=${JOBS:-$(nproc 2>/dev/null || echo 2)}
WIN_BUILD=$ROOT/build-win

# --- packages -------------------------------------------------------------------------------
missing=()
for p in g++-mingw-w64-x86-64-posix wine wine64 ninja-build xvfb xauth xdotool imagemagick locales \
    fonts-wqy-microhei postgresql odbc-postgresql unixodbc; do
    dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "ok installed" || missing+=("$p")
done
if ((${#missing[@]})); then
    echo "== Installing: ${missing[*]}"
    sudo=""
    [ "$(id -u)" -eq 0 ] || sudo="sudo"
    $sudo apt-get update -qq
    DEBIAN_FRONTEND=noninteractive $sudo apt-get install -y -qq --no-install-recommends "${missing[@]}"
fi

# --- builds ---------------------------------------------------------------------------------
started=$(date +%s)
eval "$("$ROOT/cmake/windows/static-qt.sh")"
# A folder configured against another Qt (or another build of it) keeps finding that one:
# it is started afresh.
if [ -f "$WIN_BUILD/CMakeCache.txt" ] &&
    ! grep -qxF "Qt6_DIR:PATH=$QT_PREFIX/lib/cmake/Qt6" "$WIN_BUILD/CMakeCache.txt"; then
    rm -rf "$WIN_BUILD"
fi
WORK_LOGS=$WIN_BUILD/logs
mkdir -p "$WORK_LOGS"
echo "== Static Qt in $QT_PREFIX, minIni in $MININI_PREFIX ($(($(date +%s) - started)) s)"
echo "== Building $WIN_BUILD: qx715.exe, qx715-gui.exe, qx715-station.exe and the window tests"
started=$(date +%s)
# The preset's toolchain file (the prefix's) finds the static Qt and then loads ours for the
# compilers.
(cd "$ROOT" && QT_PREFIX=$QT_PREFIX MININI_PREFIX=$MININI_PREFIX cmake --no-warn-unused-cli --preset windows) \
    >"$WORK_LOGS/configure.log" 2>&1 || { cat "$WORK_LOGS/configure.log" >&2; exit 1; }
cmake --build "$WIN_BUILD" -j"$JOBS" >"$WORK_LOGS/build.log" 2>&1 ||
    { grep -B 2 -A 10 -m 10 'error' "$WORK_LOGS/build.log" >&2 || tail -n 40 "$WORK_LOGS/build.log" >&2; exit 1; }
echo "   ($(($(date +%s) - started)) s)"
EXE=$WIN_BUILD/qx715.exe
GUI_EXE=$WIN_BUILD/qx715-gui.exe
STATION_EXE=$WIN_BUILD/qx715-station.exe

# The Linux simulator and command line (the reference run for the trace): from build/ when
# the normal Linux build there can make them, otherwise from a build folder of our own.
echo "== Building the simulator and the Linux command line"
LINUX_BUILD=$ROOT/build
if ! { [ -f "$LINUX_BUILD/CMakeCache.txt" ] &&
    cmake --build "$LINUX_BUILD" --target qx715-sim qx715 -j"$JOBS" >/dev/null 2>&1; }; then
    LINUX_BUILD=$ROOT/build-linux-for-win
    [ -f "$LINUX_BUILD/CMakeCache.txt" ] ||
        cmake -S "$ROOT" -B "$LINUX_BUILD" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo -DQX715_GUI=OFF \
            -DQX715_TESTS=OFF -DQX715_BENCH=OFF >/dev/null
    cmake --build "$LINUX_BUILD" --target qx715-sim qx715 -j"$JOBS" >/dev/null
fi
echo "   (in $LINUX_BUILD)"
SIM_EXE=$LINUX_BUILD/qx715-sim
LINUX_CLI=$LINUX_BUILD/qx715

# --- wine prefix ----------------------------------------------------------------------------
WORK=$(mktemp -d "${TMPDIR:-/tmp}/qx715-windows.XXXXXX")
export WINEPREFIX=$WORK/prefix WINEDEBUG=-all WINEARCH=win64
# No Mono or Gecko: a console program needs neither, and their installers would ask.
export WINEDLLOVERRIDES="mscoree,mshtml="
WINE=$(command -v wine || command -v wine64)
SIM_PID=""
WINESERVER_PID=""

cleanup() {
    stop_sim
    stop_pg
    if [ -n "$WINESERVER_PID" ]; then
        wineserver -k >/dev/null 2>&1 || true
        wait "$WINESERVER_PID" 2>/dev/null || true
    fi
    rm -rf "$WORK"
}
trap cleanup EXIT

echo "== Wine prefix in $WINEPREFIX"
mkdir -p "$WINEPREFIX"
# Our own server in the foreground of this session: it then never makes the simulator's
# pseudo-terminal its controlling terminal (and prints nothing when that closes).
wineserver -f -p >"$WORK/wineserver.log" 2>&1 &
WINESERVER_PID=$!
# A console program needs no display; should this wine want one all the same, it gets Xvfb.
if ! "$WINE" wineboot -i >"$WORK/wineboot.log" 2>&1 &&
    ! { command -v xvfb-run >/dev/null && xvfb-run -a "$WINE" wineboot -i >>"$WORK/wineboot.log" 2>&1; }; then
    echo "wineboot failed:" >&2
    cat "$WORK/wineboot.log" >&2
    exit 1
fi

# --- helpers --------------------------------------------------------------------------------
PASSED=0
FAILED=0
check() { # check NAME CONDITION-EXIT-CODE [DETAIL]
    if [ "$2" -eq 0 ]; then
        echo "PASS $1"
        PASSED=$((PASSED + 1))
    else
        echo "FAIL $1${3:+: $3}"
        FAILED=$((FAILED + 1))
    fi
}

# start_sim NAME [sim options]: the simulator on a pseudo-terminal, mapped into the prefix as
# COM5; its memory files are NAME.program and NAME.data in $WORK, written when it stops.
start_sim() {
    local name=$1
    shift
    : >"$WORK/$name.sim"
    "$SIM_EXE" --link "$WORK/$name.tty" --program-out "$WORK/$name.program" \
        --data-out "$WORK/$name.data" "$@" >"$WORK/$name.sim" 2>&1 &
    SIM_PID=$!
    local pty="" udp_wanted=0
    [[ " $* " == *" --udp "* ]] && udp_wanted=1
    for _ in $(seq 100); do
        pty=$(sed -n 's/^PTY //p' "$WORK/$name.sim")
        if [ -n "$pty" ] && { [ $udp_wanted -eq 0 ] || grep -q '^UDP ' "$WORK/$name.sim"; }; then
            break
        fi
        pty=""
        sleep 0.05
    done
    [ -n "$pty" ] || { echo "simulator did not start:" >&2; cat "$WORK/$name.sim" >&2; exit 1; }
    ln -sfn "$pty" "$WINEPREFIX/dosdevices/com5"
    SIM_LINK=$WORK/$name.tty
}

# A throwaway PostgreSQL in a folder of its own, run by nobody when this runs as root (the
# server refuses root); wine's odbc32 hands the station's calls to the host's unixODBC.
PG_BIN=/usr/lib/postgresql/15/bin
PG_DIR=""
pg_as() { if [ "$(id -u)" -eq 0 ]; then runuser -u nobody -- "$@"; else "$@"; fi; }
start_pg() {
    if [ -z "$PG_DIR" ]; then
        PG_DIR=$(mktemp -d "${TMPDIR:-/tmp}/qx715-pg.XXXXXX")
        chmod 755 "$PG_DIR"
        [ "$(id -u)" -ne 0 ] || chown nobody "$PG_DIR"
        PG_PORT=$(python3 -c 'import socket; s = socket.socket(); s.bind(("127.0.0.1", 0)); print(s.getsockname()[1])')
        pg_as "$PG_BIN/initdb" -D "$PG_DIR/data" -U qx715 -A trust -E UTF8 --no-locale --no-sync \
            >"$PG_DIR/initdb.log" 2>&1 || { cat "$PG_DIR/initdb.log" >&2; exit 1; }
    fi
    pg_as "$PG_BIN/pg_ctl" -D "$PG_DIR/data" -w -l "$PG_DIR/server.log" \
        -o "-p $PG_PORT -k $PG_DIR -c listen_addresses=127.0.0.1 -c fsync=off" start >/dev/null
}
stop_pg() {
    [ -z "$PG_DIR" ] || pg_as "$PG_BIN/pg_ctl" -D "$PG_DIR/data" -w -m fast stop >/dev/null 2>&1 || true
}
pg_query() { psql -X -q -At -h 127.0.0.1 -p "$PG_PORT" -U qx715 -d postgres -c "$1" 2>&1; }

stop_sim() {
    if [ -n "$SIM_PID" ]; then
        kill -INT "$SIM_PID" 2>/dev/null || true
        wait "$SIM_PID" 2>/dev/null || true
        SIM_PID=""
    fi
}

# run_in DIR OUT COMMAND...: runs in DIR with stdout and stderr to OUT; sets RC. The trace
# of an earlier run there is removed first, so that none is mistaken for this run's.
run_in() {
    local dir=$1 out=$2
    shift 2
    rm -f "$dir/debug.log"
    set +e
    (cd "$dir" && "$@") >"$out" 2>&1
    RC=$?
    set -e
}

# The trace with its timestamps and the port name masked: what must be equal across systems.
masked_trace() { # masked_trace FILE PORTNAME
    LC_ALL=C sed -E -e 's/ [0-9]{2}-[0-9]{2}-[0-9]{2} [0-9]{2}:[0-9]{2}:[0-9]{2} [0-9]{3} / TIME /g' \
        -e "s#$2#PORT#g" "$1"
}

# Milliseconds from the trace's OPEN line to its CLOSE line; -1 without a trace.
open_to_close_ms() {
    [ -f "$1" ] || { echo -1; return; }
    LC_ALL=C awk '/^(OPEN|CLOSE) / {
        if (match($0, /[0-9][0-9]:[0-9][0-9]:[0-9][0-9] [0-9][0-9][0-9]/)) {
            split(substr($0, RSTART, RLENGTH), t, /[: ]/)
            ms = ((t[1] * 60 + t[2]) * 60 + t[3]) * 1000 + t[4]
            if ($1 == "OPEN") opened = ms; else closed = ms
        }
    } END { d = closed - opened; if (d < 0) d += 86400000; print d }' "$1"
}

mkdir -p "$WORK/win" "$WORK/linux"
"$LINUX_CLI" sample-image "$WORK/image.bin" --size 20000 >/dev/null
head -c 3000 /dev/urandom >"$WORK/lines.bin"
cp "$WORK/image.bin" "$WORK/lines.bin" "$WORK/win/"
cp "$WORK/image.bin" "$WORK/lines.bin" "$WORK/linux/"

echo "== Checks"

# Program update through COM5, and the same update from the Linux build for comparison.
start_sim win-update
run_in "$WORK/win" "$WORK/win/update.out" "$WINE" "$EXE" update image.bin --port COM5 --baud 115200
win_rc=$RC
stop_sim
cp "$WORK/win/debug.log" "$WORK/win/update.log" 2>/dev/null || true
start_sim linux-update
run_in "$WORK/linux" "$WORK/linux/update.out" "$LINUX_CLI" update image.bin --port "$SIM_LINK" \
    --baud 115200
stop_sim
cp "$WORK/linux/debug.log" "$WORK/linux/update.log" 2>/dev/null || true
ok=1
[ "$win_rc" -eq 0 ] && cmp -s "$WORK/win-update.program" "$WORK/linux-update.program" &&
    cmp -s <(head -c 20000 "$WORK/win-update.program") "$WORK/image.bin" && ok=0
check "update over COM5: exit 0 and program memory exact" $ok \
    "$(tail -n 1 "$WORK/win/update.out")"
ok=1
[ -s "$WORK/win/update.log" ] && cmp -s <(masked_trace "$WORK/win/update.log" COM5) \
    <(masked_trace "$WORK/linux/update.log" "$SIM_LINK") && ok=0
check "update trace equals the Linux run's but for times and port name" $ok

# Data download, the same way.
start_sim win-download
run_in "$WORK/win" "$WORK/win/download.out" "$WINE" "$EXE" download lines.bin --port COM5 --baud 115200
win_rc=$RC
stop_sim
start_sim linux-download
run_in "$WORK/linux" "$WORK/linux/download.out" "$LINUX_CLI" download lines.bin --port "$SIM_LINK" \
    --baud 115200
stop_sim
ok=1
[ "$win_rc" -eq 0 ] && cmp -s "$WORK/win-download.data" "$WORK/lines.bin" && ok=0
check "download over COM5: exit 0 and data area exact" $ok "$(tail -n 1 "$WORK/win/download.out")"
ok=1
[ -s "$WORK/win/debug.log" ] && cmp -s <(masked_trace "$WORK/win/debug.log" COM5) \
    <(masked_trace "$WORK/linux/debug.log" "$SIM_LINK") && ok=0
check "download trace equals the Linux run's but for times and port name" $ok

# Answers paced at the line rate come in pieces: the read time-outs must still hand each over.
"$LINUX_CLI" sample-image "$WORK/win/paced.bin" --size 6000 >/dev/null
start_sim win-paced --paced
run_in "$WORK/win" "$WORK/win/paced.out" "$WINE" "$EXE" update paced.bin --port COM5 --baud 115200
stop_sim
ok=1
[ "$RC" -eq 0 ] && cmp -s <(head -c 6000 "$WORK/win-paced.program") "$WORK/win/paced.bin" && ok=0
check "update with answers paced at the line rate" $ok "$(tail -n 1 "$WORK/win/paced.out")"

# The device test answered with a wrong tag.
start_sim win-tag --wrong-tag
run_in "$WORK/win" "$WORK/win/tag.out" "$WINE" "$EXE" update image.bin --port COM5 --baud 115200
stop_sim
check "device-test failure: exit 14" $([ "$RC" -eq 14 ]; echo $?) "exit $RC"

# The silent instrument: the response time-out, seen in the trace's own clock.
start_sim win-silent --silent
run_in "$WORK/win" "$WORK/win/silent.out" "$WINE" "$EXE" update image.bin --port COM5 --baud 115200
stop_sim
silent_ms=$(open_to_close_ms "$WORK/win/debug.log")
ok=1
[ "$RC" -eq 12 ] && [ "$silent_ms" -ge 550 ] && [ "$silent_ms" -le 1000 ] && ok=0
check "silent instrument: exit 12 after about 0.6 s (${silent_ms} ms)" $ok "exit $RC"

# Ctrl-C while the engine waits for an answer: the port is stopped from the main thread and
# the job ends at once, well before the response time-out.
start_sim win-cancel --silent
rm -f "$WORK/win/debug.log"
set +e
(cd "$WORK/win" && exec "$WINE" "$EXE" update image.bin --port COM5 --baud 115200) \
    >"$WORK/win/cancel.out" 2>&1 &
job=$!
for _ in $(seq 200); do
    grep -q "update started" "$WORK/win/cancel.out" && break
    sleep 0.01
done
sleep 0.1
kill -INT "$job"
wait "$job"
RC=$?
set -e
stop_sim
cancel_ms=$(open_to_close_ms "$WORK/win/debug.log")
ok=1
[ "$RC" -eq 11 ] && [ "$cancel_ms" -lt 550 ] && ok=0
check "Ctrl-C during a job: exit 11 before the time-out (${cancel_ms} ms)" $ok "exit $RC"

# A port the system does not have.
rm -f "$WINEPREFIX/dosdevices/com9"
run_in "$WORK/win" "$WORK/win/missing.out" "$WINE" "$EXE" update image.bin --port COM9 --baud 115200
check "missing port COM9: exit 15" $([ "$RC" -eq 15 ]; echo $?) \
    "exit $RC: $(tail -n 1 "$WORK/win/missing.out")"

# UDP to the simulator on the loopback address.
start_sim win-udp --udp 0
udp_peer=$(sed -n 's/^UDP //p' "$WORK/win-udp.sim")
run_in "$WORK/win" "$WORK/win/udp.out" "$WINE" "$EXE" update image.bin --udp "$udp_peer"
stop_sim
ok=1
[ "$RC" -eq 0 ] && cmp -s <(head -c 20000 "$WORK/win-udp.program") "$WORK/image.bin" && ok=0
check "update over UDP to $udp_peer: exit 0 and program memory exact" $ok \
    "$(tail -n 1 "$WORK/win/udp.out")"

# Chinese file and folder names, and a Chinese message on the console, unchanged.
mkdir -p "$WORK/win/数据"
cp "$WORK/image.bin" "$WORK/win/数据/程序.bin"
start_sim win-chinese
run_in "$WORK/win" "$WORK/win/chinese.out" "$WINE" "$EXE" update "数据/程序.bin" --port COM5 \
    --baud 115200 --trace "数据/调试.log"
stop_sim
ok=1
[ "$RC" -eq 0 ] && [ -s "$WORK/win/数据/调试.log" ] &&
    cmp -s <(head -c 20000 "$WORK/win-chinese.program") "$WORK/image.bin" && ok=0
check "Chinese image and trace names" $ok "$(tail -n 1 "$WORK/win/chinese.out")"
head -c 1000 "$WORK/image.bin" >"$WORK/win/短.bin"
run_in "$WORK/win" "$WORK/win/short.out" "$WINE" "$EXE" check "短.bin"
ok=1
[ "$RC" -eq 2 ] && grep -q "短.bin: 程序文件长度错误" "$WORK/win/short.out" && ok=0
check "Chinese message in UTF-8 on the console" $ok "exit $RC: $(tail -n 1 "$WORK/win/short.out")"

# The port list: the "COM" names of the registry's serial-port map, nothing else.
reg_key='HKLM\HARDWARE\DEVICEMAP\SERIALCOMM'
"$WINE" reg add "$reg_key" /v '\Device\QxTest0' /t REG_SZ /d COM17 /f >/dev/null 2>&1
"$WINE" reg add "$reg_key" /v '\Device\QxTest1' /t REG_SZ /d CNCA0 /f >/dev/null 2>&1
expected=$("$WINE" reg query "$reg_key" 2>/dev/null | tr -d '\r' |
    awk '$2 == "REG_SZ" && toupper(substr($3, 1, 3)) == "COM" { print $3 }' | sort)
run_in "$WORK/win" "$WORK/win/ports.out" "$WINE" "$EXE" ports
listed=$(tr -d '\r' <"$WORK/win/ports.out" | awk '{ print $1 }' | sort)
ok=1
[ "$RC" -eq 0 ] && [ "$listed" = "$expected" ] && grep -qx COM17 <<<"$listed" && ok=0
check "port list: the registry's COM names only" $ok \
    "listed [$(echo $listed)], expected [$(echo $expected)]"

# The station: a port added to the registry's map while it watches gets the job and a log
# line. (Wine cannot make a port appear by itself; the value added here is what a plug adds.)
start_sim station
rm -f "$WINEPREFIX/dosdevices/com5"
ln -sfn "$(readlink "$SIM_LINK")" "$WINEPREFIX/dosdevices/com8"
rm -f "$WORK/win/station.csv"
(cd "$WORK/win" && exec "$WINE" "$EXE" update image.bin --watch --max 1 --log station.csv \
    --json) >"$WORK/win/station.out" 2>&1 &
station_pid=$!
sleep 3
"$WINE" reg add "$reg_key" /v '\Device\QxStation' /t REG_SZ /d COM8 /f >/dev/null 2>&1
for _ in $(seq 60); do
    kill -0 "$station_pid" 2>/dev/null || break
    sleep 0.5
done
set +e
kill "$station_pid" 2>/dev/null
wait "$station_pid"
station_rc=$?
set -e
stop_sim
"$WINE" reg delete "$reg_key" /v '\Device\QxStation' /f >/dev/null 2>&1 || true
rm -f "$WINEPREFIX/dosdevices/com8"
ok=1
[ "$station_rc" -eq 0 ] && cmp -s <(head -c 20000 "$WORK/station.program") "$WORK/image.bin" &&
    grep -qF ',COM8,\Device\QxStation,32313338,update,image.bin,20000,' "$WORK/win/station.csv" &&
    grep -q ',ok,0,,20000,' "$WORK/win/station.csv" && ok=0
check "station: a port added to the registry while watching gets the job and its log line" $ok \
    "exit $station_rc: $(tail -n 2 "$WORK/win/station.out" | tr -d '\r' | tr '\n' ' ')"

# The line's database: a row arrives from the station under wine, and a row kept in the log
# while the database was away goes with the next start, once (the table's key).
start_pg
db_conn="Driver={PostgreSQL Unicode};Server=127.0.0.1;Port=$PG_PORT;Database=postgres;UID=qx715"
db_station() { # db_station NAME: a station of one job with --db, its device added as COM8
    start_sim "db-$1"
    rm -f "$WINEPREFIX/dosdevices/com5"
    ln -sfn "$(readlink "$SIM_LINK")" "$WINEPREFIX/dosdevices/com8"
    (cd "$WORK/win" && exec "$WINE" "$EXE" update image.bin --watch --max 1 --log db.csv \
        --station 线1 --db "$db_conn") >"$WORK/win/db-$1.out" 2>&1 &
    local pid=$!
    sleep 3
    "$WINE" reg add "$reg_key" /v '\Device\QxStation' /t REG_SZ /d COM8 /f >/dev/null 2>&1
    for _ in $(seq 60); do
        kill -0 "$pid" 2>/dev/null || break
        sleep 0.5
    done
    set +e
    kill "$pid" 2>/dev/null
    wait "$pid"
    DB_RC=$?
    set -e
    stop_sim
    "$WINE" reg delete "$reg_key" /v '\Device\QxStation' /f >/dev/null 2>&1 || true
    rm -f "$WINEPREFIX/dosdevices/com8"
}
rm -f "$WORK/win/db.csv" "$WORK/win/db.csv.sent"
db_station arrival
# Wine's own COM1 gets a row too (no answer); the instrument's is the one that matters.
rows=$(pg_query "SELECT station || '|' || port || '|' || result FROM qx715_record WHERE result = 'ok'")
ok=1
[ "$DB_RC" -eq 0 ] && [ "$rows" = "线1|COM8|ok" ] && ok=0
check "database: the station's row arrives through wine's ODBC, its Chinese name whole" $ok \
    "exit $DB_RC, rows [$rows]: $(tail -n 2 "$WORK/win/db-arrival.out" | tr -d '\r' | tr '\n' ' ')"
stop_pg
db_station away
away_rc=$DB_RC
start_pg
db_station drain
ids=$(pg_query "SELECT count(*) || ' ' || count(DISTINCT row_id) || ' ' || sum(CASE WHEN result = 'ok' THEN 1 ELSE 0 END) FROM qx715_record")
logged=$(($(wc -l <"$WORK/win/db.csv") - 1))
ok=1
[ "$away_rc" -eq 5 ] && [ "$DB_RC" -eq 0 ] && [ "$ids" = "$logged $logged 3" ] && ok=0
check "database: a row kept while it was away is sent at the next start, once (exit 5, then 0)" \
    $ok "exits $away_rc, $DB_RC; rows and ids [$ids], log rows $logged"
stop_pg

# --- the window -----------------------------------------------------------------------------
# Both programs: one file each that imports only DLLs every Windows has (none of MinGW's or
# Qt's), and stripped.
for exe in "$EXE" "$GUI_EXE" "$STATION_EXE"; do
    foreign=""
    for dll in $(x86_64-w64-mingw32-objdump -p "$exe" | sed -n 's/^\s*DLL Name: //p'); do
        # api-ms-win-*: the system loader's own API-set names.
        [[ "${dll,,}" == api-ms-win-* ]] || [ -f "$WINEPREFIX/drive_c/windows/system32/${dll,,}" ] ||
            foreign+=" $dll"
    done
    ok=1
    [ -z "$foreign" ] && ! x86_64-w64-mingw32-objdump -h "$exe" | grep -q '\.debug_' && ok=0
    check "$(basename "$exe") imports only system DLLs and is stripped" $ok "foreign:$foreign"
    # What Explorer shows of it.
    info=$("$WINE" "$WIN_BUILD/tests/windows/qx715-winprobe.exe" file "$(winepath -w "$exe" 2>/dev/null)" \
        2>/dev/null | tr -d '\r' || true)
    ok=1
    grep -qx 'ProductName=qx715 .*' <<<"$info" && grep -qxF "ProductVersion=$(head -1 "$WIN_BUILD/packaging/version.txt")" <<<"$info" &&
        grep -qx 'FileDescription=..*' <<<"$info" && grep -qx 'icons=[1-9][0-9]*' <<<"$info" &&
        grep -qx 'LegalCopyright=Copyright 2026 the qx715 developers. MIT License' <<<"$info" &&
        grep -qx 'activeCodePage=UTF-8' <<<"$info" && ok=0
    check "$(basename "$exe"): icon, version block with the licence, UTF-8 code page" $ok "$(echo $info)"
done

# The window tests, Qt Test on the offscreen platform. wine passes no QT_* variable from Linux,
# so the platform is an argument and the font folder a variable of the prefix.
"$WINE" reg add 'HKCU\Environment' /v QT_QPA_FONTDIR /t REG_SZ \
    /d 'Z:\usr\share\fonts\truetype\wqy' /f >/dev/null 2>&1
mkdir -p "$WORK/guitests"
for test in "$WIN_BUILD"/tests/gui/gui*Test.exe; do
    name=$(basename "$test" .exe)
    set +e
    (cd "$WORK/guitests" && timeout 300 "$WINE" "$test" -platform offscreen \
        -o "$name.txt,txt") >"$WORK/guitests/$name.out" 2>&1
    RC=$?
    set -e
    totals=$(tr -d '\r' <"$WORK/guitests/$name.txt" 2>/dev/null | sed -n 's/^Totals: //p')
    check "window tests $name under wine: ${totals:-no result}" $([ "$RC" -eq 0 ]; echo $?) \
        "$(tr -d '\r' <"$WORK/guitests/$name.txt" 2>/dev/null | grep -A 2 '^FAIL' | head -n 12)"
done

# --- the real window, with the Windows platform, under Xvfb ----------------------------------
# Driven with xdotool as an operator would (clicks at the Part's control positions, typing in
# the file dialog); read back through Win32 by qx715-winprobe.exe. The window runs in a Chinese
# UTF-8 locale, so that wine's own file dialog can render its Chinese texts.
if ! locale -a 2>/dev/null | grep -qi '^zh_CN\.utf-\?8$'; then
    sudo=""
    [ "$(id -u)" -eq 0 ] || sudo="sudo"
    $sudo sed -i -E 's/^# *(zh_CN\.UTF-8 UTF-8)/\1/' /etc/locale.gen
    grep -q '^zh_CN.UTF-8 UTF-8' /etc/locale.gen || echo 'zh_CN.UTF-8 UTF-8' | $sudo tee -a /etc/locale.gen >/dev/null
    $sudo locale-gen >/dev/null
fi
PROBE=$WIN_BUILD/tests/windows/qx715-winprobe.exe
exec 5>"$WORK/xvfb.display"
Xvfb -displayfd 5 -screen 0 1024x768x24 -nolisten tcp >"$WORK/xvfb.log" 2>&1 &
XVFB_PID=$!
exec 5>&-
for _ in $(seq 100); do [ -s "$WORK/xvfb.display" ] && break; sleep 0.05; done
export DISPLAY=:$(cat "$WORK/xvfb.display")
trap 'kill $XVFB_PID 2>/dev/null || true; cleanup' EXIT

# wait_window TITLE [SECONDS]: prints the X window of a visible window with that title.
wait_window() {
    for _ in $(seq $((${2:-15} * 10 + 1))); do
        local w
        w=$(xdotool search --onlyvisible --name "^$1\$" 2>/dev/null | head -n 1)
        [ -n "$w" ] && { echo "$w"; return 0; }
        sleep 0.1
    done
    return 1
}
# click WINDOW X Y: a click at client position (X, Y).
click() { xdotool mousemove --window "$1" "$2" "$3" click 1 2>/dev/null || true; }
# probe ARGS...: qx715-winprobe's lines; nothing when it finds no such window.
probe() { "$WINE" "$PROBE" "$@" 2>/dev/null | tr -d '\r' || true; }
shot() { import -window root "$WORK_LOGS/$1.png" 2>/dev/null || true; }

# The simulator's pseudo-terminal registered as COM5, so that the registry lists it.
start_sim window
"$WINE" reg add 'HKLM\Software\Wine\Ports' /v COM5 /t REG_SZ /d "$(readlink "$SIM_LINK")" /f \
    >/dev/null 2>&1
wineserver -k >/dev/null 2>&1 || true
wait "$WINESERVER_PID" 2>/dev/null || true
wineserver -f -p >>"$WORK/wineserver.log" 2>&1 &
WINESERVER_PID=$!
listed=$("$WINE" "$EXE" ports 2>/dev/null | tr -d '\r' | awk '{ print $1 }' || true)
check "the simulator's port is listed as COM5" $(grep -qx COM5 <<<"$listed"; echo $?) "[$(echo $listed)]"

APP=$WORK/window
mkdir -p "$APP"
cp "$GUI_EXE" "$WORK/image.bin" "$APP/"
printf '[COMMUNICATION]\nPORT=COM5\n' >"$APP/QX715.ini"
(cd "$APP" && LC_ALL=zh_CN.UTF-8 exec "$WINE" qx715-gui.exe) >"$WORK/window.out" 2>&1 &
GUI_PID=$!
main=$(wait_window 食品安全检测仪 30) || main=""
check "the window opens" $([ -n "$main" ]; echo $?)
if [ -n "$main" ]; then
    shot window-main
    # Not a check: what stands in for 宋体 where it is missing, as here.
    echo "   GDI's face for 宋体 here: $(probe font 宋体 | sed -n 's/^face=//p')"
    frame=$(probe frame 食品安全检测仪)
    ok=1
    grep -q 'caption=1 sysmenu=1 minimizebox=0 maximizebox=0 sizebox=0' <<<"$frame" &&
        grep -q 'client=334x180 ' <<<"$frame" && ok=0
    check "main window: close box only, fixed frame, client 334 x 180" $ok "$(echo $frame)"
    # Where the frame lands: y as asked; x as Qt lays out a frame without the window
    # manager's invisible borders, a few pixels left of 192 under wine.
    ok=1
    [[ "$frame" =~ frame=(-?[0-9]+),(-?[0-9]+) ]] && [ "${BASH_REMATCH[2]}" -eq 114 ] &&
        [ "${BASH_REMATCH[1]}" -ge 184 ] && [ "${BASH_REMATCH[1]}" -le 192 ] && ok=0
    check "main window at (192, 114): frame at ${BASH_REMATCH[1]:-?},${BASH_REMATCH[2]:-?}" $ok

    # The operator picks 115200 (second column, second row).
    click "$main" 119 105
    sleep 0.3
    shot window-115200

    # No lines.bin: the message box, captioned with the window title, owned by the window,
    # with the system's error icon (red) at its left.
    box=""
    for _ in 1 2 3; do
        click "$main" 261 52
        box=$(probe box 食品安全检测仪)
        [ -n "$box" ] && break
        sleep 0.5
    done
    shot window-message-box
    ok=1
    red=0
    if [[ "$box" =~ client_origin=(-?[0-9]+),(-?[0-9]+) ]]; then
        red=$(convert "$WORK_LOGS/window-message-box.png" \
            -crop "60x60+${BASH_REMATCH[1]}+${BASH_REMATCH[2]}" -fx 'r>0.7 && g<0.35 && b<0.35' \
            -format '%[fx:round(mean*w*h)]' info: 2>/dev/null || echo 0)
    fi
    grep -q 'owner=食品安全检测仪' <<<"$box" && grep -q 'minimizebox=0 maximizebox=0' <<<"$box" &&
        [ "$red" -gt 50 ] && ok=0
    check "message box: caption and owner the window's, error icon ($red red pixels)" $ok \
        "$(echo $box)"
    boxwin=$(xdotool search --onlyvisible --name '^食品安全检测仪$' 2>/dev/null | grep -vx "$main" |
        head -n 1 || true)
    [[ "$box" =~ client=([0-9]+)x([0-9]+) ]] && [ -n "$boxwin" ] &&
        click "$boxwin" $((BASH_REMATCH[1] - 49)) $((BASH_REMATCH[2] - 24))
    sleep 0.5

    # Then "更新程序".
    dialog=""
    for _ in 1 2 3; do
        click "$main" 261 20
        dialog=$(wait_window 选择要下载的程序 5) && break
    done
    texts=""
    if [ -n "$dialog" ]; then
        sleep 1
        shot window-file-dialog
        texts=$(probe texts 选择要下载的程序)
    fi
    check "file dialog: its filter reads 程序二进制文件(*.BIN)" \
        $(grep -qx 'item|程序二进制文件(\*\.BIN)' <<<"$texts"; echo $?) "$(grep '^item|' <<<"$texts")"
    # The file name typed into the dialog, and Enter; again should the dialog still be there.
    for _ in 1 2 3; do
        dialog=$(wait_window 选择要下载的程序 1) || break
        xdotool type --window "$dialog" image.bin 2>/dev/null || true
        xdotool key --window "$dialog" Return 2>/dev/null || true
        for _ in $(seq 30); do wait_window 选择要下载的程序 0 >/dev/null || break; sleep 0.1; done
    done
    # The job's end: the trace is saved beside the program, then the progress window shows
    # its outcome and "确定" closes it.
    for _ in $(seq 300); do [ -s "$APP/debug.log" ] && break; sleep 0.1; done
    sleep 0.5
    shot window-progress-done
    progress=$(wait_window 更新程序 2) && { xdotool key --window "$progress" Return 2>/dev/null || true; }
    sleep 0.5
    for _ in 1 2 3 4 5; do
        click "$main" 261 84
        for _ in $(seq 20); do kill -0 "$GUI_PID" 2>/dev/null || break 2; sleep 0.1; done
    done
fi
set +e
kill -0 "$GUI_PID" 2>/dev/null && { kill "$GUI_PID"; wineserver -k >/dev/null 2>&1; }
wait "$GUI_PID"
set -e
stop_sim
ok=1
cmp -s <(head -c 20000 "$WORK/window.program") "$WORK/image.bin" && ok=0
check "update through the window: the instrument holds exactly the image" $ok
first=$(head -n 1 "$APP/debug.log" 2>/dev/null | tr -d '\r' || true)
check "debug.log written beside qx715-gui.exe" $([[ "$first" == "OPEN COM5 "* ]]; echo $?) "$first"
ok=1
grep -q $'^BAUDRATE=115200\r$' "$APP/QX715.ini" && grep -q '^PORT=COM5' "$APP/QX715.ini" && ok=0
check "settings written back at the end, with Windows line ends" $ok "$(od -c "$APP/QX715.ini" | head -n 4)"

# 取消 pressed while a long job runs against a paced instrument: the window stays, showing the
# cancel, until 确定. The first job is cancelled from the keyboard, the picture of its text the
# one the clicked jobs' must match; then a single click and double clicks (the second press
# would land on 确定 once the job ends).
start_sim window-cancel --paced
"$WINE" reg add 'HKLM\Software\Wine\Ports' /v COM5 /t REG_SZ /d "$(readlink "$SIM_LINK")" /f \
    >/dev/null 2>&1
wineserver -k >/dev/null 2>&1 || true
wait "$WINESERVER_PID" 2>/dev/null || true
wineserver -f -p >>"$WORK/wineserver.log" 2>&1 &
WINESERVER_PID=$!
"$LINUX_CLI" sample-image "$APP/big.bin" --size 400000 >/dev/null
(cd "$APP" && LC_ALL=zh_CN.UTF-8 exec "$WINE" qx715-gui.exe) >"$WORK/window-cancel.out" 2>&1 &
GUI_PID=$!
main=$(wait_window 食品安全检测仪 30) || main=""
check "the window opens again, on the paced instrument" $([ -n "$main" ]; echo $?)
# label_crop SHOT ORIGIN: the progress window's text line, cut from the screenshot.
label_crop() {
    [[ "$2" =~ client_origin=(-?[0-9]+),(-?[0-9]+) ]] || return 0
    convert "$WORK_LOGS/$1.png" -crop "120x16+$((BASH_REMATCH[1] + 30))+$((BASH_REMATCH[2] + 14))" \
        +repage "$WORK_LOGS/$1-label.png" 2>/dev/null || true
}
# differing_pixels A B: how many pixels the two label pictures differ in (-1 without both).
differing_pixels() {
    [ -s "$WORK_LOGS/$1-label.png" ] && [ -s "$WORK_LOGS/$2-label.png" ] || { echo -1; return; }
    compare -metric AE "$WORK_LOGS/$1-label.png" "$WORK_LOGS/$2-label.png" null: 2>&1 |
        sed 's/ .*//' || true
}
# shown TITLE: whether Windows shows a top-level window of that title. Asked through Win32, not
# X: a window the program hides stays mapped in X for 2 s more while wine waits for a window
# manager to withdraw it, and this Xvfb has none.
shown() { "$WINE" "$PROBE" frame "$1" >/dev/null 2>&1; }
# cancel_text_shown NAME FRAME: waits (up to 10 s) until the progress window's text line is the one
# of the keyboard cancel's end, so its 确定 is up; 0 when it came.
cancel_text_shown() {
    for _ in $(seq 40); do
        shot "cancel-$1-ready"
        label_crop "cancel-$1-ready" "$2"
        [ "$(differing_pixels cancel-key-ended "cancel-$1-ready")" = 0 ] && return 0
        sleep 0.25
    done
    return 1
}
# cancel_job NAME HOW: an update of big.bin through the window, 取消 pressed by HOW (key,
# click, doubleMS: two clicks MS apart, twiceMS: a click, then another once 确定 shows and at
# least MS ms after the first) once it runs; sets HELD (1: the window was still shown after the
# job's end), CLOSED (1: 确定 then closed it), APART (ms between twice's two clicks).
cancel_job() {
    local name=$1 how=$2 dialog="" progress="" frame="" first=0 left=0
    HELD=0 CLOSED=0 APART=0
    rm -f "$APP/debug.log"
    for _ in 1 2 3; do
        click "$main" 261 20
        dialog=$(wait_window 选择要下载的程序 5) && break
    done
    sleep 1
    for _ in 1 2 3; do
        dialog=$(wait_window 选择要下载的程序 1) || break
        xdotool type --window "$dialog" big.bin 2>/dev/null || true
        xdotool key --window "$dialog" Return 2>/dev/null || true
        for _ in $(seq 30); do wait_window 选择要下载的程序 0 >/dev/null || break; sleep 0.1; done
    done
    progress=$(wait_window 更新程序 10) || return 0
    sleep 2
    frame=$(probe frame 更新程序)
    shot "cancel-$name-running"
    label_crop "cancel-$name-running" "$frame"
    date -u +%T.%N >"$WORK_LOGS/cancel-$name.pressed"
    case $how in
    key) xdotool key --window "$progress" space 2>/dev/null || true ;;
    click) click "$progress" 141 100 ;;
    double*) xdotool mousemove --window "$progress" 141 100 click --repeat 2 \
        --delay "${how#double}" 1 2>/dev/null || true ;;
    twice*)
        click "$progress" 141 100
        first=$(date +%s%3N)
        cancel_text_shown "$name" "$frame" || true
        left=$((${how#twice} - ($(date +%s%3N) - first)))
        [ "$left" -le 0 ] || sleep "$(printf '%d.%03d' $((left / 1000)) $((left % 1000)))"
        APART=$(($(date +%s%3N) - first))
        click "$progress" 141 100
        ;;
    esac
    # The job's end: its trace saved; then time for a second click to be taken.
    for _ in $(seq 100); do [ -s "$APP/debug.log" ] && break; sleep 0.1; done
    sleep 1.5
    cp "$APP/debug.log" "$WORK_LOGS/cancel-$name.log" 2>/dev/null || true
    shot "cancel-$name-ended"
    label_crop "cancel-$name-ended" "$frame"
    shown 更新程序 && HELD=1
    if [ "$HELD" -eq 1 ]; then
        xdotool key --window "$progress" Return 2>/dev/null || true
        for _ in $(seq 30); do shown 更新程序 || { CLOSED=1; break; }; sleep 0.1; done
    fi
    # Until wine has unmapped it, the window would take the next job's clicks on the main window.
    for _ in $(seq 50); do wait_window 更新程序 0 >/dev/null || break; sleep 0.1; done
}
if [ -n "$main" ]; then
    cancel_job key key
    ok=1
    running_vs_ended=$(differing_pixels cancel-key-running cancel-key-ended)
    [ "$HELD" -eq 1 ] && [ "$CLOSED" -eq 1 ] && [ "$running_vs_ended" -gt 20 ] && ok=0
    check "取消 by the keyboard: the window stays with its new text until 确定" $ok \
        "held $HELD, closed by 确定 $CLOSED, text changed in $running_vs_ended pixels"
    # Presses 120 ms apart, and 300 ms apart (still within wine's 500 ms double-click time), by
    # when the cancelled job has ended and its 确定 is under the pointer.
    for how in click double120 double300; do
        cancel_job "$how" "$how"
        differ=$(differing_pixels cancel-key-ended "cancel-$how-ended")
        ok=1
        [ "$HELD" -eq 1 ] && [ "$CLOSED" -eq 1 ] && [ "$differ" -eq 0 ] && ok=0
        what="a single click"
        [ "$how" = click ] || what="a double click, ${how#double} ms apart"
        check "取消 by $what: the window stays showing the cancel until 确定" $ok \
            "held $HELD, closed by 确定 $CLOSED, text differs from the keyboard cancel's in $differ pixels"
    done
    # The look-alike: a second click past the double-click time is the operator's own 确定.
    cancel_job twice700 twice700
    check "取消, then 确定 clicked once shown, 0.7 s or more later: the window closes" \
        $([ "$HELD" -eq 0 ]; echo $?) "held $HELD, clicks $APART ms apart"
    for _ in 1 2 3 4 5; do
        click "$main" 261 84
        for _ in $(seq 20); do kill -0 "$GUI_PID" 2>/dev/null || break 2; sleep 0.1; done
    done
fi
set +e
kill -0 "$GUI_PID" 2>/dev/null && { kill "$GUI_PID"; wineserver -k >/dev/null 2>&1; }
wait "$GUI_PID"
set -e
stop_sim
ok=1
[ -f "$WORK/window-cancel.program" ] &&
    ! cmp -s <(head -c 400000 "$WORK/window-cancel.program") "$APP/big.bin" && ok=0
check "cancelled updates: the instrument does not hold the whole image" $ok

# --- the station window, with two registered ports ------------------------------------------
# Two simulated instruments registered as COM6 and COM7 (the window's COM5 goes): the station
# started from a shortcut's options flashes both and writes the command line's log rows.
"$WINE" reg delete 'HKLM\Software\Wine\Ports' /v COM5 /f >/dev/null 2>&1 || true
station_sims=()
for n in 6 7; do
    "$SIM_EXE" --paced --link "$WORK/station$n.tty" --program-out "$WORK/station$n.program" \
        >"$WORK/station$n.sim" 2>&1 &
    station_sims+=($!)
    for _ in $(seq 100); do [ -e "$WORK/station$n.tty" ] && break; sleep 0.05; done
    "$WINE" reg add 'HKLM\Software\Wine\Ports' /v COM$n /t REG_SZ \
        /d "$(readlink "$WORK/station$n.tty")" /f >/dev/null 2>&1
done
wineserver -k >/dev/null 2>&1 || true
wait "$WINESERVER_PID" 2>/dev/null || true
wineserver -f -p >>"$WORK/wineserver.log" 2>&1 &
WINESERVER_PID=$!
listed=$("$WINE" "$EXE" ports 2>/dev/null | tr -d '\r' | awk '{ print $1 }' || true)
check "the station's ports are listed as COM6 and COM7" \
    $(grep -qx COM6 <<<"$listed" && grep -qx COM7 <<<"$listed"; echo $?) "[$(echo $listed)]"
STATION_APP=$WORK/station-window
mkdir -p "$STATION_APP"
cp "$STATION_EXE" "$WORK/image.bin" "$STATION_APP/"
# A folder left in the settings from another system: the window watches the registry here and
# shows no folder, so a relative one must not stop the start.
printf '[STATION]\r\nWATCH=ports\\by-id\r\n' >"$STATION_APP/QX715-station.ini"
(cd "$STATION_APP" && LC_ALL=zh_CN.UTF-8 exec "$WINE" qx715-station.exe --update image.bin \
    --baud 115200 --station 线1 --log station.csv --trace traces --start) \
    >"$WORK/station-window.out" 2>&1 &
STATION_PID=$!
station_win=$(wait_window '食品安全检测仪 - 生产' 30) || station_win=""
check "the station window opens, titled 食品安全检测仪 - 生产" $([ -n "$station_win" ]; echo $?)
for _ in $(seq 300); do
    [ "$(grep -c ',ok,0,,20000,' "$STATION_APP/station.csv" 2>/dev/null)" -ge 2 ] && break
    sleep 0.1
done
sleep 1
shot station-window
cp "$WORK_LOGS/station-window.png" "$ROOT/build-win/station-window-wine.png" 2>/dev/null || true
set +e
kill -0 "$STATION_PID" 2>/dev/null && { kill "$STATION_PID"; wineserver -k >/dev/null 2>&1; }
wait "$STATION_PID"
set -e
for pid in "${station_sims[@]}"; do kill -INT "$pid" 2>/dev/null || true; wait "$pid" 2>/dev/null || true; done
"$WINE" reg delete 'HKLM\Software\Wine\Ports' /v COM6 /f >/dev/null 2>&1 || true
"$WINE" reg delete 'HKLM\Software\Wine\Ports' /v COM7 /f >/dev/null 2>&1 || true
ok=1
cmp -s <(head -c 20000 "$WORK/station6.program") "$WORK/image.bin" &&
    cmp -s <(head -c 20000 "$WORK/station7.program") "$WORK/image.bin" && ok=0
check "station window: both instruments hold exactly the image" $ok
sha=$(sha256sum <"$WORK/image.bin" | cut -c1-64)
# The window logs its paths absolute, as Windows writes them: the folder it started in is
# Z:\tmp\... under wine.
app_re=$(sed 's/[][\\.^$*+?(){}|]/\\&/g' <<<"Z:${STATION_APP//\//\\}")
ok=1
for n in 6 7; do
    grep -qE "^[^,]*,[^,]*,线1,COM$n,[^,]*,32313338,update,$app_re\\\\image\.bin,20000,$sha,ok,0,,20000,[0-9.]+,0,$app_re\\\\traces\\\\debug-COM$n-[0-9-]+\.log,,0,线1/[0-9]{8}T[0-9]{6}Z-[0-9a-f]{8}/[0-9]+$" \
        <(tr -d '\r' <"$STATION_APP/station.csv" 2>/dev/null) || ok=2
done
[ "$ok" -eq 1 ] && ok=0
check "station window: the command line's log rows, one per instrument" $ok \
    "$(tr -d '\r' <"$STATION_APP/station.csv" 2>/dev/null | tail -n 2 | tr '\n' ' ')"
ok=1
grep -q '^\[STATION\]' "$STATION_APP/QX715-station.ini" 2>/dev/null &&
    grep -q '^BAUDRATE=115200' "$STATION_APP/QX715-station.ini" && ok=0
check "station window: its settings kept in QX715-station.ini beside it" $ok

echo "$PASSED passed, $FAILED failed"
[ "$FAILED" -eq 0 ]
