#!/usr/bin/env bash
# Set-up, build and run. ./run.sh: the main job against the simulated instrument;
# ./run.sh test: the lint, then all tests; ./run.sh lint: the format, clang-tidy and layer checks;
# ./run.sh gui: the windows against a simulated instrument;
# ./run.sh bench [--quick|--process|--station|--fleet]: the benchmarks; ./run.sh reliability: the long reliability trials;
# ./run.sh fuzz [SECONDS]: each fuzz target for that long;
# ./run.sh windows: qx715.exe, qx715-gui.exe and qx715-station.exe cross-built (static Qt, cached) and tested under wine;
# ./run.sh package: the .deb (lintian, a fresh bookworm chroot), the Windows zip and installer (wine),
# the source archive; all built twice and compared.
set -euo pipefail
cd "$(dirname "$0")"
ROOT=$PWD
JOBS=${JOBS:-$(nproc 2>/dev/null || echo 2)}

PACKAGES=(build-essential cmake ninja-build pkg-config git libasio-dev libcli11-dev libminini-dev
          libgtest-dev nlohmann-json3-dev nettle-dev qt6-base-dev
          fonts-wqy-microhei xvfb xauth openbox libgl-dev valgrind qt6-translations-l10n help2man
          python3 unixodbc-dev odbc-postgresql postgresql)

need_install() {
    local missing=()
    for p in "${PACKAGES[@]}" "$@"; do
        dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "ok installed" || missing+=("$p")
    done
    if ((${#missing[@]})); then
        echo "== Installing: ${missing[*]}"
        local sudo=""
        [ "$(id -u)" -eq 0 ] || sudo="sudo"
        $sudo apt-get update -qq
        DEBIAN_FRONTEND=noninteractive $sudo apt-get install -y -qq --no-install-recommends "${missing[@]}"
    fi
}

# A tree left by another generator cannot be reconfigured with Ninja: it is started afresh.
ninja_tree() { # ninja_tree DIR
    if [ -f "$1/CMakeCache.txt" ] && ! grep -qx 'CMAKE_GENERATOR:INTERNAL=Ninja' "$1/CMakeCache.txt"; then
        rm -rf "$1"
    fi
}

build() { # build PRESET [cmake options...]   (the preset's folder is build-PRESET, "normal" is build)
    local preset=$1 dir=build
    shift
    [ "$preset" = normal ] || dir=build-$preset
    ninja_tree "$ROOT/$dir"
    cmake --preset "$preset" "$@" >/dev/null
    cmake --build "$ROOT/$dir" -j"$JOBS" ${TARGETS:+--target $TARGETS}
}

# A build whose output goes to LOG, shown (its end) only when the build fails:
# build_logged LOG PRESET [cmake options...]
build_logged() {
    local log=$ROOT/$1.log
    shift
    if ! build "$@" >"$log" 2>&1; then
        tail -60 "$log" >&2
        return 1
    fi
}

# What the sanitizer runs need: every test but the windows' (the programs the command line's
# tests start are built with the same sanitizer).
SANITIZED_TARGETS="qx715-link-tests qx715-trace-tests qx715-e2e-tests qx715-sim-tests
                   qx715-reliability-tests qx715-cli-tests qx715-cli-e2e-tests qx715-station-tests
                   qx715 qx715-sim"
SANITIZED_LABELS="link|sim|cli|reliability|station"

main_job() {
    local work=$ROOT/build/demo
    rm -rf "$work"
    mkdir -p "$work"
    "$ROOT/build/qx715-sim" --paced --link "$work/tty" --program-out "$work/program.bin" \
        --data-out "$work/data.bin" >"$work/sim.out" 2>&1 &
    # Global, not local: the exit trap runs after the function has returned.
    SIM_PID=$!
    trap 'kill "$SIM_PID" 2>/dev/null || true' EXIT
    for _ in $(seq 50); do [ -e "$work/tty" ] && break; sleep 0.1; done
    "$ROOT/build/qx715" sample-image "$work/image.bin" --size 20000
    head -c 3000 /dev/urandom >"$work/lines.bin"
    echo "== Program update at 115200 baud"
    (cd "$work" && "$ROOT/build/qx715" update image.bin --port "$work/tty" --baud 115200)
    echo "== Data download"
    (cd "$work" && "$ROOT/build/qx715" download lines.bin --port "$work/tty" --baud 115200 \
        --trace "$work/debug-download.log")
    kill -INT "$SIM_PID"
    wait "$SIM_PID" || true
    trap - EXIT
    if cmp -s <(head -c 20000 "$work/program.bin") "$work/image.bin" &&
        cmp -s "$work/data.bin" "$work/lines.bin"; then
        echo "== The instrument's memory equals the image and the data file."
    else
        echo "== The instrument's memory differs from what was sent." >&2
        exit 1
    fi
    echo "== Traces: $work/debug.log and $work/debug-download.log"
}

# The checks that read the tree: its format, its includes' direction, and clang-tidy on the C
# and C++ files changed since the base commit named in tools/tidy-base (a base this clone lacks
# is an error). clang-tidy reads the normal tree's compile commands and the sources Qt's moc
# makes, so the tree is configured and only those are made; with the benchmarks, so that
# their files are checked too.
lint() {
    echo "== Format check (clang-format 14)"
    "$ROOT/tools/format-check.sh"
    echo "== Includes point inward (tools/check-layers.sh)"
    "$ROOT/tools/check-layers.sh"
    echo "== clang-tidy 14 on the C and C++ files changed since tools/tidy-base"
    ninja_tree "$ROOT/build"
    local log=$ROOT/lint-configure.log
    if ! { cmake --preset normal -DQX715_BENCH=ON &&
        cmake --build "$ROOT/build" -j"$JOBS" --target $(ninja -C "$ROOT/build" -t targets all |
            sed -n 's/^\([^: ]*_autogen\): .*/\1/p' | sort -u); } >"$log" 2>&1; then
        tail -60 "$log" >&2
        return 1
    fi
    JOBS=$JOBS "$ROOT/tools/tidy-changed.sh"
}

run_tests() {
    # First, as it takes seconds and builds nothing: a finding fails the run before the builds.
    lint
    # Four trees build side by side (the normal one, the two sanitizer trees and the fuzz
    # targets), sharing the cores, so their slow serial ends overlap; the tests run only once
    # all are built, as many of them time the link. The sanitizer trees build without
    # optimisation and with line tables only: each command-line file compiles the whole
    # header-only option parser, which instrumented at -O1 took three times as long, while the
    # tests, which mostly sit out the link's waits, run no slower.
    echo "== Building the normal, AddressSanitizer + UndefinedBehaviorSanitizer, ThreadSanitizer and fuzz trees"
    # AddressSanitizer's tree takes longest to build, so it gets the larger share.
    local half=$(((JOBS + 1) / 2)) quarter=$(((JOBS + 3) / 4)) builds=()
    # The benchmarks are left out: no test needs them, and ./run.sh bench builds them.
    build_logged build normal -DQX715_BENCH=OFF &
    builds+=($!)
    JOBS=$half TARGETS=$SANITIZED_TARGETS build_logged build-asan asan &
    builds+=($!)
    JOBS=$quarter TARGETS=$SANITIZED_TARGETS build_logged build-tsan tsan &
    builds+=($!)
    FUZZ_JOBS=$quarter FUZZ_BUILD_ONLY=1 "$ROOT/tests/fuzz/run-fuzz.sh" "$ROOT/build-fuzz" >/dev/null &
    builds+=($!)
    for pid in "${builds[@]}"; do wait "$pid"; done

    echo "== Tests"
    # Most tests sit out response waits, so they run well beyond one per core.
    (cd build && ctest --output-on-failure -j"$((JOBS * 3))")
    echo "== Memcheck: 50 jobs under valgrind"
    valgrind --leak-check=full --errors-for-leak-kinds=definite,indirect --error-exitcode=3 -q \
        build/tests/reliability/qx715-reliability soak 50
    echo "== AddressSanitizer and UndefinedBehaviorSanitizer"
    (cd build-asan && UBSAN_OPTIONS=halt_on_error=1:print_stacktrace=1 \
        ctest --output-on-failure -j"$((JOBS * 2))" -L "$SANITIZED_LABELS")
    echo "== ThreadSanitizer"
    (cd build-tsan && TSAN_OPTIONS=halt_on_error=1 \
        ctest --output-on-failure -j"$((JOBS * 2))" -L "$SANITIZED_LABELS")
    echo "== Fuzzing, short runs"
    "$ROOT/tests/fuzz/run-fuzz.sh" "$ROOT/build-fuzz"
}

case "${1:-}" in
"")
    need_install
    build normal
    main_job
    ;;
test)
    need_install clang libclang-rt-14-dev clang-format clang-tidy
    run_tests
    ;;
lint)
    need_install clang-format clang-tidy
    lint
    ;;
