#!/usr/bin/env python3
"""Frame pairs with known motion for the pattern search tests, made with
numpy and OpenCV, and OpenCV's pyramidal Lucas-Kanade tracks of the same
points as a peer.

Run: python3 motion_sequences.py OUTDIR

A smooth colour texture (noise blurred at several scales) is the first
frame; every case warps it with cv2.warpAffine (a sub-pixel shift, or a
rotation and scale about the image centre) and both frames get their own
sensor noise. OpenCV puts pixel centres at integer coordinates, which is
where the tracker's positions put them too, so positions pass unchanged.

OUTDIR/base.rgba and OUTDIR/case<k>.rgba: width*height RGBA8 pixels, row 0
first, alpha 255. OUTDIR/cases.bin (little-endian): int32 width, height,
cases, points; float64 x, y per point; then per case float64 dx, dy,
angle (degrees, counter-clockwise on screen as OpenCV counts it), scale,
and per point float64 true x, y, then float64 LK x, y and int32 LK status.
"""
import struct
import sys

import cv2
import numpy as np

WIDTH, HEIGHT = 360, 280
CASES = [
    # dx, dy, angle, scale
    (0.30, -0.45, 0.0, 1.0),
    (2.70, 1.25, 0.0, 1.0),
    (-5.60, 3.35, 0.0, 1.0),
    (9.15, -7.80, 0.0, 1.0),
    (0.0, 0.0, 6.0, 1.0),
    (0.0, 0.0, 0.0, 1.06),
    (0.0, 0.0, -4.0, 0.95),
]


def texture(rng):
    out = np.zeros((HEIGHT, WIDTH, 3), np.float64)
    for sigma, amplitude in ((1.2, 0.35), (3.0, 0.8), (8.0, 1.0)):
        noise = rng.standard_normal((HEIGHT, WIDTH, 3))
        mixed = noise @ np.array([[1.0, 0.6, 0.3], [0.2, 1.0, 0.5], [0.1, 0.4, 1.0]])
        blurred = cv2.GaussianBlur(mixed, (0, 0), sigma, borderType=cv2.BORDER_REFLECT)
        out += amplitude * blurred / blurred.std()
    out = (out - out.mean()) / out.std()
    return np.clip(128.0 + 42.0 * out, 0, 255)


def with_noise(image, rng):
    return np.clip(np.rint(image + rng.normal(0.0, 2.0, image.shape)), 0, 255).astype(np.uint8)


def rgba(image):
    return np.dstack([image, np.full(image.shape[:2], 255, np.uint8)]).tobytes()


def main():
    out = sys.argv[1]
    rng = np.random.default_rng(20261217)
    base = texture(rng)
    first = with_noise(base, rng)
    with open(out + "/base.rgba", "wb") as f:
        f.write(rgba(first))
    xs = np.linspace(70, WIDTH - 70, 5)
    ys = np.linspace(70, HEIGHT - 70, 4)
    points = np.array([(x + 0.25, y - 0.4) for y in ys for x in xs], np.float64)
    grey0 = cv2.cvtColor(first, cv2.COLOR_RGB2GRAY)
    data = struct.pack("<4i", WIDTH, HEIGHT, len(CASES), len(points))
    data += points.astype("<f8").tobytes()
    centre = ((WIDTH - 1) / 2.0, (HEIGHT - 1) / 2.0)
    for k, (dx, dy, angle, scale) in enumerate(CASES):
        m = cv2.getRotationMatrix2D(centre, angle, scale)
        m[0, 2] += dx
        m[1, 2] += dy
        warped = cv2.warpAffine(base, m, (WIDTH, HEIGHT), flags=cv2.INTER_CUBIC, borderMode=cv2.BORDER_REFLECT)
        frame = with_noise(warped, rng)
        with open("%s/case%d.rgba" % (out, k), "wb") as f:
            f.write(rgba(frame))
        truth = points @ m[:, :2].T + m[:, 2]
        lk, status, _ = cv2.calcOpticalFlowPyrLK(
            grey0, cv2.cvtColor(frame, cv2.COLOR_RGB2GRAY), points.astype(np.float32).reshape(-1, 1, 2), None,
            winSize=(21, 21), maxLevel=3,
            criteria=(cv2.TERM_CRITERIA_EPS | cv2.TERM_CRITERIA_COUNT, 30, 0.01))
        data += struct.pack("<4d", dx, dy, angle, scale)
        data += truth.astype("<f8").tobytes()
        data += lk.reshape(-1, 2).astype("<f8").tobytes()
        data += status.reshape(-1).astype("<i4").tobytes()
    with open(out + "/cases.bin", "wb") as f:
        f.write(data)


if __name__ == "__main__":
    main()
