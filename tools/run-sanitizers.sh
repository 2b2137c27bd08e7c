#!/usr/bin/env bash
# Builds and runs the tests under the sanitizers, each in its own build folder:
#   build-asan  clang, AddressSanitizer + UndefinedBehaviorSanitizer (leaks
#               included), with the libFuzzer targets replaying their corpus
#   build-tsan  ThreadSanitizer, for the tests where the audio thread meets
#               the message thread
# Every sanitizer report fails the run. Expects tools/setup.sh to have run.
set -euo pipefail
cd "$(dirname "$0")/.."

configure() {
    local folder=$1; shift
    cmake -S . -B "$folder" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo \
        -DVELMAR_BUILD_BENCHMARKS=OFF -DVELMAR_EDITIONS=Mireth "$@" \
        > "$folder.configure.log" 2>&1 || { cat "$folder.configure.log"; exit 1; }
    rm -f "$folder.configure.log"
}

# ThreadSanitizer needs a fixed address-space layout on kernels with many
# random mmap bits; running without address randomisation gives it one.
fixed_layout=()
if setarch "$(uname -m)" -R true 2>/dev/null; then
    fixed_layout=(setarch "$(uname -m)" -R)
fi

echo "== AddressSanitizer + UndefinedBehaviorSanitizer"
CC=clang CXX=clang++ configure build-asan "-DVELMAR_SANITIZERS=address;undefined" -DVELMAR_FUZZERS=ON
asan_tests=(limiter_tests dsp_tests shell_tests picture_tests controls_tests editor_tests)
ninja -C build-asan "${asan_tests[@]}" state_fuzzer limiter_fuzzer

export ASAN_OPTIONS=detect_leaks=1:abort_on_error=0:halt_on_error=1
export UBSAN_OPTIONS=print_stacktrace=1:halt_on_error=1
for test in "${asan_tests[@]}"; do
    binary=$(find build-asan/tests -type f -name "$test" | head -n 1)
    echo "-- $test"
    "$binary" --gtest_brief=1
done
ctest --test-dir build-asan -R '_fuzzer_corpus$' --output-on-failure

echo "== ThreadSanitizer"
configure build-tsan "-DVELMAR_SANITIZERS=thread"
# (the build runs the test binaries too, to list their tests)
"${fixed_layout[@]}" ninja -C build-tsan editor_tests shell_tests

export TSAN_OPTIONS=halt_on_error=1:second_deadlock_stack=1
"${fixed_layout[@]}" build-tsan/tests/editor/editor_tests --gtest_brief=1 --gtest_filter='EditorLifetime.*'
"${fixed_layout[@]}" build-tsan/tests/shell/shell_tests --gtest_brief=1
