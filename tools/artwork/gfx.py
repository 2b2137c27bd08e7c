"""Small numpy drawing kit for the artwork generator.

Canvases hold premultiplied RGB plus alpha as float32 in 0..1.  Shapes are
signed distance fields evaluated on pixel-centre grids, so every edge is
antialiased analytically; pictures that need more can be rendered at a
multiple of their size and reduced with `Canvas.downsample`.
"""
import functools
import math

import numpy as np
from PIL import Image, ImageDraw, ImageFont

FONT_DIR = "/usr/share/fonts/truetype/liberation/"


def rgb(value):
    """0xRRGGBB (or 0xAARRGGBB, alpha ignored) as a float triple."""
    return np.array([(value >> 16) & 255, (value >> 8) & 255, value & 255], np.float32) / 255.0


@functools.lru_cache(maxsize=None)
def font(name, size):
    return ImageFont.truetype(FONT_DIR + name, int(round(size)))


class Canvas:
    def __init__(self, width, height, colour=None):
        self.w, self.h = width, height
        self.c = np.zeros((height, width, 3), np.float32)
        self.a = np.zeros((height, width), np.float32)
        if colour is not None:
            self.c[:] = colour
            self.a[:] = 1.0

    # -- regions ---------------------------------------------------------
    def region(self, x0, y0, x1, y1, pad=2):
        """Pixel-centre grids for the box (x0, y0)-(x1, y1) grown by pad."""
        ix0 = max(0, int(math.floor(x0 - pad)))
        iy0 = max(0, int(math.floor(y0 - pad)))
        ix1 = min(self.w, int(math.ceil(x1 + pad)))
        iy1 = min(self.h, int(math.ceil(y1 + pad)))
        ys, xs = np.mgrid[iy0:iy1, ix0:ix1].astype(np.float32)
        return (slice(iy0, iy1), slice(ix0, ix1)), xs + 0.5, ys + 0.5

    def full(self):
        return self.region(0, 0, self.w, self.h, 0)

    # -- compositing -----------------------------------------------------
    def over(self, sl, colour, cov):
        """Paint colour (triple or HxWx3 straight colour) with coverage cov."""
        cov = np.clip(cov, 0.0, 1.0)
        colour = np.asarray(colour, np.float32)
        c = self.c[sl]
        c *= (1.0 - cov)[..., None]
        c += colour * cov[..., None]
        a = self.a[sl]
        a *= 1.0 - cov
        a += cov

    def shade(self, sl, factor, cov=None):
        """Multiply colour by factor (lighting); cov limits the effect."""
        f = np.asarray(factor, np.float32)
        if f.ndim == 2:
            f = f[..., None]
        if cov is not None:
            f = 1.0 + (f - 1.0) * np.asarray(cov, np.float32)[..., None]
        self.c[sl] *= f

    def tint(self, sl, colour, amount):
        """Blend existing (opaque) pixels toward colour by amount (0..1)."""
        amount = np.clip(np.asarray(amount, np.float32), 0, 1)[..., None]
        self.c[sl] += (np.asarray(colour, np.float32) * self.a[sl][..., None] - self.c[sl]) * amount

    def add(self, sl, colour, amount):
        """Additive light, scaled by the pixel's alpha."""
        amount = np.asarray(amount, np.float32)[..., None]
        self.c[sl] += np.asarray(colour, np.float32) * amount * self.a[sl][..., None]

    def paste(self, other, x, y):
        """Composite another canvas (premultiplied) with its top-left at (x, y)."""
        sl = (slice(y, y + other.h), slice(x, x + other.w))
        a = other.a
        self.c[sl] = other.c + self.c[sl] * (1.0 - a)[..., None]
        self.a[sl] = a + self.a[sl] * (1.0 - a)

    def downsample(self, k):
        h, w = self.h // k, self.w // k
        out = Canvas(w, h)
        out.c = self.c[:h * k, :w * k].reshape(h, k, w, k, 3).mean(axis=(1, 3))
        out.a = self.a[:h * k, :w * k].reshape(h, k, w, k).mean(axis=(1, 3))
        return out

    # -- output ----------------------------------------------------------
    def straight(self):
        a = np.clip(self.a, 0, 1)
        c = np.where(a[..., None] > 1e-6, self.c / np.maximum(a, 1e-6)[..., None], 0.0)
        return np.clip(c, 0, 1), a

    def image(self, mode):
        c, a = self.straight()
        c8 = np.round(c * 255).astype(np.uint8)
        if mode == "RGB":
            return Image.fromarray(c8, "RGB")
        a8 = np.round(a * 255).astype(np.uint8)
        # fully transparent pixels carry no colour: keeps the files small
        c8[a8 == 0] = 0
        return Image.fromarray(np.dstack([c8, a8]), "RGBA")


