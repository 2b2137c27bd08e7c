#!/usr/bin/env bash
# The render tool as a user runs it: good renders, one-line errors that never
# leave an output file behind, and files that lie about their length.
set -u
render="$1"
vst3="$2"
lv2="$3"
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
failures=0
passed=0

fail() { echo "FAIL $1"; failures=$((failures + 1)); }

expect_failure() {
    local name="$1" pattern="$2"; shift 2
    local before after
    before=$(ls -A "$work" | grep -v '^std')
    timeout 120 "$render" "$@" > "$work/stdout" 2> "$work/stderr"
    local rc=$?
    after=$(ls -A "$work" | grep -v '^std')
    local first
    first=$(head -n 1 "$work/stderr")
    if [ $rc -eq 0 ] || [ $rc -eq 124 ] || [ "$before" != "$after" ] || ! grep -q -- "$pattern" <<< "$first"; then
        fail "$name: rc=$rc, first line: $first"
    else
        passed=$((passed + 1))
    fi
}

expect_render() {
    local name="$1" out="$2"; shift 2
    if timeout 120 "$render" "$@" --out "$out" > "$work/stdout" 2> "$work/stderr" && [ -s "$out" ] \
        && grep -q '^latency: 6 samples' "$work/stdout" && grep -q '^output: *peak' "$work/stdout" \
        && grep -q 'LUFS integrated, .* LU range, .* dBTP true peak' "$work/stdout"; then
        passed=$((passed + 1))
    else
        fail "$name"; cat "$work/stdout" "$work/stderr"
    fi
}

# wav FILE CHANNELS RATE SECONDS AMPLITUDE [FORMAT [DECLARED_FRAMES]]: a 997 Hz
# sine; FORMAT is "pcm16" (default) or "float"; DECLARED_FRAMES sets the length
# the header claims, whatever data follows.
wav() {
    python3 - "$@" <<'PY'
import math, struct, sys
path, channels, rate, seconds, amplitude = sys.argv[1], int(sys.argv[2]), int(sys.argv[3]), float(sys.argv[4]), float(sys.argv[5])
kind = sys.argv[6] if len(sys.argv) > 6 else "pcm16"
frames = int(rate * seconds)
size = 4 if kind == "float" else 2
declared = int(sys.argv[7]) if len(sys.argv) > 7 else frames
data = bytearray()
for i in range(frames):
    x = amplitude * math.sin(2 * math.pi * 997 * i / rate)
    for _ in range(channels):
        data += struct.pack("<f", x) if kind == "float" else struct.pack("<h", max(-32768, min(32767, round(x * 32767))))
align = channels * size
header = b"RIFF" + struct.pack("<I", (36 + declared * align) & 0xffffffff) + b"WAVEfmt "
header += struct.pack("<IHHIIHH", 16, 3 if kind == "float" else 1, channels, rate, rate * align, align, size * 8)
header += b"data" + struct.pack("<I", (declared * align) & 0xffffffff)
open(path, "wb").write(header + data)
PY
}

frames_in() { python3 -c 'import sys, wave; print(wave.open(sys.argv[1]).getnframes())' "$1"; }

expect_render "demo through the VST3" "$work/demo.wav" --plugin "$vst3" --set ignite=0.7
expect_render "file through the LV2 as FLAC" "$work/demo.flac" --plugin "$lv2" --in "$work/demo.wav" --set mireth_enabled=off
expect_render "odd block size, 16 bit" "$work/small-blocks.wav" --plugin "$vst3" --in "$work/demo.wav" --bits 16 --block 100
expect_render "the largest block" "$work/large-blocks.wav" --plugin "$vst3" --in "$work/demo.wav" --block 65536

# The output is as long as the input, whatever the block size.
[ "$(frames_in "$work/small-blocks.wav")" = 576000 ] && [ "$(frames_in "$work/large-blocks.wav")" = 576000 ] \
    && passed=$((passed + 1)) || fail "output length differs from the input's"

