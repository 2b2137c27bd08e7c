"""The device front (AshmereBackdrop.png) and the overlay check picture."""
import math

import numpy as np
from PIL import Image, ImageDraw

import gfx
import parts
from gfx import cov, rgb

W, H = 2172, 724
SW, SH = W / 2048.0, H / 683.0
S = (SW + SH) / 2.0

# design-space tables (units of the 2048 x 683 space)
COLUMNS = [(365, 229), (605, 276), (893, 231), (1135, 245), (1390, 245)]
BANDS = [(385, 188), (631, 224), (913, 191), (1155, 205), (1410, 205)]
PLATES = [(377, 233, 211, 170), (614, 246, 263, 165), (900, 233, 222, 167),
          (1144, 234, 228, 163), (1399, 233, 231, 165)]
KNOBS = [(434, 402, 94, 94), (702, 419, 86, 86), (963, 405, 92, 92),
         (1210, 403, 94, 94), (1468, 403, 94, 94)]
DIAL_BOUNDS = [(c - 79, 402, 158, 151) for c in (482, 746, 1009, 1257, 1514)]
NAMES = ["GORM", "VESSA", "LUMO", "KRISP", "MIRETH"]
OTHER = {
    "input knob": (104, 481, 68, 68), "output knob": (240, 481, 68, 68),
    "input dial": (94, 446, 88, 105), "output dial": (230, 446, 88, 105),
    "limiter switch": (1891, 203, 60, 30), "threshold fader": (1674, 285, 89, 253),
    "release fader": (1785, 285, 88, 253), "meter": (1893, 253, 61, 281),
    "limiter panel": (1662, 196, 302, 362), "threshold label": (1666, 250, 109, 31),
    "release label": (1787, 250, 92, 31), "card clip": (115, 163, 185, 216),
    "card": (146, 190, 125, 175), "badge": (1447, 580, 136, 30), "lamp": (187, 543, 39, 38),
    "reel left": (617, 249, 125, 125), "reel right": (748, 249, 125, 125),
    "vessa lamp left": (634, 377, 36, 36), "vessa lamp right": (823, 377, 36, 36),
    "fader cap": (1696, 346, 45, 44),
}
EXTRA_BANDS = [(1665, 111, 246, 284), (132, 154, 185, 371)]   # x, width, top, bottom

INK = rgb(0x302011)
CREAM_INK = np.array([0.94, 0.885, 0.78], np.float32)
GOLD = np.array([0.80, 0.64, 0.40], np.float32)


def px(x, y, w, h):
    return x * SW, y * SH, w * SW, h * SH


def rrect_fn(x, y, w, h, r):
    X, Y, Wd, Ht = px(x, y, w, h)
    return (X, Y, X + Wd, Y + Ht), (lambda xs, ys: gfx.sd_rrect(xs, ys, X, Y, Wd, Ht, r * S))


def surface(cv, box, d_fn, base, rng, texture=None, relief=1.0, bevel_w=6.0, shading=None):
    """Fill a shape with a base colour, texture and an edge bevel.
    relief > 0 raised, < 0 recessed."""
    sl, xs, ys = cv.region(*box, pad=3)
    d = d_fn(xs, ys)
    c = cov(d)
    col = np.broadcast_to(np.asarray(base, np.float32), xs.shape + (3,)).copy()
    if texture is not None:
        col *= (1.0 + texture(xs, ys))[..., None]
    if shading is not None:
        col *= shading(xs, ys)[..., None]
    b = gfx.bevel(d, bevel_w)
    col *= (1.0 + relief * 0.35 * b)[..., None]
    cv.over(sl, np.clip(col, 0, 1), c)
    return sl, xs, ys, d


def tex_from(arr):
    """Texture lookup from a full-canvas array."""
    return lambda xs, ys: arr[int(ys[0, 0]):int(ys[-1, 0]) + 1, int(xs[0, 0]):int(xs[0, -1]) + 1]


