#!/usr/bin/env bash
# Runs the built Standalone app of each named edition (default: all six)
# under a virtual display, resizes its window to the editor's smallest,
# default and largest sizes and writes a screenshot of each into
# out/screenshots/<edition>-<width>x<height>.png.
# Needs a build (bash tools/build.sh); installs xdotool and ImageMagick.
set -euo pipefail
cd "$(dirname "$0")/.."

if ! command -v xdotool > /dev/null || ! dpkg-query -W -f='${Status}' imagemagick 2> /dev/null | grep -q "install ok installed"; then
    as_root=()
    [ "$(id -u)" -eq 0 ] || as_root=(sudo)
    "${as_root[@]}" env DEBIAN_FRONTEND=noninteractive apt-get install -y -q --no-install-recommends xdotool imagemagick > /dev/null
fi

editions=("$@")
[ ${#editions[@]} -gt 0 ] || editions=(Master Gorm Vessa Lumo Krisp Mireth)
mkdir -p out/screenshots
display=:$((90 + RANDOM % 100))
Xvfb "$display" -screen 0 2400x1400x24 > /dev/null 2>&1 &
xvfb=$!
trap 'kill $xvfb 2> /dev/null || true' EXIT
export DISPLAY=$display
sleep 1

for edition in "${editions[@]}"; do
    if [ "$edition" = Master ]; then
        name="Varno Tesselan Velmar Master"; sizes="820x273 1200x400 1920x640"; current_w=1200; current_h=400
    else
        name="Varno Tesselan $edition"; sizes="240x320 330x440 660x880"; current_w=330; current_h=440
    fi
    app="build/Velmar${edition}_artefacts/Release/Standalone/$name"
    "$app" > /dev/null 2>&1 &
    pid=$!
    window=""
    for _ in $(seq 50); do
        window=$(xdotool search --sync --onlyvisible --pid "$pid" 2> /dev/null | head -n 1) && [ -n "$window" ] && break
        sleep 0.2
    done
    sleep 2
    for size in $sizes; do
        w=${size%x*}; h=${size#*x}
        # The app's window adds its title and notice bars to the editor.
        frame_w=$(xdotool getwindowgeometry "$window" | sed -n 's/.*Geometry: \([0-9]*\)x\([0-9]*\)/\1/p')
        frame_h=$(xdotool getwindowgeometry "$window" | sed -n 's/.*Geometry: \([0-9]*\)x\([0-9]*\)/\2/p')
        xdotool windowmove "$window" 0 0 2> /dev/null || true
        xdotool windowsize "$window" $((frame_w - current_w + w)) $((frame_h - current_h + h)) 2> /dev/null || true
        current_w=$w; current_h=$h
        sleep 3
        import -window "$window" "out/screenshots/$edition-$size.png"
        echo "wrote out/screenshots/$edition-$size.png ($(identify -format '%wx%h' "out/screenshots/$edition-$size.png") window)"
    done
    kill "$pid"; wait "$pid" 2> /dev/null || true
done
