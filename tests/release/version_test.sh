#!/usr/bin/env bash
# A tool's --version: exactly "TOOL VERSION" on standard output, nothing on
# standard error, exit status 0, wherever it stands among other arguments.
#   version_test.sh PROGRAM TOOL VERSION
set -u
program=$1 tool=$2 version=$3
err=$(mktemp)
trap 'rm -f "$err"' EXIT
failures=0
for args in "--version" "--plugin Nowhere --version" "--version --no-such-option"; do
    # On a virtual display: editor-preview is a desktop program.
    # shellcheck disable=SC2086
    out=$(timeout 60 xvfb-run -a "$program" $args 2> "$err")
    rc=$?
    if [ $rc -ne 0 ] || [ "$out" != "$tool $version" ] || [ -s "$err" ]; then
        echo "FAIL '$tool $args': exit $rc, stdout '$out', stderr '$(cat "$err")'"
        failures=$((failures + 1))
    fi
done
[ $failures -eq 0 ] && echo "$tool --version: $tool $version"
exit $failures