def ticks(cv, cx, cy, r0, r1, colour, alpha, width, n=11, long_every=5, r_long=None):
    for i in range(n):
        a = math.radians(-144 + 288 * i / (n - 1))
        ro = r_long if (r_long and i % long_every == 0) else r1
        sl, xs, ys = cv.region(cx - ro, cy - ro, cx + ro, cy + ro, 2)
        d = gfx.sd_segment(xs, ys, cx + r0 * math.sin(a), cy - r0 * math.cos(a),
                           cx + ro * math.sin(a), cy - ro * math.cos(a), width / 2)
        cv.over(sl, colour, cov(d) * alpha)


def draw_backdrop():
    rng = np.random.default_rng(20240611)
    cv = gfx.Canvas(W, H, (0, 0, 0))
    sl, xs, ys = cv.full()

    # studio surface behind the device
    u, v = xs / W, ys / H
    base = 0.07 + 0.06 * np.exp(-((u - 0.5) / 0.5) ** 2 - ((v - 0.05) / 0.8) ** 2)
    cv.c[:] = np.stack([base * 1.28, base * 1.0, base * 0.74], -1)

    # full-canvas grain fields (horizontal brushing compresses well and
    # survives the editor's row-wise label erasing)
    brush = parts.brushed(rng, H, W, 50.0, 1.0)
    mottle = gfx.noise(rng, H, W, 22.0)
    stipple = gfx.noise(rng, H, W, 1.4)

    # rubber feet
    for fx in (70, 1908):
        box, fn = rrect_fn(fx, 660, 70, 20, 6)
        surface(cv, box, fn, (0.09, 0.085, 0.08), rng, relief=1.0, bevel_w=3)

    # casing
    cbox, cfn = rrect_fn(10, 66, 2028, 608, 30)
    parts.drop_shadow(cv, cbox, cfn, 9 * S, 0, 9 * S, 0.8)
    cream = np.array([0.93, 0.888, 0.80], np.float32)
    surface(cv, cbox, cfn, cream, rng,
            texture=lambda xs, ys: 0.012 * tex_from(mottle)(xs, ys) + 0.006 * tex_from(stipple)(xs, ys),
            shading=lambda xs, ys: 1.035 - 0.09 * (ys / H) - 0.02 * (xs / W),
            relief=1.0, bevel_w=10 * S)
    sl, xs, ys = cv.region(*cbox, pad=3)
    d = cfn(xs, ys)
    cv.over(sl, (0.25, 0.2, 0.15), np.clip(1 - np.abs(d + 0.3) / 1.0, 0, 1) * 0.7)
    # a seam where the front plate meets the case wrap
    seam = gfx.sd_rrect(xs, ys, *px(22, 78, 2004, 584), 22 * S)
    cv.shade(sl, 1 - 0.16 * np.clip(1 - np.abs(seam) / 0.9, 0, 1))
    cv.shade(sl, 1 + 0.10 * np.clip(1 - np.abs(seam - 1.3) / 0.9, 0, 1))

    draw_handle(cv, rng)
    draw_grille(cv)
    draw_left_panel(cv, rng, brush)
    draw_rack(cv, rng, brush)
    draw_limiter(cv, rng, brush)
    draw_badge(cv)
    return cv


