"""The sprite sheet (AshmereSprites.png): pictures in register with the
backdrop -- Gorm's torso, Vessa's two reels and the fader cap."""
import math

import numpy as np

import gfx
from gfx import cov
from knob_lamps import lambert, specular

W, H = 2172, 724
SW, SH = W / 2048.0, H / 683.0


def cut(x, y, w, h):
    """Pixel box of a design rectangle, rounded the way the editor cuts it."""
    return (int(round(x * SW)), int(round(y * SH)), int(round(w * SW)), int(round(h * SH)))


def smax(a, b, k):
    hh = np.maximum(k - np.abs(a - b), 0) / k
    return np.maximum(a, b) + hh * hh * k * 0.25


def draw_torso(w, h, k=4):
    cv = gfx.Canvas(w * k, h * k)
    sl, xs, ys = cv.full()
    X, Y = xs / k, ys / k
    cx = w / 2.0
    sx = w / 224.0
    sy = h / 180.0
    # silhouette: neck, shoulders, arm stumps, chest and waist
    outline = [
        (0, 24, 22, 26), (0, 46, 68, 22), (-76, 58, 28, 29), (76, 58, 28, 29),
        (-87, 84, 20, 31), (87, 84, 20, 31), (0, 92, 72, 56), (0, 140, 52, 40),
        (-46, 130, 22, 40), (46, 130, 22, 40), (0, 160, 56, 24),
    ]
    dist = np.full_like(X, 1e9)
    for bx, by, rx, ry in outline:
        dist = np.minimum(dist, gfx.sd_ellipse(X, Y, cx + bx * sx, by * sy, rx * sx, ry * sy))
    dist = np.maximum(dist, 8 * sy - Y)
    dist = np.maximum(dist, Y - 175 * sy)
    sil = cov(dist * k)
    base = gfx.blur(sil, 11 * k)
    # muscle masses modelled on top of the smooth body
    muscles = [
        (0, 20, 17, 22, 0.55), (-30, 46, 30, 12, 0.35), (30, 46, 30, 12, 0.35),
        (-76, 58, 27, 27, 0.75), (76, 58, 27, 27, 0.75),
        (-88, 86, 17, 26, 0.5), (88, 86, 17, 26, 0.5),
        (-32, 71, 37, 23, 0.85), (32, 71, 37, 23, 0.85),
        (-58, 104, 20, 36, 0.45), (58, 104, 20, 36, 0.45),
        (-43, 142, 18, 30, 0.45), (43, 142, 18, 30, 0.45),
    ]
    for row_y, amp in ((103, 0.26), (122, 0.26), (141, 0.24), (158, 0.18)):
        muscles += [(-13, row_y, 14, 11, amp), (13, row_y, 14, 11, amp)]
    bumps = np.zeros_like(X)
    for bx, by, rx, ry, amp in muscles:
        q = ((X - (cx + bx * sx)) / (rx * sx)) ** 2 + ((Y - by * sy) / (ry * sy)) ** 2
        bumps += amp * np.exp(-2.2 * q)
    hmap = base * 1.0 + 0.55 * bumps * sil
    # navel and the groove down the middle of the belly
    hmap -= 0.10 * np.exp(-(((X - cx) / (3 * sx)) ** 2 + ((Y - 156 * sy) / (3.5 * sy)) ** 2))
    hmap -= 0.035 * np.exp(-((X - cx) / (4.0 * sx)) ** 2) * np.clip((Y - 92 * sy) / (12 * sy), 0, 1)
    alpha = cov(dist * k)
    hs = 30.0 * sx
    hp = hmap * hs * k
    gy, gx = np.gradient(hp)
    nx, ny, nz = -gx, -gy, np.ones_like(gx)
    lam = lambert(nx, ny, nz)
    spec = specular(nx, ny, nz, 14) * 0.7
    # occlusion in the grooves between muscles
    ao = np.clip(1 - 4.0 * (gfx.blur(hmap, 5 * k) - hmap), 0.3, 1)
    # warm rim from the plate's glow, strongest on edges facing down/out
    nl = np.sqrt(nx * nx + ny * ny + nz * nz)
    rim = np.clip((nx * 0.0 + ny * 0.55 - 0.0) / nl, 0, 1) ** 1.5 + np.clip(np.abs(nx) / nl - 0.55, 0, 1)
    bronze = np.array([0.60, 0.36, 0.17], np.float32)
    col = bronze * (0.12 + 1.05 * lam ** 1.4 * ao)[..., None]
    col += np.array([1.0, 0.83, 0.55]) * (0.55 * spec * ao)[..., None]
    col += np.array([1.0, 0.55, 0.12]) * (0.35 * rim * ao)[..., None]
    col *= (0.5 + 0.5 * gfx.smoothstep(0, 9 * sx, -dist))[..., None]
    # darker toward the cut planes
    col *= (1 - 0.35 * np.clip((Y - 160 * sy) / (15 * sy), 0, 1))[..., None]
    cv.c = (np.clip(col, 0, 1) * alpha[..., None]).astype(np.float32)
    cv.a = alpha.astype(np.float32)
    return cv.downsample(k)


