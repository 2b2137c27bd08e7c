"""The turning sun filmstrips and the sunspot photograph."""
import math

import numpy as np

import gfx
from gfx import cov

FRAME = 192
FRAMES = 36
LOOP = 32            # the rotation repeats every 32 frames, so 0..3 equal 32..35


def sun_texture(seed):
    rng = np.random.default_rng(seed)
    h, w = 256, 512
    gran = gfx.periodic_noise(rng, h, w, 2.2)
    mott = gfx.periodic_noise(rng, h, w, 10.0)
    big = gfx.periodic_noise(rng, h, w, 30.0)
    tex = 0.02 * gran + 0.10 * mott + 0.07 * big
    # a few bright active regions (faculae) in the mid latitudes
    v, u = np.mgrid[0:h, 0:w].astype(np.float32)
    for lon, lat, s in ((80, 95, 18), (260, 160, 22), (400, 110, 15), (330, 90, 12)):
        du = np.minimum(np.abs(u - lon), w - np.abs(u - lon))
        tex += 0.12 * np.exp(-((du / s) ** 2 + ((v - lat) / (s * 0.6)) ** 2)) * (0.5 + 0.5 * np.clip(mott, -1, 1))
    return tex


def palette(t, stops):
    """Piecewise-linear colour ramp; stops: list of (t, (r, g, b))."""
    ts = np.array([s[0] for s in stops], np.float32)
    cs = np.array([s[1] for s in stops], np.float32)
    out = np.empty(t.shape + (3,), np.float32)
    for ch in range(3):
        out[..., ch] = np.interp(t, ts, cs[:, ch])
    return out


RED = [(0.0, (0.30, 0.02, 0.01)), (0.45, (0.62, 0.07, 0.03)), (0.75, (0.90, 0.22, 0.06)),
       (0.95, (1.00, 0.42, 0.12)), (1.15, (1.00, 0.66, 0.30))]
PALE = [(0.0, (0.55, 0.40, 0.20)), (0.45, (0.80, 0.63, 0.34)), (0.75, (0.96, 0.84, 0.56)),
        (0.95, (1.00, 0.94, 0.74)), (1.15, (1.00, 0.99, 0.92))]