def draw_handle(cv, rng):
    # shadow of the whole handle on the wall and the case top
    box, fn = rrect_fn(700, 14, 648, 40, 18)
    parts.drop_shadow(cv, box, fn, 6 * S, 0, 10 * S, 0.55)
    # brackets (cast, painted like the case)
    for bx in (700, 1284):
        box, fn = rrect_fn(bx, 34, 64, 44, 9)
        parts.drop_shadow(cv, box, fn, 3 * S, 0, 3 * S, 0.5)
        surface(cv, box, fn, (0.88, 0.84, 0.76), rng,
                shading=lambda xs, ys: 1.05 - 0.18 * ((ys - 34 * SH) / (44 * SH)), bevel_w=5 * S)
        for sx in (bx + 14, bx + 50):
            parts.screw(cv, sx * SW, 64 * SH, 4.2 * S, 0.4 + sx * 0.01)
    # the grip: leather over a bar
    X0, X1 = 738 * SW, 1310 * SW
    Y0, Y1 = 19 * SH, 47 * SH
    sl, xs, ys = cv.region(X0, Y0, X1, Y1, 3)
    d = gfx.sd_segment(xs, ys, X0 + 14 * S, (Y0 + Y1) / 2, X1 - 14 * S, (Y0 + Y1) / 2, (Y1 - Y0) / 2)
    ny = np.clip((ys - (Y0 + Y1) / 2) / ((Y1 - Y0) / 2), -1, 1)
    lam = np.clip(0.35 - 0.75 * ny + 0.25 * np.sqrt(1 - ny * ny), 0, 1.2)
    grain = gfx.noise(rng, *xs.shape, 1.0) * 0.05
    leather = np.array([0.24, 0.15, 0.09], np.float32)
    col = leather * (0.55 + 0.7 * lam + grain)[..., None]
    spec = np.exp(-((ny + 0.5) / 0.18) ** 2) * 0.18
    col += spec[..., None]
    cv.over(sl, np.clip(col, 0, 1), cov(d))
    # stitching
    for sy in (Y0 + 4.2 * S, Y1 - 4.2 * S):
        phase = np.mod(xs - X0, 9.0 * S)
        dash = (phase > 2.0 * S) * (np.abs(ys - sy) < 0.9) * (d < -2.5 * S)
        cv.over(sl, (0.78, 0.66, 0.48), dash * 0.85)
    # rollers: chrome cylinders with knurled ends
    for rx in (708, 1296):
        RX0, RX1 = rx * SW, (rx + 44) * SW
        RY0, RY1 = 12 * SH, 54 * SH
        sl, xs, ys = cv.region(RX0, RY0, RX1, RY1, 3)
        d = gfx.sd_rrect(xs, ys, RX0, RY0, RX1 - RX0, RY1 - RY0, 6 * S)
        nx = np.clip((xs - (RX0 + RX1) / 2) / ((RX1 - RX0) / 2), -1, 1)
        chrome = (0.42 + 0.42 * np.exp(-((nx + 0.45) / 0.22) ** 2) + 0.22 * np.exp(-((nx - 0.55) / 0.3) ** 2)
                  - 0.25 * np.exp(-((nx - 0.05) / 0.2) ** 2))
        knurl = ((ys < RY0 + 8 * S) | (ys > RY1 - 8 * S)) * (0.5 + 0.5 * np.cos(xs * 2.2)) * 0.15
        vshade = 1.0 - 0.2 * ((ys - RY0) / (RY1 - RY0))
        col = np.stack([chrome * 0.98, chrome * 0.97, chrome * 0.95], -1) * (vshade - knurl)[..., None]
        cv.over(sl, np.clip(col, 0, 1), cov(d))
        cv.over(sl, (0.1, 0.09, 0.08), np.clip(1 - np.abs(d + 0.3) / 0.9, 0, 1) * 0.7)


def draw_grille(cv):
    y0, hgt = 112, 46
    xs_slots = [600 + 18 * i for i in range(48)]
    for x in xs_slots:
        X, Y, Wd, Ht = px(x, y0, 7, hgt)
        sl, xs, ys = cv.region(X, Y, X + Wd, Y + Ht, 4)
        d = gfx.sd_rrect(xs, ys, X, Y, Wd, Ht, 3.5 * S)
        # lit lower lip, dark upper wall, black inside
        lip = cov(gfx.sd_rrect(xs, ys, X, Y + 1.6, Wd, Ht, 3.5 * S)) * (1 - cov(d))
        cv.shade(sl, 1 + 0.22 * lip)
        cv.over(sl, (0.07, 0.055, 0.045), cov(d))
        wall = cov(d) * np.clip(1 - (ys - Y) / (9 * S), 0, 1)
        cv.over(sl, (0.28, 0.23, 0.18), wall * 0.6)
    for x in (580, 1470):
        parts.screw(cv, x * SW, 135 * SH, 5 * S, 0.3 + x * 0.001)