# Loudness of a known tone: a 997 Hz sine at -20 dBFS in both channels is -20 LUFS.
wav "$work/tone.wav" 2 48000 5 0.1
expect_render "tone" "$work/tone-out.wav" --plugin "$vst3" --in "$work/tone.wav" --set mireth_enabled=off
grep -A1 '^input:' "$work/stdout" | grep -q -- '-20.0 LUFS integrated, 0.0 LU range' \
    && passed=$((passed + 1)) || { fail "loudness of the -20 dBFS tone"; cat "$work/stdout"; }

# A WAV whose header claims about 2 GB but holds 4000 frames: render what is
# there, quickly, and say so in one line.
wav "$work/liar.wav" 2 48000 0.083333 0.25 pcm16 500000000
if timeout 60 "$render" --plugin "$vst3" --in "$work/liar.wav" --out "$work/liar-out.wav" > "$work/stdout" 2> "$work/stderr" \
    && [ "$(wc -l < "$work/stderr")" -eq 1 ] && grep -q "holds 3999 frames (0.08 s) but its header claims 500000000" "$work/stderr" \
    && [ "$(frames_in "$work/liar-out.wav")" = 3999 ]; then
    passed=$((passed + 1))
else
    fail "header claiming more than the file holds"; cat "$work/stderr"
fi
wav "$work/empty-liar.wav" 2 48000 0 0.25 pcm16 500000000
expect_failure "header claiming audio that is not there" "no audio to render" --plugin "$vst3" --in "$work/empty-liar.wav" --out "$work/out.wav"

# Clipping in integer formats is counted; float output keeps the samples.
wav "$work/hot.wav" 1 48000 1 1.5 float
timeout 120 "$render" --plugin "$vst3" --in "$work/hot.wav" --set mireth_enabled=off --bits 16 --out "$work/hot16.wav" > "$work/stdout" 2> "$work/stderr" \
    && grep -q "^velmar-render: warning: [0-9]* samples above full scale clipped in the 16-bit output" "$work/stderr" \
    && passed=$((passed + 1)) || { fail "clipping warning"; cat "$work/stderr"; }
timeout 120 "$render" --plugin "$vst3" --in "$work/hot.wav" --set mireth_enabled=off --bits 32 --out "$work/hot32.wav" > "$work/stdout" 2> "$work/stderr" \
    && [ ! -s "$work/stderr" ] && passed=$((passed + 1)) || { fail "float output warned"; cat "$work/stderr"; }

# No room for the file (a file-size limit, as a full disk): one line, a
# non-zero exit, no temporary file, and an existing output left as it was.
echo "the previous render" > "$work/kept.wav"
( ulimit -f 400; failures=0; expect_failure "no room for the output" "failed" --plugin "$vst3" --out "$work/kept.wav"; exit $failures ) \
    && passed=$((passed + 1)) || fail "no room for the output"
[ "$(cat "$work/kept.wav")" = "the previous render" ] && passed=$((passed + 1)) || fail "existing output was touched"

# A FLAC file cut short (half of its bytes): render the blocks that are
# there, not the rest as silence, and say so in one line.
"$render" --plugin none --out "$work/whole.flac" > /dev/null 2>&1
head -c $(($(stat -c %s "$work/whole.flac") / 2)) "$work/whole.flac" > "$work/half.flac"
if timeout 120 "$render" --plugin "$vst3" --in "$work/half.flac" --out "$work/half-out.wav" > "$work/stdout" 2> "$work/stderr" \
    && [ "$(wc -l < "$work/stderr")" -eq 1 ] && grep -q "'half.flac' holds [0-9]* frames .* but its header claims 576000 (12.00 s); rendered what is there" "$work/stderr"; then
    held=$(sed -n "s/.*holds \([0-9]*\) frames.*/\1/p" "$work/stderr")
    [ "$held" -gt 100000 ] && [ "$held" -lt 576000 ] && [ "$(frames_in "$work/half-out.wav")" = "$held" ] \
        && passed=$((passed + 1)) || fail "cut FLAC: $held frames said, $(frames_in "$work/half-out.wav") rendered"
