#!/usr/bin/env bash
# Releases: the Debian package (checked with lintian and tried in a fresh bookworm chroot), for
# Windows the zip and the NSIS installer (tried under wine), the source archive, and the Qt
# source the Windows window was built from. Every release is built twice, the second time from
# the source archive unpacked at another path, and the two builds must be identical byte for
# byte. Everything lands in build-pkg/release/.
# Usage: packaging/package.sh   (./run.sh package installs what it needs)
set -euo pipefail
ROOT=$(cd "$(dirname "$0")/.." && pwd)
JOBS=${JOBS:-$(nproc 2>/dev/null || echo 2)}
PKG_BUILD=$ROOT/build-pkg
RELEASE=$PKG_BUILD/release
PREVIOUS_DIR=$PKG_BUILD/previous
REBUILD=$PKG_BUILD/rebuild
mkdir -p "$RELEASE" "$PREVIOUS_DIR"
started_all=$(date +%s)
took() { echo "   ($(($(date +%s) - $1)) s)"; }
fail() { echo "$*" >&2; exit 1; }

# Whatever could carry the time, place or person of a build takes it from the commit instead:
# the time (archive members, the Debian changelog, the man pages, Qt's resources), the zone the
# zip's times are written in, the locale, the permissions of new files.
SOURCE_DATE_EPOCH=$(git -C "$ROOT" log -1 --format=%ct)
export SOURCE_DATE_EPOCH TZ=UTC LC_ALL=C.UTF-8
umask 022

