#!/usr/bin/env bash
# Runs clang-tidy (14, with the root's .clang-tidy) on the C and C++ files changed since BASE
# (default: main; the branch's changes since it forked, committed or not, and new files).
# A changed header is checked through a source file of the build that includes it; only
# findings in changed files are shown. Uses BUILD/compile_commands.json (BUILD: build);
# exits 1 when there is any.
#   tools/tidy-changed.sh [BASE]        TIDY=clang-tidy-14 BUILD=build JOBS=4
set -euo pipefail
cd "$(dirname "$0")/.."
ROOT=$PWD
BASE=${1:-main}
TIDY=${TIDY:-clang-tidy-14}
BUILD=${BUILD:-build}
JOBS=${JOBS:-4}
DB=$BUILD/compile_commands.json
command -v "$TIDY" >/dev/null || { echo "tidy-changed: $TIDY not found (Debian: apt-get install clang-tidy)" >&2; exit 2; }
[ -f "$DB" ] || { echo "tidy-changed: no $DB; configure first (cmake --preset normal)" >&2; exit 2; }

fork=$(git merge-base "$BASE" HEAD)
mapfile -t changed < <({
    git diff --name-only --diff-filter=d "$fork" -- '*.c' '*.cc' '*.cpp' '*.cxx' '*.h' '*.hh' '*.hpp' '*.hxx'
    git ls-files --others --exclude-standard -- '*.c' '*.cc' '*.cpp' '*.cxx' '*.h' '*.hh' '*.hpp' '*.hxx'
} | sort -u)
if ((${#changed[@]} == 0)); then
    echo "tidy-changed: no C or C++ file changed since $BASE"
    exit 0
fi

# The source files the build compiles (CMake writes them as absolute paths).
mapfile -t compiled < <(sed -n 's/^ *"file": "\(.*\)",\{0,1\}$/\1/p' "$DB" | sort -u)
is_compiled() { printf '%s\n' "${compiled[@]}" | grep -qxF "$1"; }

sources=() headers=() skipped=()
for f in "${changed[@]}"; do
    case $f in
    *.h | *.hh | *.hpp | *.hxx)
        headers+=("$f")
        # The source file of the same name, else the first compiled one that includes it.
        unit=${f%.*}.cpp
        if ! is_compiled "$ROOT/$unit"; then
            unit=$(printf '%s\n' "${compiled[@]}" | grep "^$ROOT/" | sed "s|^$ROOT/||" |
                xargs -r grep -lF "#include \"$(basename "$f")\"" 2>/dev/null | head -1 || true)
        fi
        if [ -n "$unit" ]; then sources+=("$unit"); else skipped+=("$f"); fi
        ;;
    *)
        if is_compiled "$ROOT/$f"; then sources+=("$f"); else skipped+=("$f"); fi
        ;;
    esac
done
mapfile -t sources < <(printf '%s\n' "${sources[@]}" | sort -u)

# Only the changed headers report findings of their own (none when no header changed).
filter='^$'
if ((${#headers[@]})); then
    filter="($(printf '%s\n' "${headers[@]}" | sed 's/[.[\*^$()+?{|]/\\&/g' | paste -sd'|'))\$"
fi

for f in "${skipped[@]}"; do echo "tidy-changed: $f is not in this build's compile commands; left out" >&2; done
echo "tidy-changed: ${#sources[@]} source files for ${#changed[@]} changed since $BASE"
((${#sources[@]})) || exit 0
logs=$(mktemp -d)
trap 'rm -rf "$logs"' EXIT
# One log per source, so parallel runs do not interleave. GCC's warning flags are in the
# compile commands; clang need not know them all.
for i in "${!sources[@]}"; do printf '%s\0%s\0' "${sources[$i]}" "$logs/$i.log"; done |
    xargs -0 -n 2 -P "$JOBS" sh -c '"$0" -p "$1" --quiet --header-filter="$2" \
        --extra-arg=-Wno-unknown-warning-option "$3" >"$4" 2>/dev/null || true' \
        "$TIDY" "$BUILD" "$filter"
# Only the findings in changed files, each once, however many sources show a header's; a
# source checked for its header may have findings of its own that are not this change's.
printf '%s\n' "${changed[@]}" >"$logs/changed"
awk -v root="$ROOT/" '
    FNR == NR { changed[root $0] = 1; next }
    match($0, /^[^ :]+:[0-9]+:[0-9]+: (warning|error):/) {
        file = substr($0, 1, index($0, ":") - 1)
        keep = (file in changed) && !($0 in seen)
        seen[$0] = 1
        if (keep) n++
    }
    keep { print }
    END { print n + 0 > "/dev/stderr" }' "$logs/changed" "$logs"/*.log 2>"$logs/count"
findings=$(cat "$logs/count")
if ((findings)); then
    echo "tidy-changed: $findings findings" >&2
    exit 1
fi
echo "tidy-changed: no findings"
