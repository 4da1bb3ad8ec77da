#!/usr/bin/env python3
"""Reference corner selection, written from the description of the
algorithm with numpy, independently of the C++ code.

Run: python3 autocorner_reference.py IN OUT

IN (little-endian): int32 width, height (the gradient's window is
0..width-1 x 0..height-1), region x0 x1 y0 y1, divide, target, has mask,
mask value, border, absolute threshold, existing-feature count; float32
strength factor, separation; per existing feature float64 x, y; then
width*height float32 pairs (gx, gy), row 0 first; then, with a mask,
width*height mask bytes.

OUT: int32 block count; per block int32 x0 x1 y0 y1, int32 selected count
and per selected corner float32 x, y, strength.
"""
import math
import struct
import sys

import numpy as np

f32 = np.float32


def make_blocks(region, divide):
    x0, x1, y0, y1 = region
    w, h = x1 - x0 + 1, y1 - y0 + 1
    if w < 1 or h < 1:
        return []
    if not divide:
        return [dict(ext=(x0, x1, y0, y1))]
    rows = int(math.ceil(h * 8.0 / w))
    bw = int(np.ceil(f32(w) * f32(0.125)))
    bh = int(np.ceil(f32(h) / f32(rows)))
    out = []
    for r in range(rows):
        for c in range(8):
            bx0, by0 = x0 + c * bw, y0 + r * bh
            out.append(dict(ext=(bx0, min(x1, bx0 + bw - 1), by0, min(y1, by0 + bh - 1))))
    return out


def cornerness(grad, mask, mask_value, region, border):
    h, w = grad.shape[:2]
    gx, gy = grad[:, :, 0], grad[:, :, 1]
    b = max(1, border)
    x0, x1, y0, y1 = region[0] + b, region[1] - b, region[2] + b, region[3] - b
    hsum = np.zeros((h, w, 3), dtype=f32)
    corner = np.zeros((h, w), dtype=f32)
    if x0 > x1 or y0 > y1:
        return corner
    ys, xs = slice(y0, y1 + 1), slice(x0, x1 + 1)
    valid = np.ones((y1 - y0 + 1, x1 - x0 + 1), dtype=bool)
    if mask is not None:
        valid = mask[ys, xs].astype(np.int64) == mask_value
    two = f32(2)
    l, c, r = slice(x0 - 1, x1), slice(x0, x1 + 1), slice(x0 + 1, x1 + 2)
    ax, ay, bx, by, cx, cy = gx[ys, l], gy[ys, l], gx[ys, c], gy[ys, c], gx[ys, r], gy[ys, r]
    sums = [ax * ax + two * bx * bx + cx * cx, ax * ay + two * bx * by + cx * cy, ay * ay + two * by * by + cy * cy]
    for i in range(3):
        hsum[ys, xs, i] = np.where(valid, sums[i], f32(0))
    up, mid, down = slice(y0 - 1, y1), slice(y0, y1 + 1), slice(y0 + 1, y1 + 2)
    s = f32(0.0625)
    a, bb, cc = [(hsum[up, xs, i] + two * hsum[mid, xs, i] + hsum[down, xs, i]) * s for i in range(3)]
    a, bb, cc = a.astype(np.float64), bb.astype(np.float64), cc.astype(np.float64)
    e = ((a + cc) - np.sqrt(4.0 * bb * bb + (a - cc) * (a - cc))) * 0.5
    e = np.where(e < 0.0, 0.0, e).astype(f32)
    corner[ys, xs] = np.where(valid, e, f32(0))
    return corner


def find_candidates(corner, blocks, t, scale):
    h, w = corner.shape
    pad = np.full((h + 2, w + 2), -np.inf, dtype=f32)
    pad[1:-1, 1:-1] = corner
    is_max = corner > t
    for dy in (-1, 0, 1):
        for dx in (-1, 0, 1):
            if dx or dy:
                is_max &= corner > pad[1 + dy:1 + dy + h, 1 + dx:1 + dx + w]
    for blk in blocks:
        bx0, bx1, by0, by1 = blk['ext']
        cands = []
        if bx0 <= bx1 and by0 <= by1:
            ys, xs = np.nonzero(is_max[by0:by1 + 1, bx0:bx1 + 1])  # row order
            for y, x in zip(ys, xs):
                x, y = int(x) + bx0, int(y) + by0
                cands.append((f32(x), f32(y), f32(corner[y, x]) * scale))
        order = np.argsort(np.array([c[2] for c in cands], dtype=f32), kind='stable')
        cands = [cands[i] for i in order]
        blk['cands'] = cands
        blk['strength'] = f32(0)
        if cands:
            at = min(int(np.floor(f32(len(cands)) * f32(0.9))), len(cands) - 1)
            blk['strength'] = f32(blk['strength'] + cands[at][2])


