#!/usr/bin/env bash
# The render tool as a user runs it: good renders and one-line errors that
# never leave an output file behind.
set -u
render="$1"
vst3="$2"
lv2="$3"
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
failures=0
passed=0

expect_failure() {
    local name="$1" pattern="$2"; shift 2
    local before after
    before=$(ls -A "$work" | grep -v '^std')
    "$render" "$@" > "$work/stdout" 2> "$work/stderr"
    local rc=$?
    after=$(ls -A "$work" | grep -v '^std')
    local first
    first=$(head -n 1 "$work/stderr")
    if [ $rc -eq 0 ] || [ "$before" != "$after" ] || ! grep -q -- "$pattern" <<< "$first"; then
        echo "FAIL $name: rc=$rc, first line: $first"; failures=$((failures + 1))
    else
        passed=$((passed + 1))
    fi
}

expect_render() {
    local name="$1" out="$2"; shift 2
    if "$render" "$@" --out "$out" > "$work/stdout" 2> "$work/stderr" && [ -s "$out" ] \
        && grep -q '^latency: [1-9][0-9]* samples' "$work/stdout" && grep -q '^output: *peak' "$work/stdout"; then
        passed=$((passed + 1))
    else
        echo "FAIL $name"; cat "$work/stderr"; failures=$((failures + 1))
    fi
}

expect_render "demo through the VST3" "$work/demo.wav" --plugin "$vst3" --set ignite=0.7
expect_render "file through the LV2 as FLAC" "$work/demo.flac" --plugin "$lv2" --in "$work/demo.wav" --set mireth_enabled=off
expect_render "odd block size, 16 bit" "$work/small-blocks.wav" --plugin "$vst3" --in "$work/demo.wav" --bits 16 --block 100

# Without a plug-in a float file comes back bit for bit (the timing baseline).
if "$render" --plugin none --bits 32 --out "$work/float.wav" > /dev/null 2>&1 \
    && "$render" --plugin none --in "$work/float.wav" --bits 32 --out "$work/through.wav" > "$work/stdout" 2> "$work/stderr" \
    && grep -q '^latency: 0 samples' "$work/stdout" && cmp -s "$work/float.wav" "$work/through.wav"; then
    passed=$((passed + 1))
else
    echo "FAIL pass-through"; cat "$work/stderr"; failures=$((failures + 1))
fi

expect_failure "unknown parameter" "no parameter with ID 'punch'" --plugin "$vst3" --set punch=0.5 --out "$work/out.wav"
expect_failure "value out of range" "out of range" --plugin "$vst3" --set ignite=1.5 --out "$work/out.wav"
expect_failure "value not a number" "not a number" --plugin "$vst3" --set ignite=loud --out "$work/out.wav"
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
