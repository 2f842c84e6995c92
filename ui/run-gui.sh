#!/usr/bin/env bash
# Starts the windows against a simulated instrument on a pseudo-terminal, already named in
# build/QX715.ini, with a sample lines.bin and a sample program image ready; called by
# ./run.sh gui after the build (ui/run-gui.sh [BUILD-DIR], default build). The simulator
# stops when the window closes.
set -euo pipefail
cd "$(dirname "$0")/.."
ROOT=$PWD
BUILD=$(cd "${1:-build}" && pwd)
DEMO=$BUILD/gui-demo
INI=$BUILD/QX715.ini

if [ -z "${DISPLAY:-}" ] && [ -z "${WAYLAND_DISPLAY:-}" ]; then
    echo "No display: run this in a desktop session (or set DISPLAY)." >&2
    exit 1
fi

rm -rf "$DEMO"
mkdir -p "$DEMO"

# Paced, so that the progress window moves at the speed of a real serial line.
"$BUILD/qx715-sim" --link "$DEMO/tty" --paced --program-out "$DEMO/program.bin" \
    --data-out "$DEMO/data.bin" >"$DEMO/sim.out" 2>&1 &
SIM=$!
trap 'kill -TERM $SIM 2>/dev/null || true; wait $SIM 2>/dev/null || true' EXIT
for _ in $(seq 50); do [ -e "$DEMO/tty" ] && break; sleep 0.1; done
[ -e "$DEMO/tty" ] || { echo "The simulator did not start:" >&2; cat "$DEMO/sim.out" >&2; exit 1; }

# The port goes into the settings; everything else already there stays as it is.
if [ ! -f "$INI" ]; then
    printf '[COMMUNICATION]\nPORT=%s\nBAUDRATE=115200\n' "$DEMO/tty" >"$INI"
else
    awk -v port="$DEMO/tty" '
        /^[ \t]*\[/ { if (inside && !done) { print "PORT=" port; done = 1 }
                      inside = (toupper($0) ~ /^[ \t]*\[COMMUNICATION\]/) }
        inside && toupper($0) ~ /^[ \t]*PORT[ \t]*=/ { if (!done) print "PORT=" port; done = 1; next }
        { print }
        END { if (!done) { if (!inside) print "[COMMUNICATION]"; print "PORT=" port } }
    ' "$INI" >"$INI.new"
    mv "$INI.new" "$INI"
fi

# A sample image to pick in "更新程序", and the project data "项目下载" sends (and deletes).
if [ -x "$BUILD/qx715" ]; then
    "$BUILD/qx715" sample-image "$DEMO/sample.bin" --size 65536 >/dev/null
else
    python3 - "$DEMO/sample.bin" 65536 <<'PY'
import random, struct, sys
path, size = sys.argv[1], int(sys.argv[2])
data = bytearray(random.Random(7).randbytes(size))
struct.pack_into("<II", data, 4, size, 0)
total = sum(struct.unpack_from("<I", data, i)[0] for i in range(0, size - size % 4, 4))
struct.pack_into("<I", data, 8, (-total) & 0xFFFFFFFF)
open(path, "wb").write(data)
PY
fi
head -c 20000 /dev/urandom >"$BUILD/lines.bin"

echo "== Simulated instrument on $DEMO/tty ($(grep -o 'PTY .*' "$DEMO/sim.out" || true))"
echo "== Sample program image: $DEMO/sample.bin; project data: $BUILD/lines.bin"
# From the demo folder, so that the file dialog opens where the sample image is.
(cd "$DEMO" && "$BUILD/qx715-gui")