def take_best(blk, region, occ, m):
    x0, x1, y0, y1 = region
    w = x1 - x0 + 1
    while blk['cands']:
        c = blk['cands'].pop()
        xi, yi = int(math.floor(float(c[0]) + 0.5)), int(math.floor(float(c[1]) + 0.5))
        if xi < x0 + m or xi > x1 - m or yi < y0 + m or yi > y1 - m:
            continue
        if occ[(yi - y0) * w + (xi - x0)]:
            continue
        blk['sel'].append(c)
        for y in range(max(yi - m, y0), min(yi + m, y1) + 1):
            for x in range(max(xi - m, x0), min(xi + m, x1) + 1):
                occ[(y - y0) * w + (x - x0)] = 255
        return True
    return False


def trim(blocks, region, target, separation, threshold):
    x0, x1, y0, y1 = region
    occ = bytearray((x1 - x0 + 1) * (y1 - y0 + 1))
    m = max(0, int(math.ceil(float(separation))))
    selected = 0
    while selected < target and blocks:
        live = [b for b in blocks if b['cands'] and b['cands'][-1][2] > threshold]
        if not live:
            break
        if selected + len(live) <= target:
            for b in live:
                selected += take_best(b, region, occ, m)
        else:
            live.sort(key=lambda b: (0 if b['existing'] <= 0 else 1, -float(b['cands'][-1][2])))
            for b in live[:target - selected]:
                selected += take_best(b, region, occ, m)


def main():
    data = open(sys.argv[1], 'rb').read()
    ints = struct.unpack_from('<13i', data, 0)
    w, h, rx0, rx1, ry0, ry1, divide, target, has_mask, mask_value, border, absolute, n_existing = ints
    at = 13 * 4
    factor, separation = struct.unpack_from('<2f', data, at)
    factor, separation = f32(factor), f32(separation)
    at += 8
    existing = []
    for _ in range(n_existing):
        existing.append(struct.unpack_from('<2d', data, at))
        at += 16
    grad = np.frombuffer(data, dtype='<f4', count=w * h * 2, offset=at).reshape(h, w, 2)
    at += w * h * 8
    mask = None
    if has_mask:
        mask = np.frombuffer(data, dtype=np.uint8, count=w * h, offset=at).reshape(h, w)
    region = (rx0, rx1, ry0, ry1)

    blocks = make_blocks(region, divide)
    for blk in blocks:
        blk['existing'] = 0
        blk['sel'] = []
    for (ex, ey) in existing:
        xi, yi = math.floor(ex + 0.5), math.floor(ey + 0.5)
        for blk in blocks:
            bx0, bx1, by0, by1 = blk['ext']
            if bx0 <= xi <= bx1 and by0 <= yi <= by1:
                blk['existing'] += 1

    corner = cornerness(grad, mask, mask_value, region, border)
    top = f32(corner.max())
    t = f32(0) if absolute else f32(0.01) * top
    scale = f32(1) / top if top > 0 else f32(0)
    find_candidates(corner, blocks, t, scale)
    mean = sum(float(b['strength']) for b in blocks) / len(blocks) if blocks else 0.0
    threshold = f32(mean * (float(factor) * 1.5))
    trim(blocks, region, target, separation, threshold)

    out = [struct.pack('<i', len(blocks))]
    for blk in blocks:
        out.append(struct.pack('<5i', *blk['ext'], len(blk['sel'])))
        for c in blk['sel']:
            out.append(struct.pack('<3f', *c))
    open(sys.argv[2], 'wb').write(b''.join(out))


if __name__ == '__main__':
    main()
