#!/usr/bin/env bash
# The measuring tool as a user runs it: a good measurement writes its CSV;
# bad settings give one line and a non-zero exit, and write nothing.
set -u
measure="$1"
work=$(mktemp -d)
. "$(dirname "$0")/../support/little_room.sh"
trap 'free_little_room; rm -rf "$work"' EXIT
failures=0
passed=0

expect_failure() {
    local name="$1" pattern="$2"; shift 2
    local before after rc
    before=$(ls -A "$work" | grep -v '^std')
    "$measure" "$@" > "$work/stdout" 2> "$work/stderr"
    rc=$?
    after=$(ls -A "$work" | grep -v '^std')
    if [ $rc -eq 0 ] || [ "$before" != "$after" ] || [ "$(wc -l < "$work/stderr")" -ne 1 ] \
        || ! grep -q -- "$pattern" "$work/stderr"; then
        echo "FAIL $name: rc=$rc, stderr: $(cat "$work/stderr")"; failures=$((failures + 1))
    else
        passed=$((passed + 1))
    fi
}

expect_csv() {
    local name="$1" header="$2" rows="$3"; shift 3
    if "$measure" "$@" > "$work/stdout" 2> "$work/stderr" && [ "$(head -n 1 "$work/out.csv")" = "$header" ] \
        && [ "$(($(wc -l < "$work/out.csv") - 1))" -eq "$rows" ]; then
        passed=$((passed + 1))
    else
        echo "FAIL $name: $(cat "$work/stderr")"; head -n 3 "$work/out.csv"; failures=$((failures + 1))
    fi
    rm -f "$work/out.csv"
}

expect_csv "static curve" "input_dbfs,input,output,output_dbfs,gain_db,output_peak_dbfs" 13 \
    static --edition Mireth --set ignite=1 --from -60 --to 12 --step 6 --out "$work/out.csv"
expect_csv "harmonics at 44.1 kHz" "input_dbfs,fundamental_dbfs,gain_db,thd_percent,thd_db,h2_dbc,h3_dbc,h4_dbc,h5_dbc,h6_dbc" 3 \
    harmonics --edition Vessa --rate 44100 --set heat=0.5 --freq 100 --from -20 --to 0 --step 10 --out "$work/out.csv"
if "$measure" aliasing --edition Lumo --set air=1 --fft-order 12 --out "$work/out.csv" --audio "$work/tone.wav" > "$work/stdout" \
    && grep -q "strongest spur" "$work/stdout" && [ -s "$work/tone.wav" ] \
    && "$measure" aliasing --in "$work/tone.wav" --fft-order 12 --out "$work/again.csv" > "$work/stdout"; then
    passed=$((passed + 1))
else
    echo "FAIL aliasing with audio written and read back"; failures=$((failures + 1))
fi
rm -f "$work/out.csv" "$work/again.csv" "$work/tone.wav"

expect_csv "true peak against input gain" "input_gain_db,output_true_peak_dbtp,output_peak_dbfs,output_lufs" 3 \
    truepeak --edition Master --set limiter_enabled=on --from -6 --to 6 --step 6 --seconds 3 --out "$work/out.csv"
expect_failure "true peak of an edition without an input gain" "only the full edition has" truepeak --edition Gorm --out "$work/out.csv"
expect_failure "true peak with the input gain set" "drop --set in=3" truepeak --edition Master --set in=3 --out "$work/out.csv"

expect_failure "rate not a number" "invalid rate 'fast'" response --rate fast --out "$work/out.csv"
expect_failure "rate too low" "invalid rate '4000'" response --rate 4000 --out "$work/out.csv"
expect_failure "rate too high" "invalid rate '400000'" response --rate 400000 --out "$work/out.csv"
expect_failure "unknown edition" "unknown edition 'Nonesuch'" static --edition Nonesuch --out "$work/out.csv"
expect_failure "missing output folder" "does not exist" static --out "$work/no/such/out.csv"
mkdir "$work/folder"
expect_failure "output is a folder" "it is a folder" static --out "$work/folder"
expect_failure "unknown command" "unknown command 'loudness'" loudness --out "$work/out.csv"
expect_failure "option of another command" "unknown option '--hits' for static" static --hits 3 --out "$work/out.csv"
expect_failure "parameter of another edition" "no parameter with ID 'punch'" static --edition Mireth --set punch=1 --out "$work/out.csv"
expect_failure "frequency above Nyquist" "invalid --freq '30000'" harmonics --freq 30000 --out "$work/out.csv"
expect_failure "no output" "no output file" static

