#!/usr/bin/env bash
# Redraws the README's pictures in docs/ with the preview tool: the Mireth
# edition and the full edition at their default sizes with the demo groove
# playing, and a strip of the other four single-section editions.
# Needs a build (bash tools/build.sh editor-preview) and Xvfb.
set -euo pipefail
cd "$(dirname "$0")/.."

preview=build/tools/preview/editor-preview
frames=$(mktemp -d)
trap 'rm -rf "$frames"' EXIT

shoot() {
    xvfb-run -a -s "-screen 0 1600x900x24" "$preview" --out "$frames" "$@" > /dev/null
}

shoot --edition Mireth --set ignite=0.8 --at 6.4
shoot --edition Master --set weight=0.6 --set heat=0.7 --set air=0.7 --set punch=0.6 --set ignite=0.8 \
      --set limiter_enabled=on --set limiter_threshold=-6 --at 6.4
for setting in Gorm:weight Vessa:heat Lumo:air Krisp:punch; do
    shoot --edition "${setting%%:*}" --set "${setting##*:}=0.8" --at 6.4
done

mkdir -p docs
cp "$frames/Mireth-6.4.png" docs/mireth.png
cp "$frames/Master-6.4.png" docs/master.png
/usr/bin/python3 - "$frames" docs/editions.png <<'PY'
import sys
from PIL import Image
folder, out = sys.argv[1], sys.argv[2]
frames = [Image.open(f"{folder}/{name}-6.4.png").convert("RGB") for name in ("Gorm", "Vessa", "Lumo", "Krisp")]
gap = 12
strip = Image.new("RGB", (sum(f.width for f in frames) + gap * (len(frames) - 1), max(f.height for f in frames)), (255, 255, 255))
x = 0
for f in frames:
    strip.paste(f, (x, 0))
    x += f.width + gap
strip = strip.resize((strip.width * 3 // 4, strip.height * 3 // 4), Image.LANCZOS)
strip.save(out, optimize=True)
PY
echo "wrote docs/mireth.png, docs/master.png, docs/editions.png"