def draw_filmstrip(stops, seed=5):
    tex = sun_texture(seed)
    th, tw = tex.shape
    k = 1
    n = FRAME * k
    ys, xs = np.mgrid[0:n, 0:n].astype(np.float32)
    c = n / 2.0
    R = 86.0 * k
    nx, ny = (xs + 0.5 - c) / R, (ys + 0.5 - c) / R
    rr = nx * nx + ny * ny
    nz = np.sqrt(np.clip(1 - rr, 0, 1))
    # a slight tilt of the rotation axis
    tilt = math.radians(0)
    ny2 = ny * math.cos(tilt) - nz * math.sin(tilt)
    nz2 = ny * math.sin(tilt) + nz * math.cos(tilt)
    lat = np.arcsin(np.clip(-ny2, -1, 1))
    lon0 = np.arctan2(nx, nz2)
    disc = cov((np.sqrt(rr) - 1.0) * R)
    halo = np.clip(1 - (np.sqrt(rr) - 1.0) * R / (5.0 * k), 0, 1) ** 2 * 0.45
    alpha = np.maximum(disc, halo)
    mu = nz
    ld = 0.35 + 0.65 * mu ** 0.55
    polar = np.clip(np.cos(lat), 0, 1) ** 0.7      # the map's texels crowd together at the poles
    sheet = np.zeros((6 * FRAME, 6 * FRAME, 4), np.float32)
    for i in range(FRAMES):
        phase = 2 * math.pi * (i % LOOP) / LOOP
        u = ((lon0 + phase) / (2 * math.pi) * tw) % tw
        v = np.clip((lat + math.pi / 2) / math.pi * th, 0, th - 1.001)
        u0 = np.floor(u).astype(np.int64)
        v0 = np.floor(v).astype(np.int64)
        fu, fv = u - u0, v - v0
        u1 = (u0 + 1) % tw
        t = (tex[v0, u0] * (1 - fu) * (1 - fv) + tex[v0, u1] * fu * (1 - fv)
             + tex[v0 + 1, u0] * (1 - fu) * fv + tex[v0 + 1, u1] * fu * fv)
        inten = (0.88 + t * polar) * ld
        # a limited ramp keeps the filmstrips small without visible banding
        inten = np.round(inten * 64) / 64
        col = palette(inten, stops)
        rgba = np.dstack([col * alpha[..., None], alpha])
        small = rgba.reshape(FRAME, k, FRAME, k, 4).mean(axis=(1, 3))
        gx, gy = (i % 6) * FRAME, (i // 6) * FRAME
        sheet[gy:gy + FRAME, gx:gx + FRAME] = small
    cv = gfx.Canvas(6 * FRAME, 6 * FRAME)
    cv.c = sheet[..., :3]
    cv.a = sheet[..., 3]
    return cv


def draw_footage():
    return draw_filmstrip(RED)


def draw_pale():
    return draw_filmstrip(PALE)


def draw_sunspots():
    """A photograph-like orange sun with sunspot groups; the large group
    lies around pixels x 272..382, y 442..518."""
    rng = np.random.default_rng(99)
    n = 768
    ys, xs = np.mgrid[0:n, 0:n].astype(np.float32) + 0.5
    c, R = 384.0, 362.0
    dx, dy = (xs - c) / R, (ys - c) / R
    rr = dx * dx + dy * dy
    mu = np.sqrt(np.clip(1 - rr, 0, 1))
    disc = cov((np.sqrt(rr) - 1) * R)
    # granulation: small bright cells with dark lanes
    g = gfx.noise(rng, n, n, 1.6)
    cells = np.tanh(1.5 * g) * 0.5
    mott = gfx.noise(rng, n, n, 14.0)
    inten = (1.0 + 0.045 * cells + 0.02 * mott) * (0.42 + 0.58 * mu ** 0.6)
    # faculae: bright mottling near the limb
    fac = np.clip(gfx.noise(rng, n, n, 5.0), 0, None) * np.clip(1 - mu / 0.45, 0, 1) * 0.12
    inten += fac
    spot = np.zeros((n, n), np.float32)    # 0 photosphere, ~0.5 penumbra, 1 umbra

    def group(cx, cy, members):
        nonlocal spot
        for ox, oy, rx, ry, ang in members:
            ca, sa = math.cos(ang), math.sin(ang)
            px, py = xs - (cx + ox), ys - (cy + oy)
            u = (px * ca + py * sa) / rx
            v = (-px * sa + py * ca) / ry
            q = np.sqrt(u * u + v * v)
            th = np.arctan2(v, u)
            # ragged penumbra with radial filaments
            wob = 1 + 0.05 * np.sin(3 * th + ox) + 0.03 * np.sin(5 * th + oy)
            fil = 0.95 + 0.05 * np.sin(36 * th + 3 * ox)
            pen = gfx.smoothstep(0, 0.7, wob * 1.9 - q) * 0.55 * fil
            umb = np.clip((wob * 0.85 - q) / 0.25, 0, 1)
            spot = np.maximum(spot, np.maximum(pen, umb))

    # the large group inside (272..382, 442..518)
    group(327, 480, [(-30, -6, 9, 7, 0.3), (-12, 4, 6, 5, 0.1), (8, -4, 11, 9, -0.2),
                     (26, 8, 6, 5, 0.5), (36, -8, 4, 3.5, 0.0), (-40, 10, 3.5, 3, 0.0)])
    group(520, 300, [(-10, 0, 8, 7, 0.2), (12, 3, 5, 4, 0.0), (22, -5, 3, 3, 0.0)])
    group(250, 230, [(0, 0, 6, 5, 0.4), (14, 4, 3, 3, 0.0)])
    group(560, 560, [(0, 0, 4.5, 4, 0.0), (9, -3, 3, 2.5, 0.0)])
    inten = inten * (1 - 0.62 * np.minimum(spot, 0.56) / 0.56)
    inten = inten * (1 - 0.7 * np.clip((spot - 0.56) / 0.44, 0, 1))
    col = np.stack([np.clip(1.12 * inten ** 0.75, 0, 1), np.clip(0.69 * inten, 0, 1), np.clip(0.13 * inten ** 1.6, 0, 1)], -1)
    col = col * disc[..., None]
    # a faint orange corona glow into the black sky
    glow = np.exp(-np.clip(np.sqrt(rr) - 1, 0, None) * R / 6.0) * (1 - disc) * 0.25
    col += glow[..., None] * np.array([1.0, 0.45, 0.1])
    col += rng.standard_normal((n, n, 1)).astype(np.float32) * 0.006
    cv = gfx.Canvas(n, n, (0, 0, 0))
    cv.c = np.clip(col, 0, 1).astype(np.float32)
    return cv
