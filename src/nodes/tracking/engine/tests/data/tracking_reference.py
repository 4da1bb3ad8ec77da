#!/usr/bin/env python3
"""Reference tracking pyramid and tracking-point windows, written from the
description of the algorithms with numpy, independently of the C++ code.

Run: python3 tracking_reference.py IN OUT

IN (little-endian): int32 width, height, channels, blur, withGradients,
maxLevels, copy x0 x1 y0 y1, size x0 x1 y0 y1, pointMaxLevels; float64
scale; float32 x, y, window x0 x1 y0 y1; then width*height RGBA8 pixels,
row 0 first. The source raster's window is (0, width-1, 0, height-1).

OUT: int32 levels, originX, originY; per level int32 width, height, the
four search extents, the RGBA8 pixels and, with gradients, float32 gx gy 0
per pixel; then int32 point levels and per level int32 window x0 x1 y0 y1,
float32 weights, the reference window's RGBA8 pixels and, with gradients,
the gradient window's float32 triples.
"""
import math
import struct
import sys

import numpy as np

f32 = np.float32


def luminance_weights(channels):
    red, green, blue = channels & 1, channels & 2, channels & 4
    total = (79 if red else 0) + (156 if green else 0) + (20 if blue else 0)
    if total == 0:
        return 0, 0, 0
    s = f32(1) / f32(total)
    wr = int(np.floor(f32(79) * f32(255) * s)) if red else 0
    wb = int(np.floor(f32(20) * f32(255) * s)) if blue else 0
    wg = 255 - wr - wb if green else 0
    return wr, wg, wb


def level_count(size, max_levels, scale):
    w = float(size[1] - size[0] + 1)
    h = float(size[3] - size[2] + 1)
    levels = 1
    while levels < 11:
        if (max_levels > 0 and levels == max_levels) or (w < 32 and h < 32):
            break
        w = math.ceil(w * scale)
        h = math.ceil(h * scale)
        levels += 1
    return levels


