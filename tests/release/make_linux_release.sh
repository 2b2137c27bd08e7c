#!/usr/bin/env bash
# Makes the staged Linux tree and the Debian package from the build, as
# tools/release.sh does, into WORK for the package and archive tests.
#   make_linux_release.sh BUILD WORK
set -euo pipefail
root=$(cd "$(dirname "$0")/../.." && pwd)
build=$1 work=$2
rm -rf "$work"
mkdir -p "$work"
bash "$root/tools/release/stage-linux.sh" "$build" "$work/stage"
bash "$root/tools/release/make-deb.sh" "$build" "$work/stage" "$work/out"
ls -l "$work"/out/*.deb
