"""The playing card (VelmarPokerCard.png) and the maker's logo (VelmarOstrand.jpg)."""
import math

import numpy as np
from PIL import Image, ImageDraw

import gfx
import parts
from gfx import cov

INK = np.array([0.075, 0.065, 0.065], np.float32)
GOLD = np.array([0.74, 0.57, 0.30], np.float32)
RED = np.array([0.50, 0.10, 0.09], np.float32)


def poly_cov(canvas, polys, ss=4):
    """Supersampled coverage of polygons (lists of (x, y)), even-odd free:
    every polygon is filled and their union returned."""
    xs = [p[0] for poly in polys for p in poly]
    ys = [p[1] for poly in polys for p in poly]
    x0, y0 = max(0, int(min(xs)) - 2), max(0, int(min(ys)) - 2)
    x1, y1 = min(canvas.w, int(max(xs)) + 3), min(canvas.h, int(max(ys)) + 3)
    img = Image.new("L", ((x1 - x0) * ss, (y1 - y0) * ss), 0)
    dr = ImageDraw.Draw(img)
    for poly in polys:
        dr.polygon([((x - x0) * ss, (y - y0) * ss) for x, y in poly], fill=255)
    m = np.asarray(img, np.float32).reshape(y1 - y0, ss, x1 - x0, ss).mean(axis=(1, 3)) / 255.0
    return (slice(y0, y1), slice(x0, x1)), m


def spade(cx, cy, s, flip=False):
    """Polygons of a spade of scale s (about 34 s tall) centred near (cx, cy)."""
    sign = -1 if flip else 1
    body = []
    for i in range(240):
        t = 2 * math.pi * i / 240
        x = 16 * math.sin(t) ** 3
        y = 13 * math.cos(t) - 5 * math.cos(2 * t) - 2 * math.cos(3 * t) - math.cos(4 * t)
        body.append((cx + s * x * sign, cy + sign * s * (y - 1)))
    stem = []
    for i in range(21):
        u = i / 20
        stem.append((cx - sign * s * (1.2 + 6.0 * u ** 2.2), cy + sign * s * (2 + 16 * u)))
    for i in range(20, -1, -1):
        u = i / 20
        stem.append((cx + sign * s * (1.2 + 6.0 * u ** 2.2), cy + sign * s * (2 + 16 * u)))
    return [body, stem]


