#!/usr/bin/env bash
# Releases: the Debian package (checked with lintian and tried in a fresh bookworm chroot), and
# for Windows the zip and the NSIS installer (tried under wine). Everything lands in
# build-pkg/release/. Usage: packaging/package.sh   (./run.sh package installs what it needs)
set -euo pipefail
ROOT=$(cd "$(dirname "$0")/.." && pwd)
JOBS=${JOBS:-$(nproc 2>/dev/null || echo 2)}
PKG_BUILD=$ROOT/build-pkg
RELEASE=$PKG_BUILD/release
PREVIOUS_DIR=$PKG_BUILD/previous
mkdir -p "$RELEASE" "$PREVIOUS_DIR"
started_all=$(date +%s)
took() { echo "   ($(($(date +%s) - $1)) s)"; }

# --- Debian package ---------------------------------------------------------------------------
echo "== Building the Debian package"
started=$(date +%s)
(cd "$ROOT" && cmake --preset package >"$PKG_BUILD.configure.log" 2>&1) ||
    { cat "$PKG_BUILD.configure.log" >&2; exit 1; }
cmake --build "$PKG_BUILD" -j"$JOBS" >"$PKG_BUILD.build.log" 2>&1 ||
    { tail -40 "$PKG_BUILD.build.log" >&2; exit 1; }
VERSION=$(sed -n 1p "$PKG_BUILD/packaging/version.txt")
DEB=$RELEASE/qx715_${VERSION}_amd64.deb
# The last release built here, of another version, is the one to upgrade from.
for old in "$RELEASE"/qx715_*_amd64.deb; do
    [ -e "$old" ] && [ "$old" != "$DEB" ] && { rm -f "$PREVIOUS_DIR"/*.deb; mv "$old" "$PREVIOUS_DIR/"; }
done
rm -rf "$PKG_BUILD/packages"
(cd "$PKG_BUILD" && cpack >"$PKG_BUILD.cpack.log" 2>&1) || { cat "$PKG_BUILD.cpack.log" >&2; exit 1; }
mv "$PKG_BUILD"/packages/qx715_*_amd64.deb "$DEB"
took "$started"
dpkg-deb -f "$DEB" Package Version Depends | sed 's/^/   /'

echo "== lintian"
lintian --display-info --pedantic "$DEB" 2>&1 | grep -v 'running with root privileges' |
    grep -E '^[EWIPX]:' | sed 's/^/   /' || true
lintian --fail-on error "$DEB" >/dev/null 2>&1 || { echo "lintian found errors" >&2; exit 1; }
desktop-file-validate "$ROOT/packaging/linux/qx715.desktop"

if [ "$(id -u)" -eq 0 ]; then
    echo "== The package in a fresh minbase bookworm chroot"
    started=$(date +%s)
    previous=$(ls "$PREVIOUS_DIR"/qx715_*_amd64.deb 2>/dev/null | head -1 || true)
    [ -n "$previous" ] || echo "   (no previous package built here: the upgrade is not tried)"
    "$ROOT/packaging/test-deb-chroot.sh" "$DEB" ${previous:+"$previous"} 2>&1 |
        grep -vE '^(debconf:|W: Download is performed unsandboxed)' | sed 's/^/   /'
    took "$started"
else
    echo "== Not root: the chroot test is left out (CI runs as root)"
fi

# --- Windows zip and installer ----------------------------------------------------------------
echo "== Windows: qx715.exe and qx715-gui.exe (cross build, cached static Qt)"
started=$(date +%s)
eval "$("$ROOT/cmake/windows/static-qt.sh")"
WIN_BUILD=$ROOT/build-win
if [ -f "$WIN_BUILD/CMakeCache.txt" ] &&
    ! grep -qxF "Qt6_DIR:PATH=$QT_PREFIX/lib/cmake/Qt6" "$WIN_BUILD/CMakeCache.txt"; then
    rm -rf "$WIN_BUILD"
fi
(cd "$ROOT" && QT_PREFIX=$QT_PREFIX MININI_PREFIX=$MININI_PREFIX cmake --no-warn-unused-cli --preset windows) \
    >"$PKG_BUILD.win-configure.log" 2>&1 || { cat "$PKG_BUILD.win-configure.log" >&2; exit 1; }
cmake --build "$WIN_BUILD" -j"$JOBS" --target qx715 qx715-gui >"$PKG_BUILD.win-build.log" 2>&1 ||
    { tail -40 "$PKG_BUILD.win-build.log" >&2; exit 1; }
[ "$(sed -n 1p "$WIN_BUILD/packaging/version.txt")" = "$VERSION" ] ||
    { echo "the Windows build's version differs from $VERSION" >&2; exit 1; }
took "$started"

STAGE=$PKG_BUILD/windows/qx715-$VERSION
rm -rf "$PKG_BUILD/windows"
mkdir -p "$STAGE"
for exe in qx715 qx715-gui; do
    x86_64-w64-mingw32-strip -o "$STAGE/$exe.exe" "$WIN_BUILD/$exe.exe"
done
sed 's/$/\r/' "$ROOT/README.md" >"$STAGE/README.txt"
sed 's/$/\r/' "$ROOT/LICENSE" >"$STAGE/LICENSE.txt"
ZIP=$RELEASE/qx715-$VERSION-windows-x64.zip
SETUP=$RELEASE/qx715-$VERSION-setup.exe
rm -f "$RELEASE"/qx715-*-windows-x64.zip "$RELEASE"/qx715-*-setup.exe
(cd "$PKG_BUILD/windows" && zip -qr9 "$ZIP" "qx715-$VERSION")
echo "== NSIS installer"
makensis -V2 -DVERSION="$VERSION" -DVERSION_NUMBERS="$(sed -n 2p "$WIN_BUILD/packaging/version.txt")" \
    -DFILES="$STAGE" -DICON="$ROOT/cmake/windows/qx715.ico" -DOUTFILE="$SETUP" \
    "$ROOT/packaging/windows/qx715.nsi"
echo "== The installer under wine"
started=$(date +%s)
"$ROOT/packaging/test-installer-wine.sh" "$SETUP" "$VERSION" | sed 's/^/   /'
took "$started"

echo "== Release files in $RELEASE ($(($(date +%s) - started_all)) s in all):"
ls -l "$RELEASE" | sed 1d | awk '{print "   " $5 "  " $NF}'
