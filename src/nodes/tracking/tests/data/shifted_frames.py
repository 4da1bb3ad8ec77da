#!/usr/bin/env python3
"""Writes an image sequence of one smooth random texture moving by a known amount.

    shifted_frames.py OUT PREFIX WIDTH HEIGHT FIRST LAST DX DY [X0 Y0 [SEED]]

Frame f is OUT/PREFIX<f, 4 digits>.tif (8-bit RGB, written by OpenCV): the
texture seen through a WIDTH x HEIGHT window whose top-left corner lies at
(X0 - (f - FIRST) * DX, Y0 - (f - FIRST) * DY) on the texture, so a feature
moves by (DX, DY) pixels per frame, x to the right and y down the file's rows.
Fractional moves are resampled bilinearly. Equal SEEDs give equal textures,
so two calls with different X0 make a stereo pair with that disparity.
"""

import sys

import cv2
import numpy as np


def texture(width, height, seed):
    rng = np.random.default_rng(seed)
    noise = rng.random((height, width, 3)).astype(np.float32)
    # Blobs a few pixels wide: corners to find, no aliasing when resampled.
    smooth = cv2.GaussianBlur(noise, (0, 0), 2.0)
    smooth -= smooth.min()
    smooth /= smooth.max()
    return smooth * 255.0


def main(argv):
    out, prefix = argv[1], argv[2]
    width, height, first, last = (int(v) for v in argv[3:7])
    dx, dy = float(argv[7]), float(argv[8])
    x0 = float(argv[9]) if len(argv) > 9 else 0.0
    y0 = float(argv[10]) if len(argv) > 10 else 0.0
    seed = int(argv[11]) if len(argv) > 11 else 7
    # One canvas size for every call, so that equal seeds give equal
    # textures whatever the window's corner and motion.
    margin = 64
    reach = max(abs(dx), abs(dy)) * (last - first) + max(abs(x0), abs(y0)) + 2
    if reach > margin:
        sys.exit("the window would leave the texture")
    canvas = texture(width + 2 * margin, height + 2 * margin, seed)
    for f in range(first, last + 1):
        k = f - first
        # Destination (u, v) samples the canvas at (u + margin + x0 - k dx, ...).
        m = np.float32([[1, 0, margin + x0 - k * dx], [0, 1, margin + y0 - k * dy]])
        frame = cv2.warpAffine(canvas, m, (width, height), flags=cv2.INTER_LINEAR | cv2.WARP_INVERSE_MAP)
        name = "%s/%s%04d.tif" % (out, prefix, f)
        if not cv2.imwrite(name, np.clip(frame + 0.5, 0, 255).astype(np.uint8)):
            sys.exit("could not write " + name)


if __name__ == "__main__":
    main(sys.argv)