def smooth(img):
    h, w, _ = img.shape
    k = np.array([1, 2, 1], dtype=np.int64)
    pad = np.zeros((h + 2, w + 2, 4), dtype=np.int64)
    pad[1:-1, 1:-1] = img
    inside = np.zeros((h + 2, w + 2), dtype=np.int64)
    inside[1:-1, 1:-1] = 1
    total = np.zeros((h, w, 4), dtype=np.int64)
    weight = np.zeros((h, w), dtype=np.int64)
    for dy in range(3):
        for dx in range(3):
            kk = k[dy] * k[dx]
            total += kk * pad[dy:dy + h, dx:dx + w]
            weight += kk * inside[dy:dy + h, dx:dx + w]
    return (total // weight[:, :, None]).astype(np.uint8)


def scale_level(src, dw, dh):
    sh, sw, _ = src.shape
    rx = f32(sw) / f32(dw)
    ry = f32(sh) / f32(dh)
    sx = (np.arange(dw, dtype=f32) + f32(0.5)) * rx - f32(0.5)
    sy = (np.arange(dh, dtype=f32) + f32(0.5)) * ry - f32(0.5)
    x = np.clip(np.floor(sx).astype(np.int64), 0, sw - 1)
    y = np.clip(np.floor(sy).astype(np.int64), 0, sh - 1)
    fx = np.floor((sx - x.astype(f32)) * f32(255)).astype(np.int64)
    fy = np.floor((sy - y.astype(f32)) * f32(255)).astype(np.int64)
    x1 = np.where(x + 1 < sw, x + 1, x)
    y1 = np.where(y + 1 < sh, y + 1, y)
    s = src.astype(np.int64)
    fx = fx[None, :, None]
    fy = fy[:, None, None]
    p00 = s[y][:, x]
    p10 = s[y][:, x1]
    p01 = s[y1][:, x]
    p11 = s[y1][:, x1]
    out = ((255 - fx) * (255 - fy) * p00 + fx * (255 - fy) * p10 + (255 - fx) * fy * p01 + fx * fy * p11) >> 16
    return out.astype(np.uint8)


def gradient(img):
    h, w, _ = img.shape
    a = img[:, :, 3].astype(np.int64)
    out = np.zeros((h, w, 3), dtype=f32)
    if h < 3 or w < 3:
        return out
    gx = (3 * (a[:-2, 2:] + a[2:, 2:] - a[:-2, :-2] - a[2:, :-2]) + 10 * (a[1:-1, 2:] - a[1:-1, :-2]))
    gy = (3 * (a[2:, :-2] + a[2:, 2:] - a[:-2, :-2] - a[:-2, 2:]) + 10 * (a[2:, 1:-1] - a[:-2, 1:-1]))
    out[1:-1, 1:-1, 0] = gx.astype(f32) / f32(255)
    out[1:-1, 1:-1, 1] = gy.astype(f32) / f32(255)
    return out


def build_pyramid(src, channels, copy, size, blur, with_grads, max_levels, scale):
    h, w, _ = src.shape
    x0, x1 = max(copy[0], 0), min(copy[1], w - 1)
    y0, y1 = max(copy[2], 0), min(copy[3], h - 1)
    if x1 < x0 or y1 < y0:
        return None
    levels = level_count(size, max_levels, scale)
    widths, heights = [x1 - x0 + 1], [y1 - y0 + 1]
    for _ in range(1, levels):
        widths.append(int(math.ceil(widths[-1] * scale)))
        heights.append(int(math.ceil(heights[-1] * scale)))
    sx = [f32(widths[L]) / f32(widths[0]) for L in range(levels)]
    sy = [f32(heights[L]) / f32(heights[0]) for L in range(levels)]
    wr, wg, wb = luminance_weights(channels)
    region = src[y0:y1 + 1, x0:x1 + 1].astype(np.int64)
    lvl0 = np.zeros(region.shape, dtype=np.uint8)
    lvl0[:, :, :3] = region[:, :, :3]
    lvl0[:, :, 3] = (wr * region[:, :, 0] + wg * region[:, :, 1] + wb * region[:, :, 2]) >> 8
    if blur:
        lvl0 = smooth(lvl0)
    images = [lvl0]
    for L in range(1, levels):
        images.append(scale_level(images[-1], widths[L], heights[L]))
    grads = [gradient(i) for i in images] if with_grads else None

    def scaled(v, f, high):
        r = f32(v) * f
        r = np.ceil(r) if high else np.floor(r)
        return int(r) if -2147483648.0 <= r < 2147483648.0 else -2147483648

    search = [tuple(size)]
    for L in range(1, levels):
        search.append((scaled(size[0], sx[L], False), scaled(size[1], sx[L], True),
                       scaled(size[2], sy[L], False), scaled(size[3], sy[L], True)))
    return dict(levels=levels, origin=(x0, y0), images=images, grads=grads, sx=sx, sy=sy, search=search)


def kept_near(v, lo, hi):
    low, high = lo - 1.5, hi + 1.5
    v = float(v)
    if not v >= low:
        return low
    return high if v > high else v


def integer_part(v):
    t = int(v)
    return t - 1 if v < 0 else t


def sample_rgb8_clamped(img, x, y):
    h, w, _ = img.shape
    xs = kept_near(f32(x) - f32(0.5), 0, w - 1)
    ys = kept_near(f32(y) - f32(0.5), 0, h - 1)
    i, j = integer_part(xs), integer_part(ys)
    fx, fy = f32(xs - i), f32(ys - j)
    ia = int(np.floor(fx * f32(255)))
    ib = int(np.floor(fy * f32(255)))

    def px(a, b):
        return img[min(max(b, 0), h - 1), min(max(a, 0), w - 1), :3].astype(np.int64)

    out = ((255 - ia) * (255 - ib) * px(i, j) + ia * (255 - ib) * px(i + 1, j) + (255 - ia) * ib * px(i, j + 1) +
           ia * ib * px(i + 1, j + 1)) >> 16
    return out


def sample_float_strict(img, x, y):
    h, w, _ = img.shape
    xs = kept_near(f32(x) - f32(0.5), 0, w - 1)
    ys = kept_near(f32(y) - f32(0.5), 0, h - 1)
    i, j = integer_part(xs), integer_part(ys)
    if not (i >= 0 and i + 1 <= w - 1 and j >= 0 and j + 1 <= h - 1):
        return None
    fx, fy = f32(xs - i), f32(ys - j)
    gx, gy = f32(1) - fx, f32(1) - fy
    return gx * gy * img[j, i] + fx * gy * img[j, i + 1] + gx * fy * img[j + 1, i] + fx * fy * img[j + 1, i + 1]


def point_windows(pyr, x, y, window, max_levels, scale):
    px = f32(x) - f32(pyr['origin'][0])
    py = f32(y) - f32(pyr['origin'][1])
    levels = pyr['levels'] if max_levels < 1 else min(max_levels, pyr['levels'])
    wx0, wx1, wy0, wy1 = (float(f32(v)) for v in window)
    W, H, X0, Y0 = wx1 - wx0, wy1 - wy0, wx0, wy0
    rx = max(math.ceil(abs(wx0)), math.ceil(abs(wx1)))
    ry = max(math.ceil(abs(wy0)), math.ceil(abs(wy1)))
    factor = float(f32(scale))
    out = []
    for L in range(levels):
        w, h = int(math.ceil(W)), int(math.ceil(H))
        w += 1 if w % 2 == 0 else 0
        h += 1 if h % 2 == 0 else 0
        ox, oy = int(math.floor(X0 + 0.5)), int(math.floor(Y0 + 0.5))
        cols = np.arange(ox, ox + w, dtype=np.float64)
        rows = np.arange(oy, oy + h, dtype=np.float64)
        # An axis of no extent weighs 1.
        wxs = np.ones(w) if rx == 0 else np.exp(-cols * cols * (1.5625 / (2.0 * rx * rx)))
        wys = np.ones(h) if ry == 0 else np.exp(-rows * rows * (1.5625 / (2.0 * ry * ry)))
        weights = (wys[:, None] * wxs[None, :]).astype(f32)
        cx = (px + f32(0.5)) * pyr['sx'][L] - f32(0.5)
        cy = (py + f32(0.5)) * pyr['sy'][L] - f32(0.5)
        ref = np.zeros((h, w, 4), dtype=np.uint8)
        grad = np.zeros((h, w, 3), dtype=f32)
        for r in range(h):
            sy = cy + f32(oy + r) + f32(0.5)
            for c in range(w):
                sx = cx + f32(ox + c) + f32(0.5)
                ref[r, c, :3] = sample_rgb8_clamped(pyr['images'][L], sx, sy)
                ref[r, c, 3] = 255
                if pyr['grads'] is not None:
                    g = sample_float_strict(pyr['grads'][L], sx, sy)
                    if g is not None:
                        grad[r, c] = (g[0], g[1], 1.0)
        out.append(((ox, ox + w - 1, oy, oy + h - 1), weights, ref, grad))
        W, H, X0, Y0 = W * factor, H * factor, X0 * factor, Y0 * factor
    return out


def main():
    data = open(sys.argv[1], 'rb').read()
    ints = struct.unpack_from('<15i', data, 0)
    (width, height, channels, blur, with_grads, max_levels), copy, size, point_max = \
        ints[:6], list(ints[6:10]), list(ints[10:14]), ints[14]
    scale, = struct.unpack_from('<d', data, 60)
    x, y, wx0, wx1, wy0, wy1 = struct.unpack_from('<6f', data, 68)
    pixels = np.frombuffer(data, dtype=np.uint8, count=width * height * 4, offset=92).reshape(height, width, 4)
    pyr = build_pyramid(pixels, channels, copy, size, blur, with_grads, max_levels, scale)
    out = bytearray()
    if pyr is None:
        out += struct.pack('<3i', 0, 0, 0)
        out += struct.pack('<i', 0)
    else:
        out += struct.pack('<3i', pyr['levels'], *pyr['origin'])
        for L in range(pyr['levels']):
            img = pyr['images'][L]
            out += struct.pack('<2i', img.shape[1], img.shape[0])
            out += struct.pack('<4i', *pyr['search'][L])
            out += img.tobytes()
            if with_grads:
                out += pyr['grads'][L].astype('<f4').tobytes()
        windows = point_windows(pyr, x, y, (wx0, wx1, wy0, wy1), point_max, scale)
        out += struct.pack('<i', len(windows))
        for ext, weights, ref, grad in windows:
            out += struct.pack('<4i', *ext)
            out += weights.astype('<f4').tobytes()
            out += ref.tobytes()
            if with_grads:
                out += grad.astype('<f4').tobytes()
    open(sys.argv[2], 'wb').write(bytes(out))


if __name__ == '__main__':
    main()
