#!/usr/bin/env bash
# Runs clang-tidy (14, with the root's .clang-tidy) on the C and C++ files changed since the
# base commit named in tools/tidy-base, committed or not, and new files; with BASE, since the
# point where HEAD forked from BASE; with --all, on every tracked file. The base is the commit
# of the last whole-tree check, so every clone can compare with it: a base that is missing or
# not a commit of this clone (a shallow clone) is an error, as a gate that checks nothing
# must not pass. Outside a git checkout (a source archive) nothing is checked.
# A changed header is checked through a source file of the build that includes it; only
# findings in changed files are shown. Uses BUILD/compile_commands.json (BUILD: build).
# Exits 1 when a finding is of a check in .clang-tidy's WarningsAsErrors (the checks the whole
# tree passes); the other findings are shown and left to judgement.
#   tools/tidy-changed.sh [--all | BASE]        TIDY=clang-tidy-14 BUILD=build JOBS=4
# After a whole-tree check without errors, name its commit in tools/tidy-base.
set -euo pipefail
cd "$(dirname "$0")/.."
ROOT=$PWD
TIDY=${TIDY:-clang-tidy-14}
BUILD=${BUILD:-build}
JOBS=${JOBS:-4}
DB=$BUILD/compile_commands.json
SOURCE_GLOBS=('*.c' '*.cc' '*.cpp' '*.cxx' '*.h' '*.hh' '*.hpp' '*.hxx')
command -v "$TIDY" >/dev/null || { echo "tidy-changed: $TIDY not found (Debian: apt-get install clang-tidy)" >&2; exit 2; }
[ -f "$DB" ] || { echo "tidy-changed: no $DB; configure first (cmake --preset normal)" >&2; exit 2; }
if ! git rev-parse --is-inside-work-tree >/dev/null 2>&1; then
    echo "tidy-changed: not a git checkout, so no changed files to check"
    exit 0
fi

if [ "${1:-}" = --all ]; then
    BASE="nothing (the whole tree)"
    mapfile -t changed < <(git ls-files -- "${SOURCE_GLOBS[@]}")
else
    if (($#)); then
        BASE=$1
        fork=$(git merge-base "$BASE" HEAD) || { echo "tidy-changed: no common commit with $BASE" >&2; exit 2; }
    else
        [ -f tools/tidy-base ] || { echo "tidy-changed: tools/tidy-base is missing; it names the base commit" >&2; exit 2; }
        BASE=$(sed -n '/^[0-9a-f]\{40\}$/p' tools/tidy-base)
        if [ -z "$BASE" ] || ! fork=$(git rev-parse -q --verify "$BASE^{commit}"); then
            echo "tidy-changed: the base in tools/tidy-base (${BASE:-no commit hash}) is no commit of this clone" \
                "(a shallow clone? fetch its history)" >&2
            exit 2
        fi
        git merge-base --is-ancestor "$fork" HEAD ||
            { echo "tidy-changed: the base $BASE in tools/tidy-base is not an ancestor of HEAD" >&2; exit 2; }
    fi
    mapfile -t changed < <({
        git diff --name-only --diff-filter=d "$fork" -- "${SOURCE_GLOBS[@]}"
        git ls-files --others --exclude-standard -- "${SOURCE_GLOBS[@]}"
    } | sort -u)
fi
if ((${#changed[@]} == 0)); then
    echo "tidy-changed: no C or C++ file changed since $BASE"
    exit 0
fi

# The source files the build compiles (CMake writes them as absolute paths).
mapfile -t compiled < <(sed -n 's/^ *"file": "\(.*\)",\{0,1\}$/\1/p' "$DB" | sort -u)
is_compiled() { printf '%s\n' "${compiled[@]}" | grep -qxF "$1"; }
# What each object was built from (its first dependency) and the headers it read, from Ninja's
# records; a source of the tree, not one generated into the build folder.
deps=$(ninja -C "$BUILD" -t deps 2>/dev/null || true)
# The tracked files that include one of HEADERS... (paths from the root): by that path, or by
# the name from a file beside it.
includers() {
    local h
    for h in "$@"; do
        git grep -lF "#include \"$h\"" -- "${SOURCE_GLOBS[@]}" || true
        git grep -lF "#include \"${h##*/}\"" -- "${h%/*}/" | grep -x "${h%/*}/[^/]*" || true
    done | sort -u
}
unit_including() { # HEADER (relative to the root)
    if [ -z "$deps" ]; then
        # Not built yet (a fresh clone): a compiled source that includes it, read from the
        # includes themselves (by the path from the root, or by the name beside it), through
        # the headers that include it when no source does directly.
        local wanted=("$1") seen=" $1 " level found
        for level in 1 2 3 4 5 6; do
            found=$(includers "${wanted[@]}" | grep -vE '\.(h|hh|hpp|hxx)$' | while read -r f; do
                is_compiled "$ROOT/$f" && echo "$f"
            done | sort | head -1 || true)
            if [ -n "$found" ]; then
                echo "$found"
                return
            fi
            mapfile -t wanted < <(includers "${wanted[@]}" | grep -E '\.(h|hh|hpp|hxx)$' |
                while read -r f; do [[ $seen == *" $f "* ]] || echo "$f"; done || true)
            ((${#wanted[@]})) || return 0
            seen+="${wanted[*]} "
        done
        return
    fi
    awk -v header="$ROOT/$1" -v root="$ROOT/" -v build="$(cd "$BUILD" && pwd)/" '
        /^[^ ]/ { first = 1; next }
        {
            sub(/^ +/, "")
            if (first) { source = $0; first = 0; next }
            if ($0 == header && index(source, root) == 1 && index(source, build) != 1)
                found[source] = 1
        }
        END { for (s in found) print substr(s, length(root) + 1) }' <<<"$deps" | sort | head -1 || true
}

sources=() headers=() skipped=()
for f in "${changed[@]}"; do
    case $f in
    *.h | *.hh | *.hpp | *.hxx)
        headers+=("$f")
        # The source file of the same name, else a compiled one that includes it, directly
        # or through other headers, as the build's dependency records say.
        unit=${f%.*}.cpp
        if ! is_compiled "$ROOT/$unit"; then
            unit=$(unit_including "$f")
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
# WarningsAsErrors turns a finding into an error; a compiler error counts as one too.
printf '%s\n' "${changed[@]}" >"$logs/changed"
awk -v root="$ROOT/" '
    FNR == NR { changed[root $0] = 1; next }
    match($0, /^[^ :]+:[0-9]+:[0-9]+: (warning|error):/) {
        file = substr($0, 1, index($0, ":") - 1)
        keep = (file in changed) && !($0 in seen)
        seen[$0] = 1
        if (keep) {
            if ($0 ~ /^[^ :]+:[0-9]+:[0-9]+: error:/) errors++
            else warnings++
        }
    }
    keep { print }
    END { print errors + 0, warnings + 0 > "/dev/stderr" }' "$logs/changed" "$logs"/*.log 2>"$logs/count"
read -r errors warnings <"$logs/count"
if ((errors)); then
    echo "tidy-changed: $errors errors, $warnings warnings in changed files" >&2
    exit 1
fi
echo "tidy-changed: no errors; $warnings warnings in changed files"
