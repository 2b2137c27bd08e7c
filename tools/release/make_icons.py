#!/usr/bin/python3
"""Draws each edition's application icon from the product's own pictures in
resources/: the edition's emblem (Gorm's torso, Vessa's reel, Lumo's sun,
Krisp's knob, Mireth's lit lamp, the Master's spade card) on the glass screen
of a section plate, as the editor shows its pictures.

    make_icons.py RESOURCES OUTPUT_ROOT

writes OUTPUT_ROOT/<size>x<size>/apps/varno-tesselan-<edition>.png for the
hicolor icon theme's sizes. Deterministic: the same bytes on every run."""

import os
import sys

from PIL import Image, ImageChops, ImageDraw, ImageFilter

SIZES = (16, 24, 32, 48, 64, 128, 256)
MASTER = 512   # every icon is drawn at this size and scaled down

# Boxes (left, top, right, bottom) in the pictures' own pixels; sprites are
# trimmed to their visible pixels after cutting.
EMBLEMS = {
    "gorm":   ("AshmereSprites.png", (395, 240, 630, 430), 0.78),
    "vessa":  ("AshmereSprites.png", (650, 255, 790, 400), 0.78),
    "lumo":   ("VelmarSolarFootage.png", (0, 0, 192, 192), 0.80),
    "krisp":  ("VelmarKnob.png", (0, 0, 384, 384), 0.84),
    "mireth": ("VelmarLed.png", (192, 0, 384, 192), 0.98),
    "velmar-master": ("VelmarPokerCard.png", (40, 40, 1020, 1444), 0.86),
}
# The screen of the Mireth plate on the device's backdrop.
PLATE = ("AshmereBackdrop.png", (1485, 250, 1728, 404))


def trimmed(picture):
    alpha = picture.getchannel("A")
    box = alpha.point(lambda a: 255 if a > 8 else 0).getbbox()
    return picture.crop(box) if box else picture


def rounded_mask(size, radius):
    mask = Image.new("L", (size, size), 0)
    ImageDraw.Draw(mask).rounded_rectangle((0, 0, size - 1, size - 1), radius=radius, fill=255)
    return mask


def tile(resources):
    name, box = PLATE
    metal = Image.open(os.path.join(resources, name)).convert("RGB").crop(box)
    metal = metal.resize((MASTER, MASTER), Image.LANCZOS)
    inset = MASTER // 32
    face = Image.new("RGBA", (MASTER, MASTER), (0, 0, 0, 0))
    body = metal.resize((MASTER - 2 * inset, MASTER - 2 * inset), Image.LANCZOS).convert("RGBA")
    radius = MASTER // 6
    body.putalpha(rounded_mask(body.width, radius))
    # A soft shadow under the tile and a thin light rim, as the plates have.
    shadow = Image.new("RGBA", (MASTER, MASTER), (0, 0, 0, 0))
    shadow.paste((0, 0, 0, 150), (inset, inset + inset // 2), rounded_mask(body.width, radius))
    face = Image.alpha_composite(face, shadow.filter(ImageFilter.GaussianBlur(inset / 2)))
    face.alpha_composite(body, (inset, inset))
    rim = Image.new("RGBA", (MASTER, MASTER), (0, 0, 0, 0))
    ImageDraw.Draw(rim).rounded_rectangle((inset, inset, MASTER - inset - 1, MASTER - inset - 1),
                                          radius=radius, outline=(150, 128, 96, 200), width=max(2, MASTER // 128))
    return Image.alpha_composite(face, rim)


def emblem(resources, edition):
    name, box, share = EMBLEMS[edition]
    picture = Image.open(os.path.join(resources, name)).convert("RGBA").crop(box)
    picture = trimmed(picture)
    limit = int(MASTER * share)
    scale = min(limit / picture.width, limit / picture.height)
    return picture.resize((max(1, round(picture.width * scale)), max(1, round(picture.height * scale))), Image.LANCZOS)


def icon(resources, edition, base):
    picture = emblem(resources, edition)
    drawn = base.copy()
    drawn.alpha_composite(picture, ((MASTER - picture.width) // 2, (MASTER - picture.height) // 2))
    return drawn


def main():
    if len(sys.argv) != 3:
        sys.exit("usage: make_icons.py RESOURCES OUTPUT_ROOT")
    resources, root = sys.argv[1], sys.argv[2]
    base = tile(resources)
    for edition in EMBLEMS:
        drawn = icon(resources, edition, base)
        for size in SIZES:
            folder = os.path.join(root, f"{size}x{size}", "apps")
            os.makedirs(folder, exist_ok=True)
            drawn.resize((size, size), Image.LANCZOS).save(
                os.path.join(folder, f"varno-tesselan-{edition}.png"), optimize=True)


if __name__ == "__main__":
    main()
