#!/usr/bin/env bash
# Runs a desktop program on a virtual display (Xvfb) until its window is up,
# keeps a list of the windows and a screenshot, then ends the program.
#
#   show-window.sh WORK TITLE COMMAND [ARGUMENT...]
#
# Writes WORK/windows.txt (xwininfo's tree) and WORK/screen.png, and prints
# how many colours the screen shows. Exit 0 when a window named TITLE came
# up within 30 seconds, 1 otherwise. The command runs with the environment
# given (env VAR=... PROGRAM passes variables to it alone).
set -uo pipefail
work=$1 title=$2
shift 2
mkdir -p "$work"
rm -f "$work/windows.txt" "$work/screen.png"

timeout 120 xvfb-run -a -s "-screen 0 1600x900x24" bash -c '
    work=$1 title=$2; shift 2
    "$@" > "$work/program.log" 2>&1 &
    program=$!
    for _ in $(seq 150); do
        xwininfo -root -tree 2> /dev/null | grep -qF "\"$title\"" && break
        sleep 0.2
    done
    # Time for the first paint.
    sleep 2
    xwininfo -root -tree > "$work/windows.txt" 2>&1
    /usr/bin/python3 -c "
import os, sys
from PIL import ImageGrab
shot = ImageGrab.grab(xdisplay=os.environ[\"DISPLAY\"])
shot.save(sys.argv[1])
print(len(shot.getcolors(1 << 24) or []), \"colours on screen\")
" "$work/screen.png"
    kill $program 2> /dev/null; wait $program 2> /dev/null || true
' show-window "$work" "$title" "$@"

grep -qF "\"$title\"" "$work/windows.txt" 2> /dev/null
