#!/usr/bin/env bash
# The Windows installer tried under wine, in a new wine prefix: silent install, the installed
# programs run from their folder (the window under Xvfb writes its settings there), an install
# over it that keeps QX715.ini, the trace and lines.bin, silent uninstall that keeps them too,
# and one asked to purge them.
# Usage: packaging/test-installer-wine.sh SETUP.EXE VERSION
set -euo pipefail
SETUP=$(realpath "$1")
VERSION=$2
WORK=$(mktemp -d "${TMPDIR:-/tmp}/qx715-installer.XXXXXX")
export WINEPREFIX=$WORK/prefix WINEDEBUG=-all WINEARCH=win64 WINEDLLOVERRIDES="mscoree,mshtml="
WINE=$(command -v wine || command -v wine64)
XVFB_PID=""
cleanup() {
    wineserver -k >/dev/null 2>&1 || true
    [ -z "$XVFB_PID" ] || kill "$XVFB_PID" 2>/dev/null || true
    rm -rf "$WORK"
}
trap cleanup EXIT
fail() { echo "FAIL: $1" >&2; exit 1; }
PASSED=0
pass() { echo "PASS: $1"; PASSED=$((PASSED + 1)); }

exec 5>"$WORK/xvfb.display"
Xvfb -displayfd 5 -screen 0 1024x768x24 -nolisten tcp >"$WORK/xvfb.log" 2>&1 &
XVFB_PID=$!
for _ in $(seq 100); do [ -s "$WORK/xvfb.display" ] && break; sleep 0.05; done
export DISPLAY=:$(cat "$WORK/xvfb.display")
"$WINE" wineboot -i >"$WORK/wineboot.log" 2>&1 || { cat "$WORK/wineboot.log" >&2; fail "wineboot"; }

LOCAL=$("$WINE" cmd /c echo %LOCALAPPDATA% 2>/dev/null | tr -d '\r')
INSTDIR=$(winepath -u "$LOCAL\\Programs\\qx715" 2>/dev/null)
PROGRAMS=$(winepath -u "$("$WINE" cmd /c echo %APPDATA% | tr -d '\r')\\Microsoft\\Windows\\Start Menu\\Programs" 2>/dev/null)
KEY='HKCU\Software\Microsoft\Windows\CurrentVersion\Uninstall\qx715'

"$WINE" "$SETUP" /S
for f in qx715.exe qx715-gui.exe qx715-station.exe README.txt LICENSE.txt THIRD-PARTY-NOTICES.txt 使用说明.txt uninstall.exe; do
    [ -f "$INSTDIR/$f" ] || fail "$f not installed in $INSTDIR"
done
for link in 食品安全检测仪.lnk "食品安全检测仪 - 生产.lnk" "食品安全检测仪 使用说明.lnk"; do
    [ -f "$PROGRAMS/$link" ] || fail "no Start-menu shortcut $link in $PROGRAMS"
done
"$WINE" reg query "$KEY" /v DisplayVersion 2>/dev/null | grep -q "$VERSION" || fail "uninstall entry"
pass "silent per-user install into $LOCAL\\Programs\\qx715 with the licence, notices and guide; Start-menu shortcuts; uninstall entry"

shown=$("$WINE" "$INSTDIR/qx715.exe" --version | tr -d '\r')
[ "$shown" = "qx715 $VERSION" ] || fail "qx715.exe --version says '$shown'"
pass "installed qx715.exe --version: $shown"

# The window with the Windows platform under Xvfb; QX715_STARTUP_PROBE ends it once shown, as
# a close would, so it writes its settings.
(cd "$INSTDIR" && QX715_STARTUP_PROBE=1 timeout 60 "$WINE" "$INSTDIR/qx715-gui.exe" >/dev/null 2>&1) ||
    fail "qx715-gui.exe did not start and end"
grep -q $'^BAUDRATE=57600\r$' "$INSTDIR/QX715.ini" || fail "the window wrote no QX715.ini in $INSTDIR"
pass "installed qx715-gui.exe ran and wrote QX715.ini in its program folder"

sed -i 's/^BAUDRATE=.*/BAUDRATE=115200\r/' "$INSTDIR/QX715.ini"
echo "trace" >"$INSTDIR/debug.log"
head -c 3000 /dev/urandom >"$INSTDIR/lines.bin"
mkdir -p "$WORK/kept"
cp "$INSTDIR/QX715.ini" "$INSTDIR/debug.log" "$INSTDIR/lines.bin" "$WORK/kept/"
"$WINE" "$SETUP" /S
for f in QX715.ini debug.log lines.bin; do
    cmp -s "$INSTDIR/$f" "$WORK/kept/$f" || fail "the install over it changed $f"
done
(cd "$INSTDIR" && QX715_STARTUP_PROBE=1 timeout 60 "$WINE" "$INSTDIR/qx715-gui.exe" >/dev/null 2>&1) ||
    fail "qx715-gui.exe did not start after the install over it"
grep -q $'^BAUDRATE=115200\r$' "$INSTDIR/QX715.ini" || fail "the window lost its settings"
pass "install over it kept QX715.ini, debug.log and lines.bin; the window kept its settings"

# _?= runs the uninstaller in place, so that wine waits for it.
"$WINE" "$INSTDIR/uninstall.exe" /S "_?=$(winepath -w "$INSTDIR")"
rm -f "$INSTDIR/uninstall.exe" # left by _?=, as NSIS does
for f in qx715.exe qx715-gui.exe qx715-station.exe README.txt LICENSE.txt THIRD-PARTY-NOTICES.txt 使用说明.txt; do
    [ ! -e "$INSTDIR/$f" ] || fail "$f left after uninstall"
done
for link in 食品安全检测仪.lnk "食品安全检测仪 - 生产.lnk" "食品安全检测仪 使用说明.lnk"; do
    [ ! -e "$PROGRAMS/$link" ] || fail "shortcut $link left after uninstall"
done
! "$WINE" reg query "$KEY" >/dev/null 2>&1 || fail "uninstall entry left"
for f in QX715.ini debug.log lines.bin; do
    [ -f "$INSTDIR/$f" ] || fail "the uninstaller removed the user's $f"
done
pass "silent uninstall removed the programs, shortcut and entry, kept the settings and traces"

"$WINE" "$SETUP" /S
"$WINE" "$INSTDIR/uninstall.exe" /S /PURGE "_?=$(winepath -w "$INSTDIR")"
rm -f "$INSTDIR/uninstall.exe"
rmdir "$INSTDIR" 2>/dev/null || true
[ ! -e "$INSTDIR" ] || fail "uninstall /PURGE left $(ls -A "$INSTDIR")"
pass "uninstall /PURGE removed the settings and traces too"
echo "== installer under wine: $PASSED passed"