def recess(cv, box, fn, base, rng, tex, depth=1.0, bevel_w=5.0, sigma=4.0, dy=4.0):
    sl, xs, ys, d = surface(cv, box, fn, base, rng, texture=tex, relief=-0.8 * depth, bevel_w=bevel_w)
    parts.inner_shadow(cv, sl, d, sigma, sigma * 0.4, dy, 0.45 * depth)
    # the case lip catches light along the lower edge of the recess
    cv.shade(sl, 1 + 0.35 * np.clip(1 - np.abs(d - 1.0) / 1.0, 0, 1) * np.clip(gfx.gradient(d)[1], 0, 1))
    return sl, xs, ys, d


def draw_left_panel(cv, rng, brush):
    box, fn = rrect_fn(30, 88, 322, 566, 16)
    champagne = np.array([0.865, 0.822, 0.745], np.float32)
    recess(cv, box, fn, champagne, rng, lambda xs, ys: 0.022 * tex_from(brush)(xs, ys))

    parts.print_text(cv, "VARNO  TESSELAN", "LiberationSans-Bold.ttf", 8.5 * S, 191 * SW, 104 * SH,
                     INK * 0.9 + 0.1, tracking=0.32)
    parts.print_text(cv, "VELMAR", "LiberationSerif-Bold.ttf", 27 * S, 191 * SW, 133 * SH, INK,
                     tracking=0.16, emboss=(0.25, 0.5))

    # card well: bronze bezel around a felt bed
    box, fn = rrect_fn(106, 154, 203, 234, 11)
    parts.drop_shadow(cv, box, fn, 3 * S, 1, 3 * S, 0.45)
    surface(cv, box, fn, (0.36, 0.26, 0.16), rng, relief=1.2, bevel_w=5 * S,
            shading=lambda xs, ys: 1.1 - 0.25 * (ys - 154 * SH) / (234 * SH))
    box, fn = rrect_fn(115, 163, 185, 216, 5)
    felt_tex = gfx.noise(rng, H, W, 6.0, 0.6) * 0.03 + gfx.noise(rng, H, W, 0.7, 0.3) * 0.025
    sl, xs, ys, d = surface(cv, box, fn, (0.105, 0.25, 0.19), rng,
                            texture=lambda xs, ys: tex_from(felt_tex)(xs, ys), relief=-1.0, bevel_w=2)
    X, Y, Wd, Ht = px(115, 163, 185, 216)
    vign = np.exp(-(((xs - X - Wd / 2) / (Wd * 0.75)) ** 2 + ((ys - Y - Ht / 2) / (Ht * 0.75)) ** 2))
    cv.shade(sl, 0.7 + 0.35 * vign, cov(d))
    parts.inner_shadow(cv, sl, d, 5 * S, 2, 5 * S, 0.6)
    draw_emblem(cv)

    # input / output
    for cx, label in ((138, "INPUT"), (274, "OUTPUT")):
        parts.print_text(cv, label, "LiberationSans-Bold.ttf", 10.5 * S, cx * SW, 431 * SH, INK,
                         tracking=0.14)
        knob_seat(cv, cx * SW, 515 * SH, 34 * S, INK, on_dark=False)
    parts.lamp_bezel(cv, 206.5 * SW, 562 * SH, 12.2 * S, 14.8 * S)
    parts.print_text(cv, "OVER", "LiberationSans-Bold.ttf", 6.2 * S, 206.5 * SW, 588 * SH, INK,
                     tracking=0.2)
    parts.print_text(cv, "MASTER  FINISHER", "LiberationSans-Bold.ttf", 8.0 * S, 191 * SW, 620 * SH,
                     INK * 0.9 + 0.1, tracking=0.3)
    for sx, sy in ((46, 104), (336, 104), (46, 638), (336, 638)):
        parts.screw(cv, sx * SW, sy * SH, 5.5 * S, (sx * 7 + sy) * 0.01)


