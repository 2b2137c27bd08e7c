"""The knob (VelmarKnob.png) and the four lamps (VelmarLed.png)."""
import math

import numpy as np

import gfx
from gfx import cov

L3 = np.array([-0.42, -0.58, 0.70])
L3 = L3 / np.linalg.norm(L3)


def lambert(nx, ny, nz):
    n = np.sqrt(nx * nx + ny * ny + nz * nz) + 1e-9
    return np.clip((nx * L3[0] + ny * L3[1] + nz * L3[2]) / n, 0, 1)


def specular(nx, ny, nz, power):
    n = np.sqrt(nx * nx + ny * ny + nz * nz) + 1e-9
    hx, hy, hz = L3[0], L3[1], L3[2] + 1.0
    hn = math.sqrt(hx * hx + hy * hy + hz * hz)
    return np.clip((nx * hx + ny * hy + nz * hz) / (n * hn), 0, 1) ** power


def draw_knob():
    k = 3
    N = 384 * k
    cv = gfx.Canvas(N, N)
    sl, xs, ys = cv.full()
    c = N / 2
    dx, dy = xs - c, ys - c
    r = np.hypot(dx, dy) / k          # radius in output pixels
    th = np.arctan2(dy, dx)
    cth, sth = np.cos(th), np.sin(th)
    R0, R_skirt, R_step, R_face = 175.0, 159.0, 128.0, 121.0
    teeth = 64
    ridge = np.sin(teeth * th)
    edge = R0 - 1.6 * (0.5 + 0.5 * np.cos(teeth * th))
    alpha = cov((r - edge) * k)

    # radial slope (positive: surface falls away outward) and tangential knurl
    t = np.clip((r - R_step) / (R_skirt - R_step), 0, 1)
    slope = np.where(r < R_face, -0.12 * (r / R_face) ** 2,
                     np.where(r < R_step, -1.6,
                              np.where(r < R_skirt, 0.55 * np.sin(math.pi * (t - 0.5)) + 0.05, 1.3)))
    tang = np.where(r >= R_skirt, 0.55 * ridge, 0.0)
    nx = slope * cth - tang * sth
    ny = slope * sth + tang * cth
    nz = np.ones_like(r)
    lam = lambert(nx, ny, nz)

    cream = np.array([0.93, 0.885, 0.775], np.float32)
    face = np.array([0.125, 0.108, 0.095], np.float32)
    is_face = r < R_face
    base = np.where(is_face[..., None], face, cream)
    # ivory skin: a little mottling on the ring
    rng = np.random.default_rng(7)
    mott = gfx.noise(rng, N, N, 6.0 * k) * 0.012
    shade = 0.32 + 0.78 * lam + mott
    col = base * shade[..., None]
    spec = specular(nx, ny, nz, 40) * np.where(is_face, 0.10, 0.35)
    col += spec[..., None]
    # spun finish on the face: concentric grain and a radial sheen along the light
    grain = gfx.noise(rng, 1, 4096, 2.0)[0]
    ridx = np.clip((r * 12).astype(np.int64), 0, 4095)
    thl = math.atan2(L3[1], L3[0])
    sheen = np.abs(np.cos(th - thl)) ** 24
    facec = (0.018 * grain[ridx] + 0.085 * sheen * (r / R_face) ** 0.5)[..., None]
    col = np.where(is_face[..., None], col + facec * np.array([1.0, 0.95, 0.88]), col)
    # occlusion: the step casts a soft shadow onto the face's upper left
    occl = np.exp(-np.clip(R_face - r, 0, None) / 7.0) * np.clip(0.5 - 0.5 * (cth * L3[0] + sth * L3[1]) / 0.71, 0, 1)
    col *= (1 - 0.45 * occl * is_face)[..., None]
    # dark line between the skirt teeth and at the step
    col *= (1 - 0.35 * np.exp(-((r - R_step) / 1.2) ** 2))[..., None]
    cv.c = (np.clip(col, 0, 1) * alpha[..., None]).astype(np.float32)
    cv.a = alpha.astype(np.float32)
    return cv.downsample(k)


