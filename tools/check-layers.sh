#!/usr/bin/env bash
# Each folder's includes name only the folders beneath it: protocol < trace < transport <
# engine (the link), then the station's rules, then the station's core, then the front-ends,
# which never include each other. The rules see the engine's events only, never its thread or
# a transport: link/engine/JobSink.h is the one header of the engine they may name. Includes
# name a header's path from the repository's root, so this is read from them.
# Exits 1 and names each include that points the wrong way.
set -euo pipefail
cd "$(dirname "$0")/.."
# folder: the folders (or single headers) its includes may name besides its own
declare -A MAY=(
    [link/protocol]=""
    [link/trace]="link/protocol"
    [link/transport]="link/protocol link/trace"
    [link/engine]="link/protocol link/trace link/transport"
    [sim]="link/protocol"
    [station/rules]="link/protocol link/engine/JobSink.h"
    [station]="link/protocol link/trace link/transport link/engine station/rules"
    [cli]="link/protocol link/trace link/transport link/engine station station/rules"
    [ui]="link/protocol link/trace link/transport link/engine station station/rules"
    [app]="link/protocol link/trace link/transport link/engine station station/rules ui"
)
bad=0
for folder in "${!MAY[@]}"; do
    # file:line:path of each quoted include; a path without a folder is a header beside it or
    # one the build makes, and a path outside the project's folders a library's.
    grep -rnoE --include='*.h' --include='*.cpp' '^[[:space:]]*#[[:space:]]*include[[:space:]]*"[^"]+/[^"]+"' "$folder" |
        awk -v folder="$folder" -v may=" $folder ${MAY[$folder]} " '
            {
                line = $0
                file = substr(line, 1, index(line, ":") - 1)
                match(line, /"[^"]+"/)
                target = substr(line, RSTART + 1, RLENGTH - 2)
                n = split(target, part, "/")
                top = part[1] == "link" ? part[1] "/" part[2] : part[1]
                if (part[1] == "station" && part[2] == "rules" && n > 2) top = "station/rules"
                if (top !~ /^(link\/.*|station|station\/rules|cli|ui|app|sim)$/) next
                if (index(may, " " top " ") == 0 && index(may, " " target " ") == 0) {
                    print file ": includes " target ", which " folder " may not use" > "/dev/stderr"
                    bad = 1
                }
            }
            END { exit bad }' || bad=1
done
exit $bad
