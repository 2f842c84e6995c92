#!/usr/bin/env bash
# The Debian package tried on a clean Debian 12: installed into a fresh minbase chroot with
# apt (so that its Depends resolve), a program update against qx715-sim over a
# pseudo-terminal, the window started offscreen twice (its settings kept between the runs),
# an upgrade from the previous package when one is given, then removed with nothing left but
# the user's data folder. Run as root.
# Usage: packaging/test-deb-chroot.sh QX715_DEB [PREVIOUS_DEB]
set -euo pipefail
DEB=$(realpath "$1")
PREVIOUS=${2:+$(realpath "$2")}
CACHE_DIR=${QX715_CHROOT_CACHE:-/var/cache/qx715}
FRESH=$CACHE_DIR/bookworm-minbase.tar.gz
MIRROR=${QX715_DEBIAN_MIRROR:-http://deb.debian.org/debian}

[ "$(id -u)" -eq 0 ] || { echo "the chroot test needs root" >&2; exit 1; }

# The fresh system, made once and kept as a tarball; every run starts from a new copy of it.
if [ ! -f "$FRESH" ]; then
    echo "== Making a fresh minbase bookworm (once; kept in $FRESH)"
    mkdir -p "$CACHE_DIR"
    made=$(mktemp -d /var/tmp/qx715-debootstrap.XXXXXX)
    if ! debootstrap --variant=minbase bookworm "$made" "$MIRROR" >"$made.log" 2>&1; then
        tail -20 "$made.log" >&2
        rm -rf "$made" "$made.log"
        exit 1
    fi
    tar -C "$made" -czf "$FRESH.part" . && mv "$FRESH.part" "$FRESH"
    rm -rf "$made" "$made.log"
fi

ROOTFS=$(mktemp -d /var/tmp/qx715-chroot.XXXXXX)
MOUNTS=()
cleanup() {
    local i
    for ((i = ${#MOUNTS[@]} - 1; i >= 0; i--)); do
        umount "${MOUNTS[i]}" 2>/dev/null || umount -l "${MOUNTS[i]}" || true
    done
    # Only once nothing is mounted below it any more: a bound /dev must never be emptied.
    if ! grep -q " $ROOTFS/" /proc/mounts; then
        rm -rf "$ROOTFS"
    else
        echo "left $ROOTFS: still mounted below it" >&2
    fi
}
trap cleanup EXIT
tar -C "$ROOTFS" -xzf "$FRESH"
chmod 755 "$ROOTFS" # apt downloads as _apt, who must reach its folders
mount_in() { # mount_in TARGET MOUNT-ARGS...
    local target=$ROOTFS$1
    shift
    mount "$@" "$target"
    MOUNTS+=("$target")
}
mount_in /proc -t proc proc
mount_in /sys -t sysfs sysfs
mount_in /dev --bind /dev
mount_in /dev/pts --bind /dev/pts
cp /etc/resolv.conf "$ROOTFS/etc/resolv.conf"

in_chroot() {
    chroot "$ROOTFS" /usr/bin/env -i PATH=/usr/sbin:/usr/bin:/sbin:/bin HOME=/root LANG=C.UTF-8 \
        DEBIAN_FRONTEND=noninteractive bash -euo pipefail -c "$1"
}
# What the system holds, without what changes by itself (apt's and dpkg's own records, caches,
# logs, the temporary folder, the kernel's file systems).
system_files() {
    (cd "$ROOTFS" && find . -xdev \( -path ./proc -o -path ./sys -o -path ./dev -o -path ./tmp \
        -o -path ./var/cache -o -path ./var/lib/apt -o -path ./var/lib/dpkg -o -path ./var/log \
        -o -path ./root \) -prune -o -print | sort)
}
PASSED=0
pass() { echo "PASS: $1"; PASSED=$((PASSED + 1)); }

system_files >"$ROOTFS.before"
trap 'rm -f "$ROOTFS.before" "$ROOTFS.after"; cleanup' EXIT
in_chroot "apt-get update -qq"

# The window started offscreen; it ends itself once shown, so it writes its settings as on a
# close. Its folder as root: /root/.local/share/qx715.
WINDOW_RUN='QT_QPA_PLATFORM=offscreen QX715_STARTUP_PROBE=1 timeout 30 qx715-gui 2>/tmp/gui.err | grep -q "QX715 WINDOW SHOWN" || { cat /tmp/gui.err; exit 1; }'
DATA=/root/.local/share/qx715

if [ -n "$PREVIOUS" ]; then
    cp "$PREVIOUS" "$ROOTFS/tmp/"
    in_chroot "apt-get install -y -qq /tmp/$(basename "$PREVIOUS") >/dev/null"
    in_chroot "$WINDOW_RUN; sed -i 's/^BAUDRATE=.*/BAUDRATE=19200/' $DATA/QX715.ini"
    pass "previous package $(basename "$PREVIOUS") installed, its window wrote its settings"
fi

cp "$DEB" "$ROOTFS/tmp/"
in_chroot "apt-get install -y -qq /tmp/$(basename "$DEB") >/dev/null"
pass "apt-get install ./$(basename "$DEB") (Depends resolved from bookworm)"
if [ -n "$PREVIOUS" ]; then
    in_chroot "grep -qx 'BAUDRATE=19200' $DATA/QX715.ini"
    pass "upgraded over the previous package, settings kept"
fi

version=$(dpkg-deb -f "$DEB" Version)
shown=$(in_chroot "qx715 --version")
[ "$shown" = "qx715 $version" ] || { echo "FAIL: qx715 --version says '$shown', not 'qx715 $version'" >&2; exit 1; }
pass "qx715 --version: $shown"

in_chroot '
cd /tmp
qx715-sim --link /tmp/tty --program-out /tmp/program.bin >/tmp/sim.out 2>&1 &
sim=$!
for _ in $(seq 50); do [ -e /tmp/tty ] && break; sleep 0.1; done
qx715 sample-image image.bin --size 20000
qx715 update image.bin --port /tmp/tty --baud 115200
kill -INT $sim
wait $sim || true
cmp <(head -c 20000 program.bin) image.bin
test -s debug.log'
pass "qx715 update against qx715-sim over a pseudo-terminal: the instrument holds the image"

in_chroot "$WINDOW_RUN
grep -q '^PORT=' $DATA/QX715.ini
sed -i 's/^BAUDRATE=.*/BAUDRATE=115200/' $DATA/QX715.ini
$WINDOW_RUN
grep -qx 'BAUDRATE=115200' $DATA/QX715.ini
! ls /usr/bin/QX715.ini /usr/bin/debug.log 2>/dev/null"
pass "qx715-gui offscreen: settings in $DATA, kept between runs, nothing in /usr/bin"

in_chroot "man -w qx715 >/dev/null 2>&1 || test -f /usr/share/man/man1/qx715.1.gz"
in_chroot "grep -q '^License: Expat' /usr/share/doc/qx715/copyright &&
    grep -q '^Qt 6 (qtbase)' /usr/share/doc/qx715/THIRD-PARTY-NOTICES.txt"
pass "the licence (MIT) and the third-party notices in /usr/share/doc/qx715"
in_chroot "apt-get purge -y -qq qx715 >/dev/null && apt-get autoremove --purge -y -qq >/dev/null"
left=$(dpkg-deb -c "$DEB" | awk '{print $NF}' | grep -v '/$' | while read -r f; do
    [ -e "$ROOTFS/${f#./}" ] && echo "$f"; done || true)
[ -z "$left" ] || { echo "FAIL: left after purge: $left" >&2; exit 1; }
system_files >"$ROOTFS.after"
# What the dependencies' own maintainer scripts leave (dbus and systemd, pulled in through Qt):
# runtime folders (/run is a tmpfs on a booted system), the machine id, the backups of the
# user tables they added their system users to. Anything else left or gone fails.
DEPENDENCY_LEFTOVERS='^> \./(run/.*|run|etc/machine-id|etc/mtab|etc/g?shadow-|var/lib/private|var/lib/systemd/.*)$'
changes=$(diff "$ROOTFS.before" "$ROOTFS.after" | grep -E '^[<>]' || true)
unexpected=$(grep -vE "$DEPENDENCY_LEFTOVERS" <<<"$changes" || true)
if [ -n "$unexpected" ]; then
    echo "FAIL: the system differs after purge:" >&2
    echo "$unexpected" >&2
    exit 1
fi
if [ -n "$changes" ]; then
    echo "   left by the dependencies' own scripts, not by qx715: $(sed 's/^> \.//' <<<"$changes" |
        grep -v '^/run/' | tr '\n' ' ')and /run"
fi
in_chroot "test -f $DATA/QX715.ini"
pass "purged with its dependencies: nothing left but the user's $DATA"
echo "== chroot test: $PASSED passed"