def draw_reel(w, h, fill, seed, k=4):
    cv = gfx.Canvas(w * k, h * k)
    sl, xs, ys = cv.full()
    c = np.array([w / 2.0, h / 2.0]) * k
    R = min(w, h) * 0.49 * k
    dx, dy = (xs - c[0]) / R, (ys - c[1]) / R
    r = np.hypot(dx, dy)
    th = np.arctan2(dy, dx)
    px1 = k / R              # one output pixel in unit radii
    # tape pack, seen through the windows
    rt = fill
    tape = cov((r - rt) / px1)
    rng = np.random.default_rng(seed)
    rings = gfx.noise(rng, 1, 2048, 3.0)[0]
    ri = np.clip((r * 1200).astype(np.int64), 0, 2047)
    tcol = np.array([0.24, 0.15, 0.095]) * (0.9 + 0.12 * rings[ri])[..., None]
    sheen = np.abs(np.cos(th + 0.95)) ** 10 * 0.12
    tcol = tcol + sheen[..., None] * np.array([1.0, 0.8, 0.6])
    cv.over(sl, np.clip(tcol, 0, 1), tape)
    # flange with three windows
    wedge = np.full_like(r, 1e9)
    for i in range(3):
        a0 = i * 2 * math.pi / 3 + 0.3
        da = np.angle(np.exp(1j * (th - a0)))
        wedge = np.minimum(wedge, np.abs(da))
    half = math.radians(38)
    # distance (in unit radii) into a window: annulus 0.36..0.86 cut by the wedge
    d_ann = np.maximum(0.36 - r, r - 0.86)
    d_wedge = (wedge - half) * np.maximum(r, 0.3)
    d_win = np.maximum(d_ann, d_wedge)
    rounding = 0.06
    d_win = d_win + rounding
    inside_win = cov((np.maximum(d_win, 0) - rounding) / px1)  # rounded window
    flange_a = cov((r - 1.0) / px1) * (1 - inside_win)
    # spun aluminium lighting, rotating with the reel is fine
    spun = 0.72 + 0.06 * rings[np.clip((r * 700).astype(np.int64), 0, 2047)]
    thl = math.atan2(-0.58, -0.42)
    spun += 0.16 * np.abs(np.cos(th - thl)) ** 16 - 0.06
    fcol = np.stack([spun, spun * 0.985, spun * 0.96], -1)
    # rolled rim and window edges
    rim = np.clip(1 - np.abs(r - 0.965) / 0.03, 0, 1)
    fcol *= (1 + 0.25 * rim * np.cos(th - thl))[..., None]
    edge = np.clip(1 - np.abs(d_win - rounding) / (2.5 * px1), 0, 1)
    fcol *= (1 - 0.4 * edge)[..., None]
    cv.over(sl, np.clip(fcol, 0, 1), flange_a)
    # hub
    hub = cov((r - 0.27) / px1)
    ht = np.clip((r) / 0.27, 0, 1)
    hcol = 0.3 + 0.18 * np.cos(th - thl) * ht + 0.06 * (1 - ht)
    cv.over(sl, np.stack([hcol, hcol * 0.97, hcol * 0.93], -1), hub)
    for i in range(3):
        a = i * 2 * math.pi / 3 + 0.3 + math.pi / 3
        nxp, nyp = 0.2 * math.cos(a), 0.2 * math.sin(a)
        dn = np.hypot(dx - nxp, dy - nyp) - 0.055
        cv.over(sl, (0.1, 0.09, 0.08), cov(dn / px1))
    # spindle hole: the plate shows through
    hole = cov((r - 0.09) / px1)
    cv.c *= (1 - hole)[..., None]
    cv.a *= (1 - hole)
    ring = np.clip(1 - np.abs(r - 0.1) / (2 * px1), 0, 1)
    cv.over(sl, (0.55, 0.53, 0.5), ring * 0.8)
    return cv.downsample(k)


def draw_fader_cap(w, h, k=4):
    cv = gfx.Canvas(w * k, h * k)
    sl, xs, ys = cv.full()
    X, Y = xs / k, ys / k
    m = 1.2
    d = gfx.sd_rrect(X, Y, m, m, w - 2 * m, h - 2 * m, 6)
    v = (Y - m) / (h - 2 * m)
    u = (X - m) / (w - 2 * m)
    base = np.array([0.90, 0.86, 0.77])
    shade = 1.08 - 0.25 * v
    # grip ridges across the cap, a dark index line in the middle
    ridges = np.sin(v * math.pi * 14) * ((np.abs(v - 0.5) > 0.09))
    shade += 0.07 * ridges
    col = base * shade[..., None]
    b = gfx.bevel(d * k, 3.0 * k)
    col *= (1 + 0.35 * b)[..., None]
    line = np.clip(1 - np.abs(v - 0.5) / 0.035, 0, 1) * (np.abs(u - 0.5) < 0.44)
    col = col * (1 - line[..., None]) + np.array([0.42, 0.12, 0.06]) * line[..., None]
    cv.over(sl, np.clip(col, 0, 1), cov(d * k))
    cv.over(sl, (0.15, 0.12, 0.09), np.clip(1 - np.abs(d * k) / (0.8 * k), 0, 1) * 0.7)
    return cv.downsample(k)


def draw_sprites():
    sheet = gfx.Canvas(W, H)
    x, y, w, h = cut(377, 233, 211, 170)
    sheet.paste(draw_torso(w, h), x, y)
    x, y, w, h = cut(617, 249, 126, 125)
    sheet.paste(draw_reel(w, h, 0.84, 11), x, y)
    x, y, w, h = cut(748, 249, 125, 125)
    sheet.paste(draw_reel(w, h, 0.58, 12), x, y)
    x, y, w, h = cut(1696, 346, 45, 44)
    sheet.paste(draw_fader_cap(w, h), x, y)
    return sheet
