"""Reusable hardware details: shadows, screws, panels, lettering."""
import math

import numpy as np

import gfx
from gfx import cov, rgb


def drop_shadow(cv, box, dist_fn, sigma, dx, dy, alpha):
    """Darken the canvas under a shape given by dist_fn(xs, ys), blurred."""
    x0, y0, x1, y1 = box
    pad = 3 * sigma + max(abs(dx), abs(dy)) + 2
    sl, xs, ys = cv.region(x0, y0, x1, y1, pad)
    m = cov(dist_fn(xs - dx, ys - dy))
    m = gfx.blur(m, sigma)
    cv.over(sl, (0, 0, 0), alpha * m)


def inner_shadow(cv, sl, d, sigma, dx, dy, alpha):
    """Shadow cast inside a recess whose outline is d (negative inside)."""
    outside = cov(-d)
    sh = gfx.blur(np.roll(np.roll(outside, int(round(dy)), 0), int(round(dx)), 1), sigma)
    cv.shade(sl, 1.0 - alpha * sh * cov(d))


def screw(cv, cx, cy, r, angle, slot="phillips", metal=(0.74, 0.71, 0.66)):
    drop_shadow(cv, (cx - r, cy - r, cx + r, cy + r),
                lambda xs, ys: gfx.sd_circle(xs, ys, cx, cy, r), r * 0.35, r * 0.18, r * 0.3, 0.55)
    sl, xs, ys = cv.region(cx - r, cy - r, cx + r, cy + r, 3)
    # countersink ring
    d_ring = gfx.sd_circle(xs, ys, cx, cy, r * 1.12)
    cv.shade(sl, 0.78, cov(d_ring) * (1 - cov(gfx.sd_circle(xs, ys, cx, cy, r))))
    d = gfx.sd_circle(xs, ys, cx, cy, r)
    nx, ny = (xs - cx) / r, (ys - cy) / r
    rr = np.clip(nx * nx + ny * ny, 0, 1)
    nz = np.sqrt(1 - rr * 0.75)
    lx, ly, lz = -0.45, -0.6, 0.66
    lam = np.clip(nx * 0.5 * lx + ny * 0.5 * ly + nz * lz, 0, 1)
    spec = np.clip(nx * 0.5 * lx + ny * 0.5 * ly + nz * lz, 0, 1) ** 18
    col = np.asarray(metal, np.float32) * (0.45 + 0.75 * lam)[..., None] + 0.35 * spec[..., None]
    cv.over(sl, col, cov(d))
    # slots
    ca, sa = math.cos(angle), math.sin(angle)
    slots = [(ca, sa)] + ([(-sa, ca)] if slot == "phillips" else [])
    sw = r * (0.2 if slot == "phillips" else 0.24)
    for ux, uy in slots:
        ds = gfx.sd_segment(xs, ys, cx - ux * r * 0.72, cy - uy * r * 0.72,
                            cx + ux * r * 0.72, cy + uy * r * 0.72, sw)
        # lit lower lip of the slot
        lip = cov(gfx.sd_segment(xs, ys, cx - ux * r * 0.72, cy - uy * r * 0.72 + sw * 0.6,
                                 cx + ux * r * 0.72, cy + uy * r * 0.72 + sw * 0.6, sw))
        cv.over(sl, (0.93, 0.91, 0.86), lip * cov(d) * 0.5)
        cv.over(sl, (0.16, 0.14, 0.12), cov(ds) * cov(d))
    cv.over(sl, (0.2, 0.18, 0.15), np.clip(1 - np.abs(d + 0.4) / 0.9, 0, 1) * 0.5)


def print_text(cv, text, fontname, cap_h, cx, cy, colour, tracking=0.0, align="centre",
               emboss=None, alpha=1.0):
    """Silk-screened lettering; emboss=(shadow_alpha, light_alpha) adds a
    one-pixel engraved edge."""
    size = gfx.cap_size(fontname, cap_h)
    sl, m = gfx.text_mask(cv, text, fontname, size, cx, cy, tracking, align)
    if emboss:
        sl2, m2 = gfx.text_mask(cv, text, fontname, size, cx, cy + 1.0, tracking, align)
        cv.over(sl2, (1, 1, 1), m2 * emboss[1])
        sl3, m3 = gfx.text_mask(cv, text, fontname, size, cx, cy - 0.7, tracking, align)
        cv.over(sl3, (0, 0, 0), m3 * emboss[0])
    cv.over(sl, colour, m * alpha)
    return gfx.text_width(text, fontname, size, tracking)


def brushed(rng, h, w, streak=60.0, amount=1.0):
    """Horizontal brushed-metal grain: long streaks along x."""
    n = gfx.noise(rng, h, w, streak, 0.6) * 0.7 + gfx.noise(rng, h, w, streak * 4, 1.5) * 0.5
    return n * amount


def lamp_bezel(cv, cx, cy, r_glass, r_bezel):
    """Chrome bezel around an unlit lamp glass."""
    drop_shadow(cv, (cx - r_bezel, cy - r_bezel, cx + r_bezel, cy + r_bezel),
                lambda xs, ys: gfx.sd_circle(xs, ys, cx, cy, r_bezel), r_bezel * 0.12, 0.6, 1.2, 0.5)
    sl, xs, ys = cv.region(cx - r_bezel, cy - r_bezel, cx + r_bezel, cy + r_bezel, 3)
    d = gfx.sd_circle(xs, ys, cx, cy, r_bezel)
    ang = np.arctan2(ys - cy, xs - cx)
    lit = 0.5 + 0.5 * np.cos(ang - math.atan2(gfx.LIGHT[1], gfx.LIGHT[0]))
    col = np.stack([0.45 + 0.5 * lit, 0.42 + 0.48 * lit, 0.38 + 0.44 * lit], -1)
    cv.over(sl, col, cov(d))
    dg = gfx.sd_circle(xs, ys, cx, cy, r_glass)
    # glass: dark amber dome
    nx, ny = (xs - cx) / r_glass, (ys - cy) / r_glass
    rr = np.clip(nx * nx + ny * ny, 0, 1)
    g = np.stack([0.2 - 0.08 * rr, 0.1 - 0.05 * rr, 0.05 - 0.03 * rr], -1)
    cv.over(sl, g, cov(dg))
    hl = np.exp(-(((nx + 0.3) / 0.35) ** 2 + ((ny + 0.4) / 0.22) ** 2))
    cv.over(sl, (1, 0.93, 0.8), hl * 0.45 * cov(dg))
    cv.over(sl, (0.05, 0.03, 0.02), np.clip(1 - np.abs(dg) / 1.0, 0, 1) * 0.8)
