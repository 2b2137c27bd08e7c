#!/usr/bin/env bash
# The render tool's delivery work as a user runs it: albums rendered in
# parallel that match single renders, 16-bit output with and without dither,
# and loudness targets with the full edition's true-peak ceiling.
set -u
render="$1"
master="$2"
mireth="$3"
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
failures=0
passed=0

fail() { echo "FAIL $1"; failures=$((failures + 1)); }
pass() { passed=$((passed + 1)); }

# refused NAME PATTERN ARGS...: a one-line error matching PATTERN (followed by
# the usage for a malformed command line, exit code 2), a non-zero exit, and
# no new file anywhere under $work.
refused() {
    local name="$1" pattern="$2"; shift 2
    local before after
    before=$(cd "$work" && find . -path ./std -prune -o -print | sort)
    timeout 300 "$render" "$@" > "$work/std/out" 2> "$work/std/err"
    local rc=$?
    after=$(cd "$work" && find . -path ./std -prune -o -print | sort)
    if [ $rc -eq 0 ] || [ $rc -eq 124 ] || [ "$before" != "$after" ] \
        || { [ $rc -ne 2 ] && [ "$(wc -l < "$work/std/err")" -ne 1 ]; } \
        || ! head -n 1 "$work/std/err" | grep -q -- "$pattern"; then
        fail "$name: rc=$rc, stderr: $(cat "$work/std/err"), new files: $(diff <(echo "$before") <(echo "$after") | grep '^>')"
    else
        pass
    fi
}

# Audio files read in Python: samples as floats (PCM scaled by 1/32768 or
# 1/8388608), by walking the RIFF chunks (the framework writes float WAV
# with an extensible header, which Python's wave module does not read).
cat > "$work/audio.py" <<'PY'
import struct, sys

