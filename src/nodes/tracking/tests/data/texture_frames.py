#!/usr/bin/env python3
"""Writes raw frames of one random texture moving by whole pixels.

    texture_frames.py OUT PREFIX WIDTH HEIGHT FIRST LAST DX DY [X0 [SEED]]

Frame f is OUT/PREFIX<f, 4 digits>.rgb: HEIGHT rows of WIDTH pixels, three
bytes each (red, green, blue), no header. It shows the texture through a
window whose top-left corner lies at (X0 - (f - FIRST) * DX, -(f - FIRST) *
DY) on it, so a feature moves by (DX, DY) per frame, x to the right and y
down the rows. Only numpy is needed; the test turns the frames into image
files with the program's own writer. Equal SEEDs give equal textures, so two
calls with different X0 make a stereo pair with that disparity.
"""

import sys

import numpy as np


def blur(image, radius):
    # Three box passes per axis approximate a Gaussian.
    for axis in (0, 1):
        for _ in range(3):
            total = np.zeros_like(image)
            for k in range(-radius, radius + 1):
                total += np.roll(image, k, axis=axis)
            image = total / (2 * radius + 1)
    return image


def main(argv):
    out, prefix = argv[1], argv[2]
    width, height, first, last, dx, dy = (int(v) for v in argv[3:9])
    x0 = int(argv[9]) if len(argv) > 9 else 0
    seed = int(argv[10]) if len(argv) > 10 else 7
    margin = 128
    if max(abs(dx), abs(dy)) * (last - first) + abs(x0) > margin:
        sys.exit("the window would leave the texture")
    rng = np.random.default_rng(seed)
    canvas = blur(rng.random((height + 2 * margin, width + 2 * margin, 3)), 2)
    canvas -= canvas.min()
    canvas *= 255.0 / canvas.max()
    canvas = np.clip(canvas + 0.5, 0, 255).astype(np.uint8)
    for f in range(first, last + 1):
        k = f - first
        left = margin + x0 - k * dx
        top = margin - k * dy
        frame = np.ascontiguousarray(canvas[top:top + height, left:left + width, :])
        with open("%s/%s%04d.rgb" % (out, prefix, f), "wb") as handle:
            handle.write(frame.tobytes())


if __name__ == "__main__":
    main(sys.argv)