else
    fail "FLAC file cut short"; cat "$work/stderr"
fi
rm -f "$work/whole.flac" "$work/half.flac" "$work/half-out.wav"

# Interrupted (Ctrl-C, SIGTERM): the temporary file goes, nothing appears,
# and the tool ends as the signal ends a program. Job control gives the
# render its own process group, so it does not start with SIGINT ignored.
set -m
for signal in INT TERM; do
    "$render" --plugin "$vst3" --block 1 --out "$work/interrupted.wav" > /dev/null 2> "$work/stderr" &
    pid=$!
    for _ in $(seq 600); do
        compgen -G "$work/.interrupted.wav*" > /dev/null && break
        sleep 0.1
    done
    kill -s "$signal" "$pid"
    wait "$pid"
    rc=$?
    left=$(ls -A "$work" | grep interrupted)
    if [ $rc -eq $((128 + $(kill -l "$signal"))) ] && [ -z "$left" ]; then
        passed=$((passed + 1))
    else
        fail "interrupted by SIG$signal: rc=$rc, left: $left"
    fi
done
set +m

wav "$work/slow.wav" 2 4000 1 0.25
expect_failure "rate below the range" "4000 Hz; the plug-in renders properly at 8000 to 384000 Hz" --plugin "$vst3" --in "$work/slow.wav" --out "$work/out.wav"
expect_failure "block too large" "at most 65536" --plugin "$vst3" --block 65537 --out "$work/out.wav"

# Without a plug-in a float file comes back bit for bit (the timing baseline).
if "$render" --plugin none --bits 32 --out "$work/float.wav" > /dev/null 2>&1 \
    && "$render" --plugin none --in "$work/float.wav" --bits 32 --out "$work/through.wav" > "$work/stdout" 2> "$work/stderr" \
    && grep -q '^latency: 0 samples' "$work/stdout" && cmp -s "$work/float.wav" "$work/through.wav"; then
    passed=$((passed + 1))
else
    fail "pass-through"; cat "$work/stderr"
fi

expect_failure "unknown parameter" "no parameter with ID 'punch'" --plugin "$vst3" --set punch=0.5 --out "$work/out.wav"
expect_failure "value out of range" "out of range" --plugin "$vst3" --set ignite=1.5 --out "$work/out.wav"
expect_failure "value not a number" "not a number" --plugin "$vst3" --set ignite=loud --out "$work/out.wav"
expect_failure "malformed setting" "takes ID=VALUE" --plugin "$vst3" --set ignite --out "$work/out.wav"
expect_failure "missing input" "does not exist" --plugin "$vst3" --in "$work/nothing.wav" --out "$work/out.wav"
expect_failure "unreadable input" "cannot read" --plugin "$vst3" --in "$0" --out "$work/out.wav"
mkdir -p "$work/broken.vst3"
expect_failure "plug-in that does not load" "cannot load plug-in" --plugin "$work/broken.vst3" --out "$work/out.wav"
expect_failure "not a plug-in" "neither a .vst3 nor an .lv2" --plugin "$work" --out "$work/out.wav"
expect_failure "unknown edition" "no installed VST3 edition" --plugin Nonesuch --out "$work/out.wav"
expect_failure "unsupported output" "unsupported output format" --plugin "$vst3" --out "$work/out.mp3"
expect_failure "no output" "no output file" --plugin "$vst3"
expect_failure "setting without a plug-in" "needs a plug-in" --plugin none --set ignite=0.5 --out "$work/out.wav"

echo "$passed passed, $failures failed"
[ $failures -eq 0 ]
