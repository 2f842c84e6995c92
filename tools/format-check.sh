#!/usr/bin/env bash
# Fails when a tracked C or C++ file differs from .clang-format, showing each such file's first
# difference. clang-format 14 (Debian bookworm's) is the one the configuration is written for:
# other versions format some constructs differently. CLANG_FORMAT names another binary.
set -euo pipefail
cd "$(dirname "$0")/.."
FORMAT=${CLANG_FORMAT:-clang-format-14}
if ! command -v "$FORMAT" >/dev/null; then
    echo "format-check: $FORMAT not found (Debian: apt-get install clang-format)" >&2
    exit 2
fi

# The tracked files; outside a git checkout (an unpacked source archive), the sources found
# beside the build folders.
if git rev-parse --is-inside-work-tree >/dev/null 2>&1; then
    mapfile -d '' files < <(git ls-files -z -- '*.c' '*.cc' '*.cpp' '*.cxx' '*.h' '*.hh' '*.hpp' '*.hxx')
else
    mapfile -d '' files < <(find . -path './build*' -prune -o -type f \( -name '*.c' -o -name '*.cc' \
        -o -name '*.cpp' -o -name '*.cxx' -o -name '*.h' -o -name '*.hh' -o -name '*.hpp' \
        -o -name '*.hxx' \) -printf '%P\0' | sort -z)
fi
differ=()
for f in "${files[@]}"; do
    if ! report=$("$FORMAT" --dry-run --Werror --ferror-limit=1 "$f" 2>&1); then
        differ+=("$f")
        head -3 <<<"$report" >&2
    fi
done
if ((${#differ[@]})); then
    echo "format-check: ${#differ[@]} of ${#files[@]} files differ from .clang-format:" >&2
    printf '    %s\n' "${differ[@]}" >&2
    echo "format-check: '$FORMAT -i FILE...' formats them." >&2
    exit 1
fi
echo "format-check: ${#files[@]} files match .clang-format"