# -- distance fields ------------------------------------------------------
def sd_rrect(xs, ys, x, y, w, h, r):
    hx, hy = w * 0.5, h * 0.5
    r = min(r, hx, hy)
    qx = np.abs(xs - (x + hx)) - (hx - r)
    qy = np.abs(ys - (y + hy)) - (hy - r)
    outside = np.hypot(np.maximum(qx, 0), np.maximum(qy, 0))
    return outside + np.minimum(np.maximum(qx, qy), 0) - r


def sd_circle(xs, ys, cx, cy, r):
    return np.hypot(xs - cx, ys - cy) - r


def sd_ellipse(xs, ys, cx, cy, rx, ry):
    k = np.hypot((xs - cx) / rx, (ys - cy) / ry)
    return (k - 1.0) * min(rx, ry)


def sd_segment(xs, ys, ax, ay, bx, by, r):
    px, py = xs - ax, ys - ay
    dx, dy = bx - ax, by - ay
    t = np.clip((px * dx + py * dy) / max(dx * dx + dy * dy, 1e-9), 0, 1)
    return np.hypot(px - dx * t, py - dy * t) - r


def cov(d, soft=1.0):
    return np.clip(0.5 - d / soft, 0.0, 1.0)


def smoothstep(e0, e1, x):
    t = np.clip((x - e0) / (e1 - e0), 0.0, 1.0)
    return t * t * (3 - 2 * t)


def gradient(d):
    gy, gx = np.gradient(d)
    n = np.hypot(gx, gy) + 1e-6
    return gx / n, gy / n


LIGHT = (-0.55, -0.835)          # unit vector toward the light (upper left)


def bevel(d, width, light=LIGHT):
    """Facing of a bevel of the given width inside a shape edge: +1 where the
    edge faces the light, -1 where it faces away, fading to 0 inward."""
    gx, gy = gradient(d)
    facing = gx * light[0] + gy * light[1]
    band = np.clip(1.0 + d / width, 0.0, 1.0) * (d < 0.5)
    return facing * band


# -- filters and noise ----------------------------------------------------
def _box(a, r, axis):
    if r < 1:
        return a
    pad = [(0, 0)] * a.ndim
    pad[axis] = (r + 1, r)
    p = np.pad(a, pad, mode="edge")
    c = np.cumsum(p, axis=axis, dtype=np.float64)
    n = a.shape[axis]
    hi = np.take(c, np.arange(2 * r + 1, 2 * r + 1 + n), axis=axis)
    lo = np.take(c, np.arange(0, n), axis=axis)
    return ((hi - lo) / (2 * r + 1)).astype(np.float32)


def blur(a, sx, sy=None):
    """Gaussian-like blur (three box passes) with sigmas sx, sy in pixels."""
    sy = sx if sy is None else sy
    out = a.astype(np.float32)
    for s, axis in ((sx, 1), (sy, 0)):
        if s <= 0:
            continue
        r = int(round((math.sqrt(4 * s * s + 1) - 1) / 2))
        for _ in range(3):
            out = _box(out, r, axis)
    return out


def noise(rng, h, w, sx, sy=None):
    """Zero-mean unit-deviation smooth noise."""
    n = blur(rng.standard_normal((h, w)).astype(np.float32), sx, sy)
    return (n - n.mean()) / (n.std() + 1e-9)


def periodic_noise(rng, h, w, scale):
    """Noise that wraps in both directions (spectral filtering)."""
    white = rng.standard_normal((h, w))
    fy = np.fft.fftfreq(h)[:, None]
    fx = np.fft.fftfreq(w)[None, :]
    f2 = fx * fx + fy * fy
    spec = np.fft.fft2(white) * np.exp(-f2 * (math.pi * scale) ** 2 / 2)
    n = np.real(np.fft.ifft2(spec))
    return ((n - n.mean()) / (n.std() + 1e-9)).astype(np.float32)


