#!/usr/bin/env bash
# The Windows build's libraries, made once per machine and kept outside the clone:
#   a static Qt 6 (qtbase) for MinGW-w64 with posix threads, from Debian's qt6-base source and
#   with Debian's own Qt as the host tools;
#   minIni for MinGW, from Debian's libminini source (Debian ships it built for Linux only).
# Each lands in a folder named by its version and a hash of how it was built, so that a change
# of either builds anew and an unchanged one is reused.
# Usage: cmake/windows/static-qt.sh [--release-sources]     prints for eval QT_PREFIX=... and MININI_PREFIX=..., and
# the folders of the source packages the releases ship: QT_SOURCE (qt6-base, as built) and
# QT_TRANSLATIONS_SOURCE (qt6-translations, whose qtbase_zh_CN.qm the window has built in).
# QX715_WIN_CACHE (default /var/cache/qx715) is where they are kept; QX715_QT_JOBS the build
# jobs (default: all cores).
set -euo pipefail
CACHE=${QX715_WIN_CACHE:-/var/cache/qx715}
JOBS=${QX715_QT_JOBS:-$(nproc 2>/dev/null || echo 2)}
TRIPLET=x86_64-w64-mingw32

log() { echo "== $*" >&2; }

sudo=""
[ "$(id -u)" -eq 0 ] || sudo="sudo"
need=(dpkg-dev g++-mingw-w64-x86-64-posix ninja-build cmake qt6-base-dev qt6-base-dev-tools
    qt6-translations-l10n)
missing=()
for p in "${need[@]}"; do
    dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "ok installed" || missing+=("$p")
