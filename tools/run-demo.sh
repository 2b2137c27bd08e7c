#!/usr/bin/env bash
# From a fresh machine: install what is needed, build and install all six
# editions (~/.vst3, ~/.lv2, or under PREFIX), then render the demo groove
# through the installed Mireth VST3.
set -euo pipefail
cd "$(dirname "$0")/.."

bash tools/setup.sh
bash tools/build.sh
prefix="${PREFIX:-$HOME}"
cmake --install build --prefix "$prefix" > /dev/null
echo "Installed the editions into $prefix/.vst3 and $prefix/.lv2"

mkdir -p out
VST3_PATH="$prefix/.vst3" ./build/tools/render/velmar-render \
    --plugin Mireth --set ignite=0.6 --out out/mireth-demo.wav
