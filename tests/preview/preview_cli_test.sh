#!/usr/bin/env bash
# The preview tool as a user runs it, on a virtual display: the frames it was
# asked for, and one-line errors that leave nothing half-written behind.
set -u
preview="$1"
work=$(mktemp -d)
. "$(dirname "$0")/../support/little_room.sh"
trap 'free_little_room; chmod -R u+w "$work"; rm -rf "$work"' EXIT
failures=0
passed=0

run() { xvfb-run -a -s "-screen 0 1600x900x24" "$preview" "$@"; }

expect_failure() {
    local name="$1" pattern="$2" folder="$3"; shift 3
    run "$@" --out "$folder" > "$work/stdout" 2> "$work/stderr"
    local rc=$?
    local first
    first=$(grep -v '^$' "$work/stderr" | head -n 1)
    if [ $rc -eq 0 ] || ! grep -q -- "$pattern" <<< "$first" || [ -n "$(ls -A "$folder" 2> /dev/null)" ]; then
        echo "FAIL $name: rc=$rc, first line: $first"; failures=$((failures + 1))
    else
        passed=$((passed + 1))
    fi
}

# A good run: one PNG of the editor alone per time, at its size.
if run --edition Mireth --set ignite=0.8 --size 300x400 --at 0.5,1.25 --out "$work/frames" > "$work/stdout" 2> "$work/stderr" \
    && [ "$(ls "$work/frames" | tr '\n' ' ')" = "Mireth-0.5.png Mireth-1.25.png " ] \
    && [ "$(/usr/bin/python3 -c 'import sys; from PIL import Image; print(Image.open(sys.argv[1]).size)' "$work/frames/Mireth-1.25.png")" = "(300, 400)" ]; then
    passed=$((passed + 1))
else
    echo "FAIL good run: $(cat "$work/stderr")"; ls -la "$work/frames"; failures=$((failures + 1))
fi

# The two frames differ: the sparks turn.
if cmp -s "$work/frames/Mireth-0.5.png" "$work/frames/Mireth-1.25.png"; then
    echo "FAIL frames do not move"; failures=$((failures + 1))
else
    passed=$((passed + 1))
fi

mkdir -p "$work/empty"
expect_failure "missing input file" "cannot read" "$work/empty" --edition Mireth --in "$work/nothing.wav" --at 1
expect_failure "unknown edition" "unknown edition 'Nonesuch'" "$work/empty" --edition Nonesuch --at 1
expect_failure "size outside the limits" "is outside 240x320 to 660x880" "$work/empty" --edition Krisp --size 100x100 --at 1
expect_failure "bad time" "--at takes times" "$work/empty" --edition Lumo --at soon
mkdir -p "$work/locked"
chmod a-w "$work/locked"
if [ "$(id -u)" -eq 0 ]; then
    # root writes anywhere: a path under a regular file cannot be a folder.
    touch "$work/plain-file"
    expect_failure "unwritable output folder" "cannot create the output folder" "$work/plain-file/frames" --edition Gorm --at 1
else
    expect_failure "unwritable output folder" "cannot write to the output folder" "$work/locked" --edition Gorm --at 1
fi

# No room for a frame (a full disk): one line, a non-zero exit, no "wrote",
# and no PNG, whole or cut short, left behind. Rooms a little and a lot
# smaller than the frame of the good run above (the disk fills during the
# last write, or during an earlier one).
frame_kb=$(($(stat -c %s "$work/frames/Mireth-0.5.png") / 4096 * 4 - 4))
for room in $frame_kb $((frame_kb - 8)) 16; do
    little_room "$work/full" "$room"
    xvfb-run -a -s "-screen 0 1600x900x24" "${little_room_prefix[@]}" "$preview" --edition Mireth --set ignite=0.8 \
        --size 300x400 --at 0.5 --out "$work/full" > "$work/stdout" 2> "$work/stderr"
    rc=$?
    left=$(ls -A "$work/full")
    first=$(grep -v '^$' "$work/stderr" | head -n 1)
    if [ $rc -ne 0 ] && grep -q "writing 'Mireth-0.5.png' failed" <<< "$first" && ! grep -q "wrote" "$work/stdout" \
        && [ -z "$left" ]; then
        passed=$((passed + 1))
    else
        echo "FAIL no room for a frame ($room kB): rc=$rc, left: $left, first line: $first"; failures=$((failures + 1))
    fi
    free_little_room
done

echo "$passed passed, $failures failed"
[ $failures -eq 0 ]