gui)
    need_install
    build normal
    exec "$ROOT/ui/run-gui.sh"
    ;;
bench)
    need_install
    build normal -DQX715_BENCH=ON
    "$ROOT/build/bench/qx715-bench" "${@:2}"
    ;;
fuzz)
    need_install clang libclang-rt-14-dev
    "$ROOT/tests/fuzz/run-fuzz.sh" "$ROOT/build-fuzz" "${2:-60}"
    ;;
windows)
    need_install
    exec "$ROOT/tests/windows/run-windows-tests.sh"
    ;;
package)
    # lintian, desktop-file-utils, debootstrap: the .deb's checks; nsis, python3 (the zip), MinGW,
    # wine: Windows; diffoscope-minimal: says what differs when a rebuild is not identical.
    need_install lintian desktop-file-utils debootstrap nsis python3 g++-mingw-w64-x86-64-posix \
        wine wine64 xvfb xauth diffoscope-minimal
    exec "$ROOT/packaging/package.sh"
    ;;
reliability)
    need_install
    build normal
    "$ROOT/build/tests/reliability/qx715-reliability" "${@:2}"
    # On the simulated line, on every core: every plan of up to three faults for every link,
    # job and kind of instrument; every plan of four faults on a job's first seven sends,
    # where the kind is still being learnt; and random plans of four to six faults, a fixed
    # count from a new seed (printed, so a failure can be drawn again).
    "$ROOT/build/tests/simulation/qx715-simulate" --sweep --faults 3 --window 4 --window-sends 7
    "$ROOT/build/tests/simulation/qx715-simulate" --sweep --faults 0 \
        --random "${QX715_SIMULATION_RANDOM:-10000000}" --seed "$RANDOM"
    ;;
*)
    echo "usage: ./run.sh [test|lint|gui|bench|reliability [UNPLUGS CANCELS SOAKJOBS DOUBLEFAULTS]|fuzz [SECONDS]|windows|package]" >&2
    exit 2
    ;;
esac