def draw_emblem(cv):
    """The playing-card emblem printed in gold on the felt."""
    X, Y, Wd, Ht = px(146, 190, 125, 175)
    sl, xs, ys = cv.region(X, Y, X + Wd, Y + Ht, 3)
    d = gfx.sd_rrect(xs, ys, X, Y, Wd, Ht, 9 * S)
    line = np.clip(1.0 - np.abs(d + 0.9 * S) / (1.0 * S), 0, 1)
    d2 = gfx.sd_rrect(xs, ys, X + 8 * S, Y + 8 * S, Wd - 16 * S, Ht - 16 * S, 5 * S)
    line2 = np.clip(1.0 - np.abs(d2) / (0.5 * S), 0, 1)
    cv.over(sl, GOLD, np.maximum(line, line2) * 0.8)
    # the maker's mark in the middle, pips in the corners
    h = 46 * S
    msl, m = gfx.brand_mark_cov(cv, X + Wd / 2 - h / 2, Y + Ht / 2 - h / 2, h)
    cv.over(msl, GOLD, m * 0.85)
    for (px_, py_) in ((X + 17 * S, Y + 19 * S), (X + Wd - 17 * S, Y + Ht - 19 * S)):
        psl, pxs, pys = cv.region(px_ - 6, py_ - 8, px_ + 6, py_ + 8, 2)
        dd = (np.abs(pxs - px_) / (5 * S) + np.abs(pys - py_) / (7 * S) - 1) * 4 * S
        cv.over(psl, GOLD, cov(dd) * 0.85)


def knob_seat(cv, cx, cy, r, colour, on_dark):
    """Recessed seat and printed scale around a knob of radius r (pixels)."""
    sl, xs, ys = cv.region(cx - r * 1.2, cy - r * 1.2, cx + r * 1.2, cy + r * 1.2, 3)
    d = gfx.sd_circle(xs, ys, cx, cy, r * 1.05)
    cv.shade(sl, 0.8 if not on_dark else 0.6, cov(d))
    lip = np.clip(1 - np.abs(gfx.sd_circle(xs, ys, cx, cy + 1.0, r * 1.05)) / 1.0, 0, 1) * ((ys - cy) > 0)
    cv.shade(sl, 1 + (0.25 if not on_dark else 0.6) * lip)
    ticks(cv, cx, cy, r * 1.14, r * 1.26, colour, 0.75 if not on_dark else 0.6, max(1.2, r * 0.035),
          r_long=r * 1.34)


def draw_rack(cv, rng, brush):
    box, fn = rrect_fn(357, 186, 1286, 382, 7)
    sl, xs, ys, d = surface(cv, box, fn, (0.075, 0.066, 0.058), rng, relief=-1.0, bevel_w=3)
    parts.inner_shadow(cv, sl, d, 4, 1, 4, 0.7)
    # rails visible between the modules
    for ry in (189, 552):
        rbox, rfn = rrect_fn(360, ry, 1280, 13, 2)
        surface(cv, rbox, rfn, (0.30, 0.285, 0.26), rng, relief=1.0, bevel_w=2,
                texture=lambda xs, ys: 0.03 * tex_from(brush)(xs, ys))
    for s in range(5):
        draw_module(cv, rng, brush, s)