# A request that cannot be met is refused, whether its values were given or
# are the defaults.
expect_failure "default tone above the Nyquist frequency" "the default --freq 13700 is outside 1 to 3960" \
    aliasing --rate 8000 --out "$work/out.csv"
expect_failure "default level range upside down" "the default --to 12 is outside 20 to 40" \
    static --from 20 --out "$work/out.csv"
expect_failure "limiter of an edition without one" "the Mireth edition has no limiter" \
    limiter --edition Mireth --out "$work/out.csv"
expect_failure "limiter off by default" "the limiter is off (add --set limiter_enabled=on)" \
    limiter --edition Master --out "$work/out.csv"
expect_failure "limiter switched off" "the limiter is off" \
    limiter --edition Master --set limiter_enabled=off --out "$work/out.csv"
expect_csv "limiter switched on" "time_s,input_peak_dbfs,output_peak_dbfs,limiter_gain_db" 100 \
    limiter --edition Master --set limiter_enabled=on --lead 0.1 --hold 0.3 --tail 0.1 --out "$work/out.csv"

# A rendered file is analysed as it is, at its own rate.
"$measure" aliasing --rate 8000 --freq 1000 --fft-order 12 --out "$work/tone8k.csv" --audio "$work/tone8k.wav" > /dev/null
rm -f "$work/tone8k.csv"
expect_failure "default tone above the file's Nyquist frequency" "the default --freq 13700 is outside 1 to 3960" \
    aliasing --in "$work/tone8k.wav" --fft-order 12 --out "$work/out.csv"
expect_failure "audio asked for from a file analysed" "--audio has no effect with --in" \
    aliasing --in "$work/tone8k.wav" --freq 1000 --fft-order 12 --out "$work/out.csv" --audio "$work/again.wav"
expect_failure "rate given for a file analysed" "--rate has no effect with --in" \
    aliasing --in "$work/tone8k.wav" --freq 1000 --fft-order 12 --rate 8000 --out "$work/out.csv"
rm -f "$work/tone8k.wav"

# No room for the files (a full disk): one line, a non-zero exit, nothing
# left behind, no "wrote", and an existing file kept. The table fits in the
# second folder but its WAV does not: neither appears.
expect_no_room() {
    local name="$1" kb="$2" kept="$3"; shift 3
    little_room "$work/full" "$kb"
    [ -z "$kept" ] || echo "the previous table" > "$work/full/$kept"
    "${little_room_prefix[@]}" "$measure" "$@" > "$work/stdout" 2> "$work/stderr"
    local rc=$? left
    left=$(ls -A "$work/full" | tr '\n' ' ')
    if [ $rc -eq 0 ] || [ "$(wc -l < "$work/stderr")" -ne 1 ] || ! grep -q "failed" "$work/stderr" \
        || grep -q "wrote" "$work/stdout" || [ "$left" != "${kept:+$kept }" ] \
        || { [ -n "$kept" ] && [ "$(cat "$work/full/$kept")" != "the previous table" ]; }; then
        echo "FAIL $name: rc=$rc, left: $left, stderr: $(cat "$work/stderr")"; failures=$((failures + 1))
    else
        passed=$((passed + 1))
    fi
    free_little_room
    rm -rf "$work/full"
}
expect_no_room "no room for the table" 8 kept.csv response --out "$work/full/kept.csv"
expect_no_room "no room for the audio" 48 "" response --out "$work/full/out.csv" --audio "$work/full/out.wav"

echo "$passed passed, $failures failed"
[ $failures -eq 0 ]
