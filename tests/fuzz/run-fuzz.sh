#!/usr/bin/env bash
# Builds the libFuzzer targets with clang and runs each of them, from a copy of its seed corpus.
# run-fuzz.sh BUILD_DIR            a fixed, short number of runs per target (for the test run)
# run-fuzz.sh BUILD_DIR SECONDS    SECONDS of fuzzing per target; the corpus grows across runs
# Prints executions and findings per target; exits non-zero when any target found something.
# Findings (crash-*, leak-*, timeout-*, oom-*) are kept in BUILD_DIR/fuzz-findings/TARGET/.
set -euo pipefail
HERE=$(cd "$(dirname "$0")" && pwd)
ROOT=$(cd "$HERE/../.." && pwd)
if (($# < 1 || $# > 2)); then
    echo "usage: $0 BUILD_DIR [SECONDS]" >&2
    exit 2
fi
BUILD=$(mkdir -p "$1" && cd "$1" && pwd)
SECONDS_EACH=${2:-}
# FUZZ_JOBS: build jobs (all cores by default); FUZZ_BUILD_ONLY=1: build the targets, run none.
JOBS=${FUZZ_JOBS:-$(nproc 2>/dev/null || echo 2)}

# Target and the largest input it is given: the assembler and the UDP client need inputs
# beyond one receive buffer.
TARGETS=(fuzz_gather:9000 fuzz_frame:1100 fuzz_datagram:4200 fuzz_image:4096 fuzz_inttext:64 fuzz_hexdump:600
    fuzz_udp_answer:9000 fuzz_trace:20000 fuzz_settings:2000)
# Short runs. Each UDP input runs a whole job on its own engine (on a virtual clock, so the
# link's waits take no time), so that target gets fewer runs.
SHORT_RUNS=20000
SHORT_RUNS_UDP=5000

command -v clang++ >/dev/null || {
    echo "run-fuzz.sh: clang++ is missing (apt-get install clang libclang-rt-14-dev)" >&2
    exit 2
}

echo "== Building the fuzz targets with clang in $BUILD"
# A tree left by another generator cannot be reconfigured with Ninja: it is started afresh.
if [ -f "$BUILD/CMakeCache.txt" ] && ! grep -qx 'CMAKE_GENERATOR:INTERNAL=Ninja' "$BUILD/CMakeCache.txt"; then
    rm -rf "$BUILD" && mkdir -p "$BUILD"
fi
CC=clang CXX=clang++ cmake -S "$ROOT" -B "$BUILD" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo \
    -DQX715_WERROR=ON -DQX715_FUZZ=ON -DQX715_GUI=OFF -DQX715_BENCH=OFF >"$BUILD/configure.log" ||
    { cat "$BUILD/configure.log" >&2; exit 1; }
if ! grep -q '^CMAKE_CXX_COMPILER:.*clang' "$BUILD/CMakeCache.txt" ||
    [ ! -d "$BUILD/tests/fuzz" ]; then
    echo "run-fuzz.sh: $BUILD is not a clang build with tests/fuzz (is fuzz in tests/CMakeLists.txt?)" >&2
    exit 2
fi
names=()
for t in "${TARGETS[@]}"; do names+=("${t%%:*}"); done
cmake --build "$BUILD" -j"$JOBS" --target "${names[@]}" >"$BUILD/build-fuzz.log" ||
    { tail -40 "$BUILD/build-fuzz.log" >&2; exit 1; }
[ "${FUZZ_BUILD_ONLY:-}" = 1 ] && exit 0

# Scratch files of the targets (the UDP target's debug.log folders) stay in the build folder,
# also those of a run that crashed.
export TMPDIR=$BUILD/fuzz-tmp
rm -rf "$TMPDIR"
mkdir -p "$TMPDIR"

total_findings=0
printf '%-18s %12s %9s\n' target executions findings
for t in "${TARGETS[@]}"; do
    name=${t%%:*}
    max_len=${t##*:}
    corpus=$BUILD/fuzz-corpus/$name
    findings=$BUILD/fuzz-findings/$name
    log=$BUILD/fuzz-logs/$name.log
    mkdir -p "$findings" "$(dirname "$log")"
    rm -f "$findings"/*
    if [ -z "$SECONDS_EACH" ]; then
        # The short run starts from the seeds alone, with a fixed seed, so it does the same
        # work every time.
        rm -rf "$corpus"
        mkdir -p "$corpus"
        cp "$HERE/corpus/$name/"* "$corpus/"
        runs=$SHORT_RUNS
        [ "$name" = fuzz_udp_answer ] && runs=$SHORT_RUNS_UDP
        limit=(-runs="$runs" -seed=1)
    else
        mkdir -p "$corpus"
        for seed in "$HERE/corpus/$name/"*; do
            [ -e "$corpus/${seed##*/}" ] || cp "$seed" "$corpus/"
        done
        limit=(-max_total_time="$SECONDS_EACH")
    fi
    status=0
    (cd "$findings" && "$BUILD/tests/fuzz/$name" "${limit[@]}" -max_len="$max_len" -timeout=30 \
        -print_final_stats=1 -artifact_prefix="$findings/" "$corpus") >"$log" 2>&1 || status=$?
    execs=$(sed -n 's/^stat::number_of_executed_units: *//p' "$log" | tail -1)
    found=$(find "$findings" -type f \( -name 'crash-*' -o -name 'leak-*' -o -name 'timeout-*' \
        -o -name 'oom-*' \) | wc -l)
    # A run that ended badly without leaving an input is a finding too (the log says why).
    if ((status != 0 && found == 0)); then found=1; fi
    printf '%-18s %12s %9s\n' "$name" "${execs:-?}" "$found"
    if ((found > 0)); then
        total_findings=$((total_findings + found))
        grep -m3 -E 'FUZZ CHECK FAILED|ERROR: (AddressSanitizer|LeakSanitizer|libFuzzer)|runtime error' "$log" |
            sed 's/^/    /' || true
        for f in "$findings"/*; do
            [ -f "$f" ] || continue
            echo "    reproducer: $f ($(stat -c %s "$f") bytes; run: $BUILD/tests/fuzz/$name $f)"
            head -c 64 "$f" | od -An -tx1 -v | sed 's/^/     /'
        done
        echo "    log: $log"
    fi
done
if ((total_findings > 0)); then
    echo "== Fuzzing found $total_findings problem(s)"
    exit 1
fi
echo "== Fuzzing found nothing"