def draw_card():
    Wd, Ht = 1060, 1484
    cv = gfx.Canvas(Wd, Ht)
    X, Y, CW, CH, R = 30, 30, 1000, 1400, 58
    # a soft shadow under the card (stays well below the card's alpha)
    parts.drop_shadow(cv, (X, Y, X + CW, Y + CH), lambda xs, ys: gfx.sd_rrect(xs, ys, X, Y, CW, CH, R),
                      9, 6, 10, 0.38)
    sl, xs, ys = cv.region(X, Y, X + CW, Y + CH, 2)
    d = gfx.sd_rrect(xs, ys, X, Y, CW, CH, R)
    rng = np.random.default_rng(3)
    paper = gfx.noise(rng, *xs.shape, 12.0) * 0.004
    u, v = (xs - X) / CW - 0.5, (ys - Y) / CH - 0.5
    light = 1.0 - 0.05 * (u * u + v * v) - 0.015 * v
    col = np.stack([0.985 * light + paper, 0.972 * light + paper, 0.94 * light + paper], -1)
    cv.over(sl, np.clip(col, 0, 1), cov(d))
    edge = np.clip(1 - np.abs(d + 1.0) / 1.5, 0, 1)
    cv.over(sl, (0.55, 0.5, 0.45), edge * 0.6)
    # frame lines
    for inset, width, colour in ((46, 5.0, GOLD), (60, 2.0, RED)):
        dl = gfx.sd_rrect(xs, ys, X + inset, Y + inset, CW - 2 * inset, CH - 2 * inset, R - inset * 0.6)
        cv.over(sl, colour, np.clip(1 - np.abs(dl) / (width / 2), 0, 1) * 0.9)

    # corner indices
    for flip in (False, True):
        cx = X + 112 if not flip else X + CW - 112
        cy = Y + 160 if not flip else Y + CH - 160
        size = gfx.cap_size("LiberationSerif-Bold.ttf", 118)
        tsl, m = gfx.text_mask(cv, "A", "LiberationSerif-Bold.ttf", size, cx, cy, angle=180 if flip else 0)
        cv.over(tsl, INK, m)
        psl, pm = poly_cov(cv, spade(cx, cy + (125 if not flip else -125), 2.6, flip))
        cv.over(psl, INK, pm)

    # the ace: a large ornate spade
    cx, cy = X + CW / 2, Y + CH / 2 - 40
    big = spade(cx, cy, 17.0)
    bsl, bm = poly_cov(cv, big)
    # soft embossed shadow, ink, then a gold inline and sheen
    sh = gfx.blur(bm, 6)
    shsl = (slice(bsl[0].start + 6, bsl[0].stop + 6), slice(bsl[1].start + 4, bsl[1].stop + 4))
    shsl = (slice(shsl[0].start, min(Ht, shsl[0].stop)), slice(shsl[1].start, min(Wd, shsl[1].stop)))
    cv.over(shsl, (0.3, 0.25, 0.2), sh[: shsl[0].stop - shsl[0].start, : shsl[1].stop - shsl[1].start] * 0.25)
    ys_b, xs_b = np.mgrid[bsl[0], bsl[1]].astype(np.float32)
    sheen = 0.06 * np.exp(-(((xs_b - cx + 90) / 140) ** 2 + ((ys_b - cy + 60) / 200) ** 2))
    ink = np.stack([INK[0] + sheen, INK[1] + sheen, INK[2] + sheen], -1)
    cv.over(bsl, ink, bm)
    inner = spade(cx, cy, 15.6)
    isl, im = poly_cov(cv, inner)
    # gold inline: ring between the two outlines, only on the body
    ring = np.zeros_like(bm)
    ring[isl[0].start - bsl[0].start: isl[0].stop - bsl[0].start,
         isl[1].start - bsl[1].start: isl[1].stop - bsl[1].start] = im
    inline = np.clip(bm - ring, 0, 1)
    inline2 = np.clip(gfx.blur(inline, 1.0) * 2.0 - 0.9, 0, 1) * (ys_b < cy + 17 * 4)
    inner2 = spade(cx, cy, 14.8)
    i2sl, i2m = poly_cov(cv, inner2)
    ring2 = np.zeros_like(bm)
    ring2[i2sl[0].start - bsl[0].start: i2sl[0].stop - bsl[0].start,
          i2sl[1].start - bsl[1].start: i2sl[1].stop - bsl[1].start] = i2m
    gold_line = np.clip(ring - ring2, 0, 1) * (ys_b < cy + 17 * 3)
    cv.over(bsl, GOLD, gold_line)
    # the maker's mark inside the spade
    h = 150
    msl, mm = gfx.brand_mark_cov(cv, cx - h * 0.55, cy - 20, h)
    cv.over(msl, GOLD * 1.15, mm)
    # maker's lettering under the stem
    parts.print_text(cv, "VARNO  TESSELAN", "LiberationSerif-Bold.ttf", 30, cx, Y + CH - 230, RED, tracking=0.28)
    parts.print_text(cv, "VELMAR", "LiberationSerif-Bold.ttf", 30, cx, Y + 230, RED, tracking=0.5)
    return cv


def draw_logo():
    Wd, Ht = 627, 494
    cv = gfx.Canvas(Wd, Ht, (0, 0, 0))
    sl, xs, ys = cv.full()
    u, v = xs / Wd - 0.5, ys / Ht - 0.45
    g = 1.0 - 0.25 * (u * u + v * v)
    cv.c[:] = np.stack([0.95 * g, 0.915 * g, 0.845 * g], -1)
    brown = np.array([0.22, 0.14, 0.08], np.float32)
    ring_sl, rx, ry = cv.region(Wd / 2 - 130, 40, Wd / 2 + 130, 300, 2)
    d = gfx.sd_circle(rx, ry, Wd / 2, 170, 122)
    cv.over(ring_sl, brown, np.clip(1 - np.abs(d) / 3.0, 0, 1))
    h = 150
    msl, m = gfx.brand_mark_cov(cv, Wd / 2 - h * 0.53, 170 - h / 2, h)
    cv.over(msl, brown, m)
    parts.print_text(cv, "OSTRAND", "LiberationSerif-Bold.ttf", 50, Wd / 2, 365, brown, tracking=0.22)
    parts.print_text(cv, "VARNO  TESSELAN", "LiberationSans-Bold.ttf", 16, Wd / 2, 420, brown * 1.6,
                     tracking=0.4)
    return cv
