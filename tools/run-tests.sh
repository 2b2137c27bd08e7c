#!/usr/bin/env bash
# From a fresh machine: install what is needed, build everything and run
# every test. Tests that need a display start their own Xvfb.
set -euo pipefail
cd "$(dirname "$0")/.."

bash tools/setup.sh
bash tools/build.sh
bash tools/build-windows.sh --editions "Mireth;Master" --no-dist
ctest --test-dir build --output-on-failure --timeout 600
bash tools/run-sanitizers.sh