# --- the notices name what is linked ------------------------------------------------------------
NOTICES=$ROOT/packaging/THIRD-PARTY-NOTICES.txt
eval "$("$ROOT/cmake/windows/static-qt.sh" --release-sources)"
check_notices() {
    local missing=() name version
    # Each library the static Qt builds from its own copy, by the name its section has.
    for option in $(grep -o -- '-qt-[a-z]*' "$ROOT/cmake/windows/static-qt.sh" | sort -u); do
        case $option in
        -qt-zlib) name=zlib ;;
        -qt-pcre) name=PCRE2 ;;
        -qt-libpng) name=libpng ;;
        -qt-libjpeg) name=libjpeg-turbo ;;
        -qt-freetype) name=FreeType ;;
        -qt-harfbuzz) name=HarfBuzz ;;
        -qt-doubleconversion) name=double-conversion ;;
        -qt-host) continue ;; # -qt-host-path, the host tools
        *) name="(a section for $option)" ;;
        esac
        grep -q "^$name\b" "$NOTICES" || missing+=("$name")
    done
    # The versions built with, as the notices give them.
    for dsc in "$QT_SOURCE"/*.dsc "$QT_TRANSLATIONS_SOURCE"/*.dsc; do
        version=$(sed -n 's/^Version: //p' "$dsc")
        grep -qF "$version" "$NOTICES" || missing+=("$(basename "$dsc" .dsc) $version")
    done
    for package in libminini-dev libasio-dev libcli11-dev nlohmann-json3-dev mingw-w64-x86-64-dev \
        g++-mingw-w64-x86-64-posix; do
        version=$(dpkg-query -W -f='${Version}' "$package")
        grep -qF "$version" "$NOTICES" || missing+=("$package $version")
    done
    ((${#missing[@]} == 0)) ||
        fail "THIRD-PARTY-NOTICES.txt does not name: ${missing[*]} (update its sections)"
}
check_notices

# --- the builds ---------------------------------------------------------------------------------
# build_deb SRC [DESCRIBE]: the Debian package from SRC, in SRC/build-pkg/packages.
build_deb() {
    local src=$1 describe=${2:-} build=$1/build-pkg
    mkdir -p "$build"
    (cd "$src" && cmake --preset package ${describe:+-DQX715_GIT_DESCRIBE="$describe"}) \
        >"$build.configure.log" 2>&1 || { cat "$build.configure.log" >&2; exit 1; }
    cmake --build "$build" -j"$JOBS" >"$build.build.log" 2>&1 || { tail -40 "$build.build.log" >&2; exit 1; }
    rm -rf "$build/packages"
    (cd "$build" && cpack >"$build.cpack.log" 2>&1) || { cat "$build.cpack.log" >&2; exit 1; }
}

# build_windows SRC [DESCRIBE]: qx715.exe, qx715-gui.exe and qx715-station.exe in SRC/build-win, against the
# cached static Qt, and their release folder SRC/build-win/release/qx715-VERSION.
build_windows() {
    local src=$1 describe=${2:-} build=$1/build-win
    if [ -f "$build/CMakeCache.txt" ] &&
        ! grep -qxF "Qt6_DIR:PATH=$QT_PREFIX/lib/cmake/Qt6" "$build/CMakeCache.txt"; then
        rm -rf "$build"
    fi
    mkdir -p "$build"
    (cd "$src" && QT_PREFIX=$QT_PREFIX MININI_PREFIX=$MININI_PREFIX cmake --no-warn-unused-cli \
        --preset windows ${describe:+-DQX715_GIT_DESCRIBE="$describe"}) >"$build.configure.log" 2>&1 ||
        { cat "$build.configure.log" >&2; exit 1; }
    cmake --build "$build" -j"$JOBS" --target qx715 qx715-gui qx715-station >"$build.build.log" 2>&1 ||
        { tail -40 "$build.build.log" >&2; exit 1; }
    [ "$(sed -n 1p "$build/packaging/version.txt")" = "$VERSION" ] ||
        fail "the Windows build in $build says version $(sed -n 1p "$build/packaging/version.txt"), not $VERSION"

    local stage=$build/release/qx715-$VERSION
    rm -rf "$build/release"
    mkdir -p "$stage"
    for exe in qx715 qx715-gui qx715-station; do
        x86_64-w64-mingw32-strip -o "$stage/$exe.exe" "$build/$exe.exe"
    done
    # Windows line ends, so that Notepad shows them as lines; the guide with a byte-order
    # mark, so that any editor reads it as UTF-8. The README with the pages a Windows user
    # reads next: the command line's, the window's, the station's and Windows' own.
    { cat "$src/README.md"; for page in cli window station windows; do echo; cat "$src/docs/$page.md"; done; } |
        sed 's/$/\r/' >"$stage/README.txt"
    sed 's/$/\r/' "$src/LICENSE" >"$stage/LICENSE.txt"
    sed 's/$/\r/' "$src/packaging/THIRD-PARTY-NOTICES.txt" >"$stage/THIRD-PARTY-NOTICES.txt"
    { printf '\xef\xbb\xbf'; sed 's/$/\r/' "$src/packaging/windows/使用说明.txt"; } >"$stage/使用说明.txt"
    chmod 0644 "$stage"/*
    chmod 0755 "$stage" "$stage"/*.exe
    find "$stage" -exec touch -h -d "@$SOURCE_DATE_EPOCH" {} +

    # Not Info-ZIP's zip: it leaves bit 11 unset, and Windows would then read the guide's name
    # in the local code page.
    local zip=$build/release/qx715-$VERSION-windows-x64.zip
    rm -f "$zip"
    python3 "$src/packaging/make-zip.py" "$zip" "$stage"
    makensis -V2 -DVERSION="$VERSION" -DVERSION_NUMBERS="$(sed -n 2p "$build/packaging/version.txt")" \
        -DFILES="$stage" -DICON="$src/cmake/windows/qx715.ico" \
        -DOUTFILE="$build/release/qx715-$VERSION-setup.exe" "$src/packaging/windows/qx715.nsi" \
        >"$build.nsis.log" 2>&1 || { cat "$build.nsis.log" >&2; exit 1; }
}

# --- first build, from this tree ----------------------------------------------------------------
# The tree the source archive is made of, taken before the build reads the tree: the commit's
# (with uncommitted changes, which also mark the version .dirty, the tree of a commit made of
# them without touching anything).
tree=$(git -C "$ROOT" stash create 2>/dev/null || true)
tree=${tree:-$(git -C "$ROOT" rev-parse HEAD)}
echo "== Building the Debian package"
started=$(date +%s)
build_deb "$ROOT"
VERSION=$(sed -n 1p "$PKG_BUILD/packaging/version.txt")
DESCRIBE=$(sed -n 3p "$PKG_BUILD/packaging/version.txt")
DEB_NAME=qx715_${VERSION}_amd64.deb
DEB=$RELEASE/$DEB_NAME
# The last release built here, of another version, is the one to upgrade from.
for old in "$RELEASE"/qx715_*_amd64.deb; do
    [ -e "$old" ] && [ "$old" != "$DEB" ] && { rm -f "$PREVIOUS_DIR"/*.deb; mv "$old" "$PREVIOUS_DIR/"; }
done
rm -f "$RELEASE"/qx715-*-windows-x64.zip "$RELEASE"/qx715-*-setup.exe "$RELEASE"/qx715-*-source.tar.gz \
    "$RELEASE"/qt6-*
cp "$PKG_BUILD/packages/$DEB_NAME" "$DEB"
took "$started"
dpkg-deb -f "$DEB" Package Version Depends | sed 's/^/   /'

SOURCE_NAME=qx715-$VERSION-source.tar.gz
git -C "$ROOT" archive --format=tar --prefix="qx715-$VERSION/" "$tree" | gzip -9n >"$RELEASE/$SOURCE_NAME"
echo "== Source archive $SOURCE_NAME (tree of $(git -C "$ROOT" rev-parse --short "$tree"))"

echo "== lintian"
lintian --display-info --pedantic "$DEB" 2>&1 | grep -v 'running with root privileges' |
    grep -E '^[EWIPX]:' | sed 's/^/   /' || true
lintian --fail-on error,warning "$DEB" >/dev/null 2>&1 || fail "lintian found errors or warnings"
desktop-file-validate "$ROOT/packaging/linux/qx715.desktop"
desktop-file-validate "$ROOT/packaging/linux/qx715-station.desktop"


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

echo "== Windows: qx715.exe, qx715-gui.exe and qx715-station.exe (cross build, cached static Qt), zip, NSIS installer"
started=$(date +%s)
build_windows "$ROOT"
ZIP_NAME=qx715-$VERSION-windows-x64.zip
SETUP_NAME=qx715-$VERSION-setup.exe
cp "$ROOT/build-win/release/$ZIP_NAME" "$ROOT/build-win/release/$SETUP_NAME" "$RELEASE/"
# What Windows' own zip folder reads: each file under its name, the guide's in Chinese.
python3 - "$RELEASE/$ZIP_NAME" "qx715-$VERSION" <<'EOF' || fail "the zip's members are not as named"
import sys, zipfile
names = {i.filename: i.flag_bits for i in zipfile.ZipFile(sys.argv[1]).infolist()}
for name in ("qx715.exe", "qx715-gui.exe", "qx715-station.exe", "README.txt", "LICENSE.txt", "THIRD-PARTY-NOTICES.txt", "使用说明.txt"):
    flags = names.get(sys.argv[2] + "/" + name)
    assert flags is not None and (name.isascii() or flags & 0x800), name
EOF
echo "   zip: the programs, README, licence, notices and 使用说明.txt (its name flagged UTF-8)"
took "$started"
echo "== The installer under wine"
started=$(date +%s)
"$ROOT/packaging/test-installer-wine.sh" "$RELEASE/$SETUP_NAME" "$VERSION" | sed 's/^/   /'
took "$started"

# The Qt source beside the programs that link it (hard links where the cache is on the same
# disk).
for f in "$QT_SOURCE"/* "$QT_TRANSLATIONS_SOURCE"/*; do
    ln -f "$f" "$RELEASE/" 2>/dev/null || cp "$f" "$RELEASE/"
done

# --- second build, from the source archive, elsewhere -------------------------------------------
echo "== Rebuilding everything from $SOURCE_NAME in $REBUILD"
started=$(date +%s)
rm -rf "$REBUILD"
mkdir -p "$REBUILD"
tar -C "$REBUILD" -xzf "$RELEASE/$SOURCE_NAME"
SECOND=$REBUILD/qx715-$VERSION
build_deb "$SECOND" "$DESCRIBE"
build_windows "$SECOND" "$DESCRIBE"
took "$started"
differ=()
for pair in "$DEB:$SECOND/build-pkg/packages/$DEB_NAME" \
    "$RELEASE/$ZIP_NAME:$SECOND/build-win/release/$ZIP_NAME" \
    "$RELEASE/$SETUP_NAME:$SECOND/build-win/release/$SETUP_NAME"; do
    first=${pair%%:*} second=${pair#*:}
    if cmp -s "$first" "$second"; then
        echo "   identical: $(basename "$first") ($(sha256sum <"$first" | cut -c1-16))"
    else
        echo "   DIFFERENT: $(basename "$first")"
        differ+=("$first:$second")
    fi
done
if ((${#differ[@]})); then
    for pair in "${differ[@]}"; do
        report=$PKG_BUILD/$(basename "${pair%%:*}").diffoscope.txt
        diffoscope --text "$report" "${pair%%:*}" "${pair#*:}" >/dev/null 2>&1 || true
        echo "   what differs: $report" >&2
        head -40 "$report" | sed 's/^/   /' >&2
    done
    fail "the rebuild from the source archive differs"
fi

echo "== Release files in $RELEASE ($(($(date +%s) - started_all)) s in all):"
ls -l "$RELEASE" | sed 1d | awk '{print "   " $5 "  " $NF}'
