#!/usr/bin/env bash
# A tool's --version: exactly "TOOL VERSION" on standard output, nothing on
# standard error, exit status 0, whatever else is on the command line.
#   version_test.sh PROGRAM TOOL VERSION
set -u
program=$1 tool=$2 version=$3
failures=0
for args in "--version" "--plugin Nowhere --version" "--version --no-such-option"; do
    # editor-preview is a desktop program: give it a display.
    # shellcheck disable=SC2086
    out=$(timeout 60 xvfb-run -a "$program" $args 2> /tmp/version_test_stderr.$$)
    rc=$?
    err=$(cat /tmp/version_test_stderr.$$)
    if [ $rc -ne 0 ] || [ "$out" != "$tool $version" ] || [ -n "$err" ]; then
        echo "FAIL '$tool $args': exit $rc, stdout '$out', stderr '$err'"
        failures=$((failures + 1))
    fi
done
rm -f /tmp/version_test_stderr.$$
[ $failures -eq 0 ] && echo "$tool --version: $tool $version"
exit $failures