def draw_module(cv, rng, brush, s):
    cx, cw = COLUMNS[s]
    box, fn = rrect_fn(cx, 195, cw, 364, 5)
    parts.drop_shadow(cv, box, fn, 2.5 * S, 1.2, 3 * S, 0.75)
    face = np.array([0.17, 0.15, 0.135], np.float32)
    sl, xs, ys, d = surface(cv, box, fn, face, rng,
                            texture=lambda xs, ys: 0.045 * tex_from(brush)(xs, ys),
                            shading=lambda xs, ys: 1.1 - 0.2 * (ys - 195 * SH) / (364 * SH),
                            relief=1.6, bevel_w=3 * S)
    cv.over(sl, (0.04, 0.035, 0.03), np.clip(1 - np.abs(d + 0.2) / 0.8, 0, 1) * 0.8)

    bx, bw = BANDS[s]
    parts.print_text(cv, NAMES[s], "LiberationSans-Bold.ttf", 17.5 * S, (bx + bw / 2) * SW, 217.5 * SH,
                     CREAM_INK, tracking=0.14, emboss=(0.6, 0.0))

    # display window
    x, y, w, h = PLATES[s]
    margin = min(2.2, cx + cw - (x + w) - 0.2)
    X, Y, Wd, Ht = px(x, y, w, h)
    m = margin * S
    sl, xs, ys = cv.region(X - m, Y - m, X + Wd + m, Y + Ht + m, 3)
    dl = gfx.sd_rrect(xs, ys, X - m, Y - m, Wd + 2 * m, Ht + 2 * m, 6 * S)
    lip = np.clip(gfx.gradient(dl)[1], 0, 1) * np.clip(1 - np.abs(dl + 0.6) / 1.2, 0, 1)
    cv.over(sl, (0.03, 0.027, 0.025), cov(dl))
    cv.shade(sl, 1 + 5.0 * lip)
    dg = gfx.sd_rrect(xs, ys, X, Y, Wd, Ht, 4 * S)
    u = (xs - X) / Wd - 0.5
    v = (ys - Y) / Ht - 0.5
    glow = np.exp(-(u * u * 2.2 + v * v * 2.6))
    glass = np.stack([0.030 + 0.030 * glow, 0.027 + 0.024 * glow, 0.025 + 0.019 * glow], -1)
    cv.over(sl, glass, cov(dg))
    # inner shadow from the window's top edge and a faint sheen
    sh = np.clip(1 - (ys - Y) / (10 * S), 0, 1) ** 2
    cv.shade(sl, 1 - 0.5 * sh, cov(dg))
    sheen = np.exp(-(((u + v * 0.8) + 0.32) / 0.09) ** 2) * np.clip(0.4 - v, 0, 1)
    cv.over(sl, (1, 0.95, 0.88), sheen * 0.045 * cov(dg))

    kx, ky, kw, kh = KNOBS[s]
    knob_seat(cv, (kx + kw / 2) * SW, (ky + kh / 2) * SH, kw / 2 * S, CREAM_INK, on_dark=True)

    for sx in (cx + 9.5, cx + cw - 9.5):
        for sy in (203.5, 550.5):
            parts.screw(cv, sx * SW, sy * SH, 4.0 * S, (sx + sy * 3) * 0.013, metal=(0.62, 0.6, 0.57))


def draw_limiter(cv, rng, brush):
    # The printed "THRESHOLD" starts three units inside the panel's left
    # edge, and the editor erases it by blending the pixels just outside it
    # across: the panel keeps its edge shading within a pixel or so there.
    box, fn = rrect_fn(1662, 196, 302, 362, 17.8)
    champagne = np.array([0.865, 0.822, 0.745], np.float32)
    sl, xs, ys, d = surface(cv, box, fn, champagne, rng, texture=lambda xs, ys: 0.022 * tex_from(brush)(xs, ys),
                            relief=-0.8, bevel_w=1.2)
    top = 196 * SH
    cv.shade(sl, 1 - 0.35 * np.exp(-np.clip(ys - top, 0, None) / (5 * S)), cov(d))
    cv.over(sl, (0.2, 0.15, 0.1), np.clip(1 - np.abs(d + 0.2) / 0.8, 0, 1) * 0.55)
    cv.shade(sl, 1 + 0.35 * np.clip(1 - np.abs(d - 1.0) / 1.0, 0, 1) * np.clip(gfx.gradient(d)[1], 0, 1))
    # heading
    w1 = parts.print_text(cv, "CORVATH", "LiberationSans-Bold.ttf", 11 * S, 1679 * SW, 219 * SH, INK,
                          tracking=0.1, align="left")
    parts.print_text(cv, "LIMITER", "LiberationSans-Regular.ttf", 11 * S, 1679 * SW + w1 + 6 * S,
                     219 * SH, INK, tracking=0.1, align="left")
    parts.print_text(cv, "THRESHOLD", "LiberationSans-Bold.ttf", 9.5 * S, 1720.5 * SW, 265.5 * SH, INK,
                     tracking=0.05)
    # switch recess
    box, fn = rrect_fn(1887, 199, 68, 38, 9)
    sl, xs, ys, d = surface(cv, box, fn, (0.55, 0.5, 0.44), rng, relief=-1.0, bevel_w=3)
    parts.inner_shadow(cv, sl, d, 2.5, 0.5, 2.5, 0.5)
    # meter bezel and window
    box, fn = rrect_fn(1888, 248, 71, 291, 10)
    parts.drop_shadow(cv, box, fn, 2.5 * S, 1, 2.5 * S, 0.5)
    surface(cv, box, fn, (0.40, 0.30, 0.20), rng, relief=1.3, bevel_w=4 * S,
            shading=lambda xs, ys: 1.1 - 0.25 * (ys - 248 * SH) / (291 * SH))
    box, fn = rrect_fn(1893, 253, 61, 281, 7)
    sl, xs, ys, d = surface(cv, box, fn, rgb(0x382519), rng, relief=-0.5, bevel_w=2)
    parts.inner_shadow(cv, sl, d, 3, 1, 3, 0.6)
    # right-hand vents
    for i in range(21):
        X, Y, Wd, Ht = px(1982, 236 + 14 * i, 34, 5)
        sl, xs, ys = cv.region(X, Y, X + Wd, Y + Ht, 3)
        d = gfx.sd_rrect(xs, ys, X, Y, Wd, Ht, 2.5 * S)
        lip = cov(gfx.sd_rrect(xs, ys, X, Y + 1.5, Wd, Ht, 2.5 * S)) * (1 - cov(d))
        cv.shade(sl, 1 + 0.22 * lip)
        cv.over(sl, (0.07, 0.055, 0.045), cov(d))


