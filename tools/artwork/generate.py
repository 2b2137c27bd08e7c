#!/usr/bin/python3
"""Regenerates the embedded pictures in resources/.

    python3 tools/artwork/generate.py [--out DIR] [--only NAME ...] [--overlay FILE]

Everything is drawn procedurally with fixed seeds, so every run writes the
same bytes.  Needs Debian's python3-pil and python3-numpy and the Liberation
fonts.
"""
import argparse
import os
import sys

from PIL import Image

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))

import gfx  # noqa: E402
import backdrop  # noqa: E402
import knob_lamps  # noqa: E402
import sprites  # noqa: E402
import sun  # noqa: E402
import card_logo  # noqa: E402

HERE = os.path.dirname(os.path.abspath(__file__))
DEFAULT_OUT = os.path.normpath(os.path.join(HERE, "..", "..", "resources"))


def build_backdrop(out):
    img = backdrop.draw_backdrop().image("RGB")
    gfx.save_png(img, os.path.join(out, "AshmereBackdrop.png"))
    return img


def rgba_png(name, fn):
    def build(out):
        img = fn().image("RGBA")
        gfx.save_png(img, os.path.join(out, name))
        return img
    return build


def jpeg(name, fn):
    def build(out):
        img = fn().image("RGB")
        img.save(os.path.join(out, name), format="JPEG", quality=88, optimize=True)
        return img
    return build


TARGETS = {
    "AshmereBackdrop.png": build_backdrop,
    "AshmereSprites.png": rgba_png("AshmereSprites.png", sprites.draw_sprites),
    "VelmarSolarFootage.png": rgba_png("VelmarSolarFootage.png", sun.draw_footage),
    "VelmarSolarPale.png": rgba_png("VelmarSolarPale.png", sun.draw_pale),
    "VelmarSunspots.jpg": jpeg("VelmarSunspots.jpg", sun.draw_sunspots),
    "VelmarOstrand.jpg": jpeg("VelmarOstrand.jpg", card_logo.draw_logo),
    "VelmarPokerCard.png": rgba_png("VelmarPokerCard.png", card_logo.draw_card),
    "VelmarKnob.png": rgba_png("VelmarKnob.png", knob_lamps.draw_knob),
    "VelmarLed.png": rgba_png("VelmarLed.png", knob_lamps.draw_leds),
}


def main():
    ap = argparse.ArgumentParser()
    ap.add_argument("--out", default=DEFAULT_OUT)
    ap.add_argument("--only", nargs="*")
    ap.add_argument("--overlay")
    args = ap.parse_args()
    os.makedirs(args.out, exist_ok=True)
    built = {}
    for name, fn in TARGETS.items():
        if args.only and name not in args.only:
            continue
        built[name] = fn(args.out)
        print("wrote", name, built[name].size, built[name].mode)
    if args.overlay:
        # sheets not redrawn in this run are read back from the output folder
        sheets = [built.get(n) or Image.open(os.path.join(args.out, n))
                  for n in ("AshmereBackdrop.png", "AshmereSprites.png")]
        backdrop.overlay(*sheets).save(args.overlay)
        print("wrote", args.overlay)


if __name__ == "__main__":
    main()
