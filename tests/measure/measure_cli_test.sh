#!/usr/bin/env bash
# The measuring tool as a user runs it: a good measurement writes its CSV;
# bad settings give one line and a non-zero exit, and write nothing.
set -u
measure="$1"
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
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

echo "$passed passed, $failures failed"
[ $failures -eq 0 ]