done
if ((${#missing[@]})); then
    log "Installing: ${missing[*]}"
    $sudo apt-get update -qq
    DEBIAN_FRONTEND=noninteractive $sudo apt-get install -y -qq --no-install-recommends "${missing[@]}" >&2
fi
$sudo mkdir -p "$CACHE"
# One build at a time per cache: two clones started together wait for each other, and the
# second then finds the first one's results.
exec 9>"$CACHE/.lock"
flock 9

# The host tools must be the same Qt release as the sources.
QT_DEB_VERSION=$(dpkg-query -W -f='${Version}' qt6-base-dev)
MININI_DEB_VERSION=$(apt-cache show libminini-dev 2>/dev/null | sed -n 's/^Version: //p' | head -n 1)
[ -n "$MININI_DEB_VERSION" ] || MININI_DEB_VERSION=$(dpkg-query -W -f='${Version}' libminini-dev)

QT_OPTIONS=(-release -static -static-runtime -xplatform win32-g++ -nomake examples -nomake tests
    -no-dbus -no-opengl -no-pkg-config -no-icu
    -qt-zlib -qt-pcre -qt-libpng -qt-libjpeg -qt-freetype -qt-harfbuzz -qt-doubleconversion
    -no-feature-sql -no-feature-network -no-feature-printsupport -no-feature-concurrent
    -no-feature-xml
    # Debian's source leaves out the Wacom tablet header that the Windows plugin includes.
    -no-feature-tabletevent)
# minIni's asserts name their file: its source folder, a temporary one, is mapped to a fixed
# name, so that the programs are the same wherever it was built (SRC stands for that folder).
MININI_FLAGS=(-O2 -DINI_ANSIONLY -ffile-prefix-map=SRC=libminini)

# Qt's own build gets only the compilers: the project's toolchain also shows the cross compiler
# Linux's header folder (for the header-only libraries), where Qt's feature tests must not look.
QT_TOOLCHAIN="set(CMAKE_SYSTEM_NAME Windows)
set(CMAKE_SYSTEM_PROCESSOR x86_64)
set(CMAKE_C_COMPILER $TRIPLET-gcc-posix)
set(CMAKE_CXX_COMPILER $TRIPLET-g++-posix)
set(CMAKE_RC_COMPILER $TRIPLET-windres)
set(CMAKE_FIND_ROOT_PATH /usr/$TRIPLET)
set(CMAKE_FIND_ROOT_PATH_MODE_PROGRAM NEVER)
set(CMAKE_FIND_ROOT_PATH_MODE_LIBRARY ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_INCLUDE ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_PACKAGE ONLY)"

key() { # key TEXT...: a short hash of how a library is built
    { printf '%s\n' "$@"; "$TRIPLET-g++-posix" -dumpversion; } | sha256sum | cut -c1-12
}
QT_PREFIX=$CACHE/qt-${QT_DEB_VERSION//[^A-Za-z0-9.+-]/_}-mingw64-static-$(key "${QT_OPTIONS[@]}" "$QT_TOOLCHAIN")
QT_TR_DEB_VERSION=$(dpkg-query -W -f='${source:Version}' qt6-translations-l10n)
QT_TRANSLATIONS_SOURCE=$CACHE/qt6-translations-${QT_TR_DEB_VERSION//[^A-Za-z0-9.+-]/_}-source
MININI_PREFIX=$CACHE/minini-${MININI_DEB_VERSION//[^A-Za-z0-9.+-]/_}-mingw64-$(key "${MININI_FLAGS[@]}")

# fetch_source PACKAGE VERSION DIR [apt-get option]: Debian's source package unpacked in DIR
# (or only downloaded, with --download-only), through a source list of our own, so that the
# machine's own lists stay as they are.
fetch_source() {
    local package=$1 version=$2 dir=$3 apt=$3/apt extra=("${@:4}")
    mkdir -p "$apt/lists/partial" "$apt/parts"
    for f in /etc/apt/sources.list.d/*.sources; do
        [ -f "$f" ] && sed -E 's/^Types:.*/Types: deb-src/' "$f" >"$apt/parts/$(basename "$f")"
    done
    if [ -f /etc/apt/sources.list ]; then
        sed -nE 's/^deb (.*)/deb-src \1/p' /etc/apt/sources.list >"$apt/parts/main.list"
    fi
    local opts=(-o "Dir::Etc::SourceList=/dev/null" -o "Dir::Etc::SourceParts=$apt/parts"
        -o "Dir::State::Lists=$apt/lists" -o "Dir::Cache=$apt/cache" -o "APT::Sandbox::User=root")
    apt-get "${opts[@]}" update -qq >&2
    local status=0
    (cd "$dir" && apt-get "${opts[@]}" source -qq "${extra[@]}" "$package=$version" >&2) || status=$?
    rm -rf "$apt"
    return $status
}

# The qt6-translations source package, whose qtbase_zh_CN.qm the window has built in: for the
# releases only (--release-sources). A mirror that serves only the .dsc gets a warning, and the
# next run tries again.
keep_translations_source() {
    [ -f "$QT_TRANSLATIONS_SOURCE/.complete" ] && return
    log "Fetching the qt6-translations $QT_TR_DEB_VERSION source package"
    rm -rf "$QT_TRANSLATIONS_SOURCE"
    mkdir -p "$QT_TRANSLATIONS_SOURCE"
    if fetch_source qt6-translations "$QT_TR_DEB_VERSION" "$QT_TRANSLATIONS_SOURCE" --download-only; then
        touch "$QT_TRANSLATIONS_SOURCE/.complete"
    else
        rm -rf "$QT_TRANSLATIONS_SOURCE/apt"
        log "warning: the qt6-translations source tarballs could not be fetched; only" \
            "$(cd "$QT_TRANSLATIONS_SOURCE" && ls | tr '\n' ' ')is kept"
    fi
}

build_minini() {
    [ -f "$MININI_PREFIX/.complete" ] && return
    log "Building minIni $MININI_DEB_VERSION for MinGW in $MININI_PREFIX"
    local work
    work=$(mktemp -d "$CACHE/.minini-build.XXXXXX")
    fetch_source libminini "$MININI_DEB_VERSION" "$work"
    local src
    src=$(dirname "$(find "$work" -path "$work/apt" -prune -o -name minIni.c -print | head -n 1)")
    rm -rf "$MININI_PREFIX"
    mkdir -p "$MININI_PREFIX/include" "$MININI_PREFIX/lib"
    "$TRIPLET-gcc-posix" "${MININI_FLAGS[@]//=SRC=/=$src=}" -c "$src/minIni.c" -o "$work/minIni.o"
    "$TRIPLET-ar" rcs "$MININI_PREFIX/lib/libminIni.a" "$work/minIni.o"
    cp "$src/minIni.h" "$src/minGlue.h" "$MININI_PREFIX/include/"
    touch "$MININI_PREFIX/.complete"
    rm -rf "$work"
}

# Qt is built in a folder named after its prefix, not a random one, so that no random path can
# reach the objects (and through them the programs); the source package as fetched is kept in
# the prefix's source/ folder: the releases ship it beside the programs that link it.
build_qt() {
    [ -f "$QT_PREFIX/.complete" ] && return
    log "Building static Qt $QT_DEB_VERSION for MinGW in $QT_PREFIX ($JOBS jobs; a cold build)"
    local work=$QT_PREFIX.build started
    started=$(date +%s)
    rm -rf "$work" "$QT_PREFIX"
    mkdir -p "$work"
    fetch_source qt6-base "$QT_DEB_VERSION" "$work"
    local src
    src=$(find "$work" -maxdepth 1 -type d -name 'qt6-base-*' | head -n 1)
    mkdir -p "$work/build"
    printf '%s\n' "$QT_TOOLCHAIN" >"$work/toolchain.cmake"
    (cd "$work/build" &&
        "$src/configure" -prefix "$QT_PREFIX" "${QT_OPTIONS[@]}" -qt-host-path /usr \
            -- -G Ninja -DCMAKE_TOOLCHAIN_FILE="$work/toolchain.cmake" \
            -DQT_HOST_PATH_CMAKE_DIR=/usr/lib/x86_64-linux-gnu/cmake >"$work/configure.log" 2>&1) ||
        { tail -n 40 "$work/configure.log" >&2; exit 1; }
    log "Qt configured in $(($(date +%s) - started)) s"
    cmake --build "$work/build" --parallel "$JOBS" >"$work/build.log" 2>&1 ||
        { grep -m 20 -B 2 -A 8 'error' "$work/build.log" >&2 || tail -n 40 "$work/build.log" >&2; exit 1; }
    cmake --install "$work/build" >"$work/install.log" 2>&1 || { tail -n 20 "$work/install.log" >&2; exit 1; }
    mkdir -p "$QT_PREFIX/source"
    find "$work" -maxdepth 1 -type f -name 'qt6-base_*' -exec cp {} "$QT_PREFIX/source/" \;
    ls "$QT_PREFIX/source/"*.dsc >/dev/null 2>&1 || { log "the Qt source package was not kept"; exit 1; }
    touch "$QT_PREFIX/.complete"
    log "Qt built and installed in $(($(date +%s) - started)) s"
    rm -rf "$work"
}

build_minini
build_qt
[ "${1:-}" != --release-sources ] || keep_translations_source
echo "QT_PREFIX=$QT_PREFIX"
echo "MININI_PREFIX=$MININI_PREFIX"
echo "QT_SOURCE=$QT_PREFIX/source"
echo "QT_TRANSLATIONS_SOURCE=$QT_TRANSLATIONS_SOURCE"