def draw_leds():
    k = 3
    N = 384 * k
    cv = gfx.Canvas(N, N)
    # round lamps ---------------------------------------------------------
    R_glass, R_bezel = 58.0, 70.0
    for qx, lit in ((0, False), (1, True)):
        c = (qx * 192 + 96) * k
        sl, xs, ys = cv.region(c - 96 * k, 0, c + 96 * k, 192 * k, 0)
        dx, dy = (xs - c) / k, (ys - 96 * k) / k
        r = np.hypot(dx, dy)
        th = np.arctan2(dy, dx)
        nxg, nyg = dx / R_glass, dy / R_glass
        rr = np.clip(nxg * nxg + nyg * nyg, 0, 1)
        nz = np.sqrt(1 - rr * 0.9)
        if not lit:
            # bezel: chrome ring, lit from the upper left
            t = np.clip((r - R_glass) / (R_bezel - R_glass), 0, 1)
            slope = np.sin(math.pi * (t - 0.5))
            lam = lambert(slope * np.cos(th), slope * np.sin(th), np.ones_like(r))
            chrome = 0.28 + 0.7 * lam + 0.5 * specular(slope * np.cos(th), slope * np.sin(th), np.ones_like(r), 30)
            col = np.stack([chrome * 0.96, chrome * 0.93, chrome * 0.88], -1)
            cv.over(sl, np.clip(col, 0, 1), cov((r - R_bezel) * k))
            cv.over(sl, (0.05, 0.04, 0.03), np.clip(1 - np.abs(r - R_glass) * k / 2.5, 0, 1) * 0.9)
            # unlit glass: deep amber dome
            body = np.stack([0.30 - 0.16 * rr, 0.13 - 0.08 * rr, 0.05 - 0.035 * rr], -1)
            inner = np.exp(-((nxg - 0.1) ** 2 + (nyg - 0.15) ** 2) / 0.25)[..., None] * np.array([0.18, 0.07, 0.02])
            col = body + inner
            cv.over(sl, np.clip(col, 0, 1), cov((r - R_glass + 0.5) * k))
        else:
            # glow halo, then the glowing glass
            halo = np.clip(1 - (r - R_glass) / 40.0, 0, 1) ** 2.2 * (r > R_glass - 2)
            cv.over(sl, (1.0, 0.60, 0.14), halo * 0.75)
            core = np.exp(-rr / 0.32)
            col = np.stack([0.92 + 0.08 * core, 0.42 + 0.52 * core, 0.06 + 0.62 * core ** 1.5], -1)
            col *= (0.8 + 0.2 * nz)[..., None]
            cv.over(sl, np.clip(col, 0, 1), cov((r - R_glass + 0.5) * k))
        # specular highlight on the glass dome
        hl = np.exp(-(((nxg + 0.32) / 0.32) ** 2 + ((nyg + 0.42) / 0.2) ** 2))
        cv.over(sl, (1.0, 0.97, 0.9), hl * (0.55 if lit else 0.5) * cov((r - R_glass) * k))
        fres = np.clip((rr - 0.75) / 0.25, 0, 1) ** 2 * cov((r - R_glass) * k)
        cv.over(sl, (1.0, 0.85, 0.6) if lit else (0.6, 0.4, 0.25), fres * 0.25)

    # bar lamps -----------------------------------------------------------
    bw, bh, br = 140.0, 56.0, 9.0
    for qx, lit in ((0, False), (1, True)):
        cx, cy = (qx * 192 + 96) * k, 288 * k
        sl, xs, ys = cv.region(cx - 96 * k, 192 * k, cx + 96 * k, 384 * k, 0)
        d = gfx.sd_rrect(xs, ys, cx - bw / 2 * k, cy - bh / 2 * k, bw * k, bh * k, br * k) / k
        v = (ys - cy) / (bh / 2 * k)
        if not lit:
            frame = gfx.sd_rrect(xs, ys, cx - (bw / 2 + 6) * k, cy - (bh / 2 + 6) * k,
                                 (bw + 12) * k, (bh + 12) * k, (br + 5) * k) / k
            fr = 0.14 - 0.06 * v
            cv.over(sl, np.stack([fr, fr * 0.85, fr * 0.7], -1), cov(frame * k))
            body = np.stack([0.30 - 0.08 * v, 0.11 - 0.03 * v, 0.04 + 0 * v], -1)
            cv.over(sl, np.clip(body, 0, 1), cov(d * k))
            cv.over(sl, (1.0, 0.85, 0.7), np.exp(-((v + 0.62) / 0.14) ** 2) * 0.2 * cov(d * k))
        else:
            glow = gfx.blur(cov(d * k), 14 * k)
            cv.over(sl, (1.0, 0.58, 0.12), glow * 0.7)
            u = (xs - cx) / (bw / 2 * k)
            core = np.exp(-(u * u * 0.6 + v * v * 1.4))
            col = np.stack([0.95 + 0.05 * core, 0.48 + 0.47 * core, 0.08 + 0.55 * core ** 2], -1)
            cv.over(sl, np.clip(col, 0, 1), cov(d * k))
            cv.over(sl, (1.0, 0.98, 0.9), np.exp(-((v + 0.6) / 0.16) ** 2) * 0.35 * cov(d * k))
    return cv.downsample(k)