# -- text -----------------------------------------------------------------
def text_mask(canvas, text, fontname, size, cx, cy, tracking=0.0, align="centre", angle=0.0):
    """Coverage of a line of text whose cap height is centred on cy.

    size is the font size in pixels; tracking is extra space between letters
    in ems.  align: "centre" puts cx at the middle, "left" at the start.
    Returns (slices, coverage)."""
    f = font(fontname, size)
    cap = f.getbbox("H", anchor="ls")
    cap_h = -cap[1]
    adv = [f.getlength(ch) for ch in text]
    total = sum(adv) + tracking * size * (len(text) - 1)
    pad = int(size) + 4
    wbox = int(total + 2 * pad)
    hbox = int(size * 2 + 2 * pad)
    img = Image.new("L", (wbox, hbox), 0)
    dr = ImageDraw.Draw(img)
    x = pad
    base = hbox / 2 + cap_h / 2
    for ch, a in zip(text, adv):
        dr.text((x, base), ch, font=f, fill=255, anchor="ls")
        x += a + tracking * size
    if angle:
        img = img.rotate(angle, resample=Image.BICUBIC, expand=False)
    m = np.asarray(img, np.float32) / 255.0
    ox = cx - (pad + total / 2 if align == "centre" else pad)
    oy = cy - hbox / 2
    ix, iy = int(math.floor(ox)), int(math.floor(oy))
    # sub-pixel offset: shift by bilinear interpolation
    fx, fy = ox - ix, oy - iy
    if fx or fy:
        m2 = np.zeros((m.shape[0] + 1, m.shape[1] + 1), np.float32)
        m2[:-1, :-1] += m * (1 - fx) * (1 - fy)
        m2[:-1, 1:] += m * fx * (1 - fy)
        m2[1:, :-1] += m * (1 - fx) * fy
        m2[1:, 1:] += m * fx * fy
        m = m2
    x0, y0 = max(0, ix), max(0, iy)
    x1, y1 = min(canvas.w, ix + m.shape[1]), min(canvas.h, iy + m.shape[0])
    sub = m[y0 - iy:y1 - iy, x0 - ix:x1 - ix]
    return (slice(y0, y1), slice(x0, x1)), sub


def text_width(text, fontname, size, tracking=0.0):
    f = font(fontname, size)
    return sum(f.getlength(ch) for ch in text) + tracking * size * (len(text) - 1)


def cap_size(fontname, cap_height):
    """Font size whose capital H is cap_height pixels tall."""
    f = font(fontname, 200)
    cap = -f.getbbox("H", anchor="ls")[1]
    return 200.0 * cap_height / cap


# -- brand mark -----------------------------------------------------------
def brand_mark_polys(x, y, h, steps=24):
    """Polygons (list of point lists) of the maker's mark in the square at
    (x, y) of height h: a left half-disc hollowed by a curve, and a pill."""
    r = h / 2
    cx, cy = x + r, y + r

    def cubic(p0, p1, p2, p3):
        pts = []
        for i in range(1, steps + 1):
            t = i / steps
            u = 1 - t
            pts.append((u**3 * p0[0] + 3 * u * u * t * p1[0] + 3 * u * t * t * p2[0] + t**3 * p3[0],
                        u**3 * p0[1] + 3 * u * u * t * p1[1] + 3 * u * t * t * p2[1] + t**3 * p3[1]))
        return pts

    pts = [(cx, y)]
    pts += cubic(pts[-1], (x + 0.22 * r, y), (x, cy - 0.59 * r), (x, cy))
    pts += cubic(pts[-1], (x, cy + 0.59 * r), (x + 0.22 * r, y + h), (cx, y + h))
    pts.append((cx, cy + 0.5 * r))
    pts += cubic(pts[-1], (cx - 0.7 * r, cy + 0.5 * r), (cx - 0.7 * r, cy - 0.5 * r), (cx, cy - 0.5 * r))
    return pts, (cx + 0.33 * r, cy - 0.5 * r, 0.51 * r, r, 0.27 * r)


def brand_mark_cov(canvas, x, y, h, ss=4):
    """Coverage of the maker's mark on the canvas, antialiased by ss-fold
    supersampled polygon filling."""
    pts, pill = brand_mark_polys(x, y, h)
    x0, y0 = int(math.floor(x)) - 2, int(math.floor(y)) - 2
    wbox, hbox = int(h * 1.2) + 6, int(h) + 6
    img = Image.new("L", (wbox * ss, hbox * ss), 0)
    dr = ImageDraw.Draw(img)
    dr.polygon([((px - x0) * ss, (py - y0) * ss) for px, py in pts], fill=255)
    px, py, pw, ph, pr = pill
    dr.rounded_rectangle([(px - x0) * ss, (py - y0) * ss, (px + pw - x0) * ss, (py + ph - y0) * ss],
                         radius=pr * ss, fill=255)
    m = np.asarray(img, np.float32).reshape(hbox, ss, wbox, ss).mean(axis=(1, 3)) / 255.0
    x1, y1 = min(canvas.w, x0 + wbox), min(canvas.h, y0 + hbox)
    return (slice(y0, y1), slice(x0, x1)), m[: y1 - y0, : x1 - x0]


def save_png(img, path):
    img.save(path, format="PNG", optimize=True)
