#!/usr/bin/env python3
"""OpenCV's phaseCorrelate on the frame pair RegionTrackerBench builds.

Reads the two raw RGBA8 frames the benchmark wrote (one after the other),
makes the grey single-precision images phaseCorrelate works on (the same
channel weights as the tracking luminance) and prints "<seconds per frame>
<dx> <dy>": the time of one phaseCorrelate of the whole frames on one
thread, and the shift it finds. Needs python3-opencv and numpy.

    bench/opencv_region_reference.py FRAMES WIDTH HEIGHT
"""
import sys
import time

import cv2
import numpy as np


def main():
    path, w, h = sys.argv[1], int(sys.argv[2]), int(sys.argv[3])
    rgba = np.fromfile(path, dtype=np.uint8, count=2 * w * h * 4).reshape(2, h, w, 4).astype(np.float32)
    grey = (79 * rgba[..., 0] + 156 * rgba[..., 1] + 20 * rgba[..., 2]) / 255.0
    first, second = np.ascontiguousarray(grey[0]), np.ascontiguousarray(grey[1])
    cv2.setNumThreads(1)
    n, start = 0, time.perf_counter()
    while True:
        (dx, dy), _ = cv2.phaseCorrelate(first, second)
        n += 1
        elapsed = time.perf_counter() - start
        if elapsed >= 1.0:
            break
    print(elapsed / n, dx, dy)


if __name__ == '__main__':
    main()