def draw_badge(cv):
    box, fn = rrect_fn(1447, 580, 136, 30, 12.9)
    parts.drop_shadow(cv, box, fn, 2 * S, 0.5, 2 * S, 0.5)
    X, Y, Wd, Ht = px(1447, 580, 136, 30)
    sl, xs, ys = cv.region(X, Y, X + Wd, Y + Ht, 3)
    d = fn(xs, ys)
    enamel = np.stack([0.07 + 0 * xs, 0.075 + 0 * xs, 0.085 + 0 * xs], -1)
    enamel *= (1.4 - 0.6 * (ys - Y) / Ht)[..., None]
    cv.over(sl, enamel, cov(d))
    ring = np.clip(1 - np.abs(d + 1.2 * S) / (0.8 * S), 0, 1)
    cv.over(sl, rgb(0xad895b), ring)
    msl, m = gfx.brand_mark_cov(cv, 1467 * SW, 586 * SH, 18 * SH)
    cv.over(msl, rgb(0xe8d2a0), m)
    parts.print_text(cv, "Ostrand", "LiberationSans-Bold.ttf", 11.8 * S, 1526 * SW, 595 * SH, rgb(0xe8d2a0),
                     tracking=0.02)
    parts.lamp_bezel(cv, 1569 * SW, 595 * SH, 4.9 * S, 5.9 * S)


def overlay(img, sprites):
    """The backdrop with the sprite sheet laid over it and every design
    rectangle outlined, for checking register."""
    out = Image.alpha_composite(img.convert("RGBA"), sprites.convert("RGBA")).convert("RGB")
    dr = ImageDraw.Draw(out)

    def rect(r, colour):
        x, y, w, h = r
        dr.rectangle([x * SW, y * SH, (x + w) * SW - 1, (y + h) * SH - 1], outline=colour)

    for s in range(5):
        rect((COLUMNS[s][0], 195, COLUMNS[s][1], 364), (0, 160, 255))
        rect((BANDS[s][0], 198, BANDS[s][1], 39), (255, 0, 255))
        rect(PLATES[s], (0, 255, 0))
        rect(KNOBS[s], (255, 255, 0))
        rect(DIAL_BOUNDS[s], (255, 128, 0))
    for name, r in OTHER.items():
        rect(r, (255, 40, 40))
    for x, w, t, b in EXTRA_BANDS:
        rect((x, t, w, b - t), (255, 0, 255))
    return out
