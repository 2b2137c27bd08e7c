#!/usr/bin/env bash
# The Debian package passes lintian without errors; the warnings are shown.
#   lintian_test.sh WORK
set -uo pipefail
work=$1
command -v lintian > /dev/null || { echo "SKIPPED: lintian (Debian package lintian) is not installed"; exit 77; }
deb=$(ls "$work"/out/*.deb)
lintian --allow-root --tag-display-limit 0 --display-info "$deb" > "$work/lintian.log" 2>&1
status=$?
cat "$work/lintian.log"
if grep -q '^E: ' "$work/lintian.log"; then
    echo "FAIL: lintian reports errors"
    exit 1
fi
# Exit status 2 is lintian's own failure (not a finding).
[ $status -ne 2 ] || { echo "FAIL: lintian did not run"; exit 1; }
echo "lintian: no errors, $(grep -c '^W: ' "$work/lintian.log") warnings"
