#!/usr/bin/env python3
"""OpenCV's buildOpticalFlowPyramid on the frame TrackingPyramidBench builds.

Reads the raw RGBA8 frame the benchmark wrote, makes the grey image OpenCV
tracks on (the same channel weights as the tracking luminance) and prints
"<threads> <seconds per build>" for one thread and for all cores, the
pyramid going down to levels of about 30 pixels with derivatives, as the
tracking pyramid does. Needs python3-opencv and numpy.

    bench/opencv_pyramid_reference.py FRAME WIDTH HEIGHT
"""
import sys
import time

import cv2
import numpy as np


def seconds_per_build(grey, levels, seconds=1.0):
    n, start = 0, time.perf_counter()
    while True:
        cv2.buildOpticalFlowPyramid(grey, (21, 21), levels, withDerivatives=True)
        n += 1
        elapsed = time.perf_counter() - start
        if elapsed >= seconds:
            return elapsed / n


def main():
    path, w, h = sys.argv[1], int(sys.argv[2]), int(sys.argv[3])
    rgba = np.fromfile(path, dtype=np.uint8, count=w * h * 4).reshape(h, w, 4).astype(np.uint32)
    grey = ((79 * rgba[:, :, 0] + 156 * rgba[:, :, 1] + 20 * rgba[:, :, 2]) >> 8).astype(np.uint8)
    levels = 0
    while min(w, h) >> (levels + 1) >= 16 and max(w, h) >> (levels + 1) >= 30:
        levels += 1
    for threads in (1, cv2.getNumberOfCPUs()):
        cv2.setNumThreads(threads)
        print(threads, seconds_per_build(grey, levels))


if __name__ == '__main__':
    main()