def read_wav(path):
    data = open(path, "rb").read()
    assert data[:4] == b"RIFF" and data[8:12] == b"WAVE", path
    pos, fmt, samples = 12, None, None
    while pos + 8 <= len(data):
        cid, size = data[pos:pos + 4], struct.unpack("<I", data[pos + 4:pos + 8])[0]
        body = data[pos + 8:pos + 8 + size]
        if cid == b"fmt ":
            tag, channels, rate = struct.unpack("<HHI", body[:8])
            bits = struct.unpack("<H", body[14:16])[0]
            if tag == 0xFFFE:
                tag = struct.unpack("<H", body[24:26])[0]
            fmt = (tag, channels, rate, bits)
        elif cid == b"data":
            samples = body
        pos += 8 + size + (size & 1)
    tag, channels, rate, bits = fmt
    if tag == 3:
        values = list(struct.unpack("<%df" % (len(samples) // 4), samples))
    elif bits == 16:
        values = [v / 32768.0 for v in struct.unpack("<%dh" % (len(samples) // 2), samples)]
    else:
        values = [int.from_bytes(samples[i:i + 3], "little", signed=True) / 8388608.0 for i in range(0, len(samples), 3)]
    return channels, rate, values

def steps(values):
    return [round(v * 32768) for v in values]
PY
mkdir -p "$work/std"

# wav FILE CHANNELS RATE SECONDS AMPLITUDE: a 16-bit 997 Hz sine.
wav() {
    python3 - "$@" <<'PY'
import math, struct, sys
path, channels, rate, seconds, amplitude = sys.argv[1], int(sys.argv[2]), int(sys.argv[3]), float(sys.argv[4]), float(sys.argv[5])
frames = int(rate * seconds)
data = b"".join(struct.pack("<h", round(amplitude * 32767 * math.sin(2 * math.pi * 997 * i / rate))) * channels for i in range(frames))
header = b"RIFF" + struct.pack("<I", 36 + len(data)) + b"WAVEfmt " + struct.pack("<IHHIIHH", 16, 1, channels, rate, rate * channels * 2, channels * 2, 16)
open(path, "wb").write(header + b"data" + struct.pack("<I", len(data)) + data)
PY
}

# The loudness figures of a file as the tool reads them, to two decimals: a
# pass-through album of one, whose table has integrated loudness, range and
# true peak.
figures_of() {
    rm -rf "$work/measure"; mkdir "$work/measure"
    "$render" --plugin none --in "$1" --bits 32 --out-dir "$work/measure" | awk -v f="$(basename "$1")" '$1 == f { print $3, $5, $7 }'
    rm -rf "$work/measure"
}

#------------------------------------------------------------------------------
# Album: three different files (stereo float at 48 kHz, a mono 16-bit tone at
# 44.1 kHz, a 16-bit FLAC) with the same settings, in parallel.
mkdir -p "$work/in" "$work/album" "$work/single"
"$render" --plugin "$mireth" --set ignite=0.9 --bits 32 --out "$work/in/groove.wav" > /dev/null
wav "$work/in/tone.wav" 1 44100 6 0.3
"$render" --plugin none --bits 16 --out "$work/in/quiet.flac" > /dev/null
settings=(--plugin "$master" --set weight=0.4 --set ignite=0.5 --set heat=0.3 --set limiter_enabled=on --set in=-4)

if timeout 300 "$render" "${settings[@]}" --in "$work/in/groove.wav" --in "$work/in/tone.wav" --in "$work/in/quiet.flac" \
        --out-dir "$work/album" > "$work/std/table" 2> "$work/std/err" \
    && [ ! -s "$work/std/err" ] && [ "$(ls "$work/album" | wc -l)" -eq 3 ] \
    && grep -q "^threads: $(( $(nproc) < 3 ? $(nproc) : 3 )) for 3 files" "$work/std/table" \
    && grep -q "^file  *input gain  *loudness  *range  *true peak  *target" "$work/std/table"; then
    pass
else
    fail "album render"; cat "$work/std/table" "$work/std/err"
fi

# Each file rendered on its own is the album's file to the byte, and its
# figures are the table's.
for name in groove.wav tone.wav quiet.flac; do
    row=$(awk -v f="$name" '$1 == f' "$work/std/table")
    if "$render" "${settings[@]}" --in "$work/in/$name" --out "$work/single/$name" > "$work/std/out" 2>&1 \
        && cmp -s "$work/album/$name" "$work/single/$name"; then
        pass
    else
        fail "$name: the album's file differs from its own render"; cat "$work/std/out"
    fi
    # Table: name, gain, "dB", loudness, "LUFS", range, "LU", peak, "dBTP";
    # the single render prints one decimal.
    single=$(sed -n 's/^ *\(-*[0-9.]*\) LUFS integrated, \([0-9.]*\) LU range, \(-*[0-9.]*\) dBTP true peak$/\1 \2 \3/p' "$work/std/out" | tail -1)
    if python3 - "$row" "$single" <<'PY'
import sys
row, single = sys.argv[1].split(), [float(x) for x in sys.argv[2].split()]
assert row[1:3] == ["-4.000", "dB"], row
table = [float(row[3]), float(row[5]), float(row[7])]
assert all(abs(a - b) <= 0.051 for a, b in zip(table, single)), (table, single)
PY
    then pass; else fail "$name: table row '$row' against its own render '$single'"; fi
done

# An album is written whole or not at all: a file that fails in its render
# (its header claims audio that is not there) leaves no file, not even
# those that rendered; a file that cannot be read at all is refused before
# anything renders.
mkdir "$work/album2"
python3 -c "import struct, sys; open(sys.argv[1], 'wb').write(b'RIFF' + struct.pack('<I', 36 + 4000) + b'WAVEfmt ' + struct.pack('<IHHIIHH', 16, 1, 2, 48000, 192000, 4, 16) + b'data' + struct.pack('<I', 4000))" "$work/in/empty.wav"
refused "album with a file that fails" "'.*empty.wav': .*no audio to render" "${settings[@]}" --in "$work/in/groove.wav" \
    --in "$work/in/empty.wav" --in "$work/in/tone.wav" --out-dir "$work/album2"
cp "$0" "$work/in/script.wav"
refused "album with an unreadable file" "cannot read .*script.wav" "${settings[@]}" --in "$work/in/groove.wav" \
    --in "$work/in/script.wav" --out-dir "$work/album2"
rm "$work/in/script.wav" "$work/in/empty.wav"
refused "album into a missing folder" "output folder .* does not exist" "${settings[@]}" --in "$work/in/tone.wav" --out-dir "$work/nowhere"
refused "album over its inputs" "would overwrite the input" "${settings[@]}" --in "$work/in/tone.wav" --in "$work/in/groove.wav" --out-dir "$work/in"
mkdir -p "$work/other"; cp "$work/in/tone.wav" "$work/other/tone.wav"
refused "album with two files of one name" "two --in files are named 'tone.wav'" "${settings[@]}" --in "$work/in/tone.wav" \
    --in "$work/other/tone.wav" --out-dir "$work/album2"
refused "several files into one" "several --in files need --out-dir" "${settings[@]}" --in "$work/in/tone.wav" \
    --in "$work/in/groove.wav" --out "$work/one.wav"

#------------------------------------------------------------------------------
# 16-bit output: without dither each sample is the float render rounded to
# the nearest step; with dither (the default) the low bits change, by one
# step at most, and the same way on every run.
mkdir -p "$work/bits"
for variant in float:--bits:32 plain:--no-dither:--bits:16 dither:--bits:16 dither-again:--bits:16; do
    name=${variant%%:*}
    args=${variant#*:}
    # shellcheck disable=SC2086
    "$render" --plugin "$mireth" --set ignite=0.8 ${args//:/ } --out "$work/bits/$name.wav" > "$work/bits/$name.out" 2>&1 \
        || fail "16-bit render $name"
done
grep -q "16-bit, no dither)" "$work/bits/plain.out" && grep -q "16-bit, TPDF dither)" "$work/bits/dither.out" \
    && pass || fail "the report does not say whether it dithered"
cmp -s "$work/bits/dither.wav" "$work/bits/dither-again.wav" && pass || fail "dither differs between runs"
if python3 - "$work" <<'PY'
import math, sys
sys.path.insert(0, sys.argv[1])
from audio import read_wav, steps
work = sys.argv[1] + "/bits/"
_, _, x = read_wav(work + "float.wav")
_, _, plain = read_wav(work + "plain.wav")
_, _, dither = read_wav(work + "dither.wav")
# Halves round up (Python's round() would take them to even).
expected = [max(-32768, min(32767, math.floor(v * 32768 + 0.5))) for v in x]
mismatch = sum(1 for a, b in zip(steps(plain), expected) if a != b)
assert len(plain) == len(x) == len(dither), (len(plain), len(x), len(dither))
assert mismatch == 0, f"{mismatch} samples of the plain 16-bit output are not the float render rounded"
diff = [a - b for a, b in zip(steps(dither), expected)]
changed = sum(1 for d in diff if d != 0)
assert max(abs(d) for d in diff) == 1, "dither moved a sample by more than one step"
assert changed > len(diff) // 4, f"dither changed only {changed} of {len(diff)} samples"
assert abs(sum(diff) / len(diff)) < 0.01, "dither is biased"
PY
then pass; else fail "16-bit rounding and dither"; fi

# A 16-bit file passed through to 16 bits without dither comes back sample
# for sample (the framework's own conversion would take a step off every
# sample above half scale).
wav "$work/bits/full.wav" 2 48000 1 0.99
"$render" --plugin none --in "$work/bits/full.wav" --bits 16 --no-dither --out "$work/bits/full-out.wav" > /dev/null 2>&1
python3 - "$work" <<'PY' && pass || fail "16-bit pass-through changed samples"
import sys
sys.path.insert(0, sys.argv[1])
from audio import read_wav
_, _, a = read_wav(sys.argv[1] + "/bits/full.wav")
_, _, b = read_wav(sys.argv[1] + "/bits/full-out.wav")
assert a == b, sum(1 for x, y in zip(a, b) if x != y)
PY

#------------------------------------------------------------------------------
# Loudness targets, with the full edition's true-peak ceiling.
mkdir -p "$work/target"
if timeout 300 "$render" --plugin "$master" --set weight=0.4 --set ignite=0.5 --set heat=0.3 --set air=0.4 --set punch=0.4 \
        --target-lufs -14 --out "$work/target/demo.wav" > "$work/std/out" 2> "$work/std/err" \
    && [ ! -s "$work/std/err" ] && grep -q "^gain: *[-+][0-9.]* dB input gain for -14.0 LUFS with the true-peak ceiling at -1.0 dBTP" "$work/std/out"; then
    read -r lufs range peak <<< "$(figures_of "$work/target/demo.wav")"
    python3 -c "import sys; l, p = float(sys.argv[1]), float(sys.argv[2]); assert abs(l + 14) <= 0.1 and p <= -1.0, (l, p)" "$lufs" "$peak" \
        && pass || fail "target -14 LUFS: the file reads $lufs LUFS, $peak dBTP"
else
    fail "target -14 LUFS"; cat "$work/std/out" "$work/std/err"
fi

# The chosen gain, given by hand with the ceiling on, renders the same file.
gain=$(sed -n 's/^gain: *\([-+0-9.]*\) dB.*/\1/p' "$work/std/out")
"$render" --plugin "$master" --set weight=0.4 --set ignite=0.5 --set heat=0.3 --set air=0.4 --set punch=0.4 --set in="$gain" \
    --set limiter_enabled=on --set limiter_true_peak=on --set limiter_ceiling=-1 --out "$work/target/by-hand.wav" > /dev/null 2>&1 \
    && cmp -s "$work/target/demo.wav" "$work/target/by-hand.wav" && pass || fail "the chosen gain $gain by hand renders another file"

# Another ceiling, on an album: every file meets the target.
if timeout 300 "$render" --plugin "$master" --set limiter_ceiling=-2 --target-lufs -16 --in "$work/in/groove.wav" \
        --in "$work/in/tone.wav" --in "$work/in/quiet.flac" --out-dir "$work/target" > "$work/std/out" 2> "$work/std/err" \
    && grep -q "meets -16.0 LUFS, -2.0 dBTP" "$work/std/out" && [ "$(grep -c ' yes$' "$work/std/out")" -eq 3 ]; then
    pass
else
    fail "album with a target"; cat "$work/std/out" "$work/std/err"
fi

refused "a target out of reach" "cannot reach 5.0 LUFS" --plugin "$master" --target-lufs 5 --out "$work/target/loud.wav"
refused "a target with a single-section edition" "needs the full edition" --plugin "$mireth" --target-lufs -14 --out "$work/target/m.wav"
refused "a target and an input gain" "chooses the input gain" --plugin "$master" --target-lufs -14 --set in=3 --out "$work/target/m.wav"
refused "a target with the ceiling off" "true-peak ceiling on" --plugin "$master" --target-lufs -14 --set limiter_true_peak=off --out "$work/target/m.wav"
refused "a target out of range" "invalid loudness target" --plugin "$master" --target-lufs -90 --out "$work/target/m.wav"

echo "$passed passed, $failures failed"
[ $failures -eq 0 ]
