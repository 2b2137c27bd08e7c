#!/usr/bin/env bash
# Prints the shared libraries that a program opens itself at run time
# (dlopen), which its ELF header does not name: the framework opens the X11
# libraries when it puts up a window. The program runs under Xvfb with the
# dynamic loader's trace until its window is up, then it is ended.
#
#   opened-libraries.sh PROGRAM WINDOW_TITLE     one library name a line
#
# Fails when the window did not come up, so that a missing display cannot
# shrink the list unnoticed.
set -euo pipefail
program=$(realpath "$1")
title=$2
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT

# An empty home keeps the program's remembered settings out of the way.
mkdir -p "$work/home"
HOME=$work/home bash "$(dirname "$0")/show-window.sh" "$work/show" "$title" \
    env LD_DEBUG=files LD_DEBUG_OUTPUT="$work/trace" "$program" > /dev/null \
    || { echo "opened-libraries.sh: $(basename "$program") showed no window \"$title\"" >&2; exit 1; }

# One trace file per process: the program's own is the one whose libraries
# are "needed by" it (the framework also starts helpers, such as gsettings).
# In it, "file=NAME [0];  dynamically loaded by ..." marks a library opened
# with dlopen (the libraries those need are "needed by" them instead).
for trace in "$work"/trace.*; do
    grep -qF "needed by $program [0]" "$trace" || continue
    sed -nE 's/.*file=([^ ]+) \[0\];[[:space:]]+dynamically loaded by.*/\1/p' "$trace"
done | sort -u
