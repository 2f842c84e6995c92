#!/usr/bin/env bash
# Retakes docs/main-window.png, docs/progress-window.png, docs/station-window.png and
# docs/station-locked.png and docs/station-restarted.png under Xvfb with a small window manager for the caption bars: ./docs/screenshots.sh [BUILD-DIR] (default: build).
# Needs xvfb and openbox (apt-get install xvfb openbox) and the CJK font fonts-wqy-microhei.
set -euo pipefail
cd "$(dirname "$0")/.."
ROOT=$PWD
BUILD=$(cd "${1:-build}" && pwd)
SHOTS=$BUILD/tests/gui/qx715-gui-shots
STATION_SHOTS=$BUILD/tests/gui/qx715-station-shots
[ -x "$SHOTS" ] && [ -x "$STATION_SHOTS" ] ||
    cmake --build "$BUILD" --target qx715-gui-shots qx715-station-shots qx715-sim
WORK=$(mktemp -d)
trap 'rm -rf "$WORK"' EXIT

# The window manager draws the buttons of its title layout whatever the window asks for, so
# each picture gets the layout its window has: a close box on the main window, none on the
# progress window.
shoot() { # shoot main|progress|station LAYOUT [MOMENT of the station: run|locked|restarted]
    cat >"$WORK/rc.xml" <<XML
<?xml version="1.0" encoding="UTF-8"?>
<openbox_config xmlns="http://openbox.org/3.4/rc">
  <theme><name>Clearlooks</name><titleLayout>$2</titleLayout></theme>
</openbox_config>
XML
    if [ "$1" = station ]; then
        local picture=$ROOT/docs/station-window.png
        [ "$3" = run ] || picture=$ROOT/docs/station-$3.png
        xvfb-run -a -s "-screen 0 940x700x24" bash -c \
            'openbox --config-file "$1" >/dev/null 2>&1 & sleep 0.5; "$2" "$3" "$4"' \
            _ "$WORK/rc.xml" "$STATION_SHOTS" "$3" "$picture"
        return
    fi
    xvfb-run -a -s "-screen 0 640x400x24" bash -c \
        'openbox --config-file "$1" >/dev/null 2>&1 & sleep 0.5; "$2" "$3" "$4"' \
        _ "$WORK/rc.xml" "$SHOTS" "$1" "$ROOT/docs/$1-window.png"
}
shoot main NLC
shoot progress L
# The station window is resizable: the full set of caption buttons.
shoot station NLIMC run
# A shortcut's locked start on settings that cannot work, with its message.
shoot station NLIMC locked
# 停止 that cancels the running jobs, then 开始 with nothing changed: the rows stay.
shoot station NLIMC restarted
