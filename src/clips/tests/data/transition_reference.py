#!/usr/bin/env python3
"""Transition frames computed with numpy, for TransitionRendererTest.

Reads cases from stdin until it ends. Each case is one text line

    TYPE|FRAME FIRST LAST X0 X1 Y0 Y1 MODE

followed by the from frame and then the to frame, rows from y0 upward, each
row from x0. MODE "bytes": the frames are RGBA8 bytes and the answer is the
blended RGBA8 bytes. MODE "floats": the frames are float32 RGBA and the
answer is float32 RGBA plus a fifth value per pixel: 1 where the pixel lies
so close to a sweep line that a last-bit difference between two atan2
implementations may put it on either side, 2 where it is the black of a
quarter split (the raster's colour fill, whose alpha depends on the pixel
type), else 0.

Answers are written to stdout one after another, in the order of the cases.
"""
import math
import sys

import numpy as np

f32 = np.float32


def half_toward_zero(value):
    # C's integer division truncates; Python's // floors.
    return value // 2 if value >= 0 else -((-value) // 2)


def read_exact(stream, count):
    data = stream.read(count)
    if len(data) != count:
        raise SystemExit(f"expected {count} bytes, got {len(data)}")
    return data


def mix(frame, first, last):
    n = last - first + 1
    m = f32(frame - first + 1) / f32(n + 1)
    c = f32(1.0 - float(m))
    return m, c


def blend_bytes(a, b, m, c):
    # float32 throughout, truncated toward zero like a C conversion.
    return np.trunc(b.astype(f32) * m + a.astype(f32) * c).astype(np.uint8)


def compose(kind, frame, first, last, x0, x1, y0, y1, a, b):
    w, h = x1 - x0 + 1, y1 - y0 + 1
    cx = half_toward_zero(x0 + x1)
    cy = half_toward_zero(y0 + y1)
    m, c = mix(frame, first, last)
    ys = np.arange(y0, y1 + 1).reshape(h, 1) * np.ones((1, w), dtype=np.int64)
    xs = np.arange(x0, x1 + 1).reshape(1, w) * np.ones((h, 1), dtype=np.int64)
    either = np.zeros((h, w), dtype=f32)

    if kind == "fade":
        return a * c + b * m, either
    if kind in ("clockwise", "anticlockwise"):
        fy = (ys - cy).astype(f32) / f32(h)
        fx = (xs - cx).astype(f32) / f32(w)
        angle = np.arctan2(fy, fx).astype(f32)
        quarter = f32(1.5707964)
        theta = quarter - angle if kind == "clockwise" else angle - quarter
        near_wrap = np.abs(theta) < 1e-5
        theta = np.where(theta < 0, (theta.astype(np.float64) + 2.0 * math.pi).astype(f32), theta)
        limit = f32(float(m * f32(2.0)) * math.pi)
        take_from = theta > limit
        either = (near_wrap | (np.abs(theta - limit) < 1e-5)).astype(f32)
    elif kind == "BT wipe":
        take_from = ys.astype(f32) > f32(h) * m + f32(y0)
    elif kind == "TB wipe":
        take_from = ys.astype(f32) < f32(h) * c + f32(y0)
    elif kind == "LR wipe":
        take_from = xs.astype(f32) > f32(w) * m + f32(x0)
    elif kind == "RL wipe":
        take_from = xs.astype(f32) < f32(w) * c + f32(x0)
    elif kind == "vertical split":
        take_from = ys.astype(f32) > f32(cy)
    elif kind == "horizontal split":
        take_from = xs.astype(f32) < f32(cx)
    elif kind == "quarter split":
        out = np.zeros((h, w, 4), dtype=f32)
        out[:, :, 3] = 1.0
        either[:, :] = 2.0
        for x in range(x0, x1 + 1, 2):
            for y in range(y0, y1 + 1, 2):
                hx, hy = (x - x0) // 2, (y - y0) // 2
                out[hy, hx] = a[y - y0, x - x0]
                either[hy, hx] = 0.0
                out[cy - y0 + hy, cx - x0 + hx] = b[y - y0, x - x0]
                either[cy - y0 + hy, cx - x0 + hx] = 0.0
        return out, either
    else:
        raise SystemExit(f"unknown type {kind!r}")
    return np.where(take_from[:, :, None], a, b), either


def main():
    source = sys.stdin.buffer
    sink = sys.stdout.buffer
    while True:
        line = source.readline()
        if not line:
            break
        kind, numbers = line.decode().rstrip("\n").split("|")
        fields = numbers.split()
        frame, first, last, x0, x1, y0, y1 = (int(v) for v in fields[:7])
        mode = fields[7]
        w, h = x1 - x0 + 1, y1 - y0 + 1
        if mode == "bytes":
            a = np.frombuffer(read_exact(source, w * h * 4), np.uint8).reshape(h, w, 4)
            b = np.frombuffer(read_exact(source, w * h * 4), np.uint8).reshape(h, w, 4)
            m, c = mix(frame, first, last)
            sink.write(blend_bytes(a, b, m, c).tobytes())
        else:
            a = np.frombuffer(read_exact(source, w * h * 16), f32).reshape(h, w, 4)
            b = np.frombuffer(read_exact(source, w * h * 16), f32).reshape(h, w, 4)
            out, either = compose(kind, frame, first, last, x0, x1, y0, y1, a, b)
            sink.write(np.concatenate([out.astype(f32), either[:, :, None]], axis=2).tobytes())


if __name__ == "__main__":
    main()
