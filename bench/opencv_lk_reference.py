#!/usr/bin/env python3
"""OpenCV's pyramidal Lucas-Kanade on the frames and points PatternSearchBench
tracks.

Reads the two raw RGBA8 frames and the points (float64 x, y pairs) the
benchmark wrote, makes the grey images OpenCV tracks on (the tracking
luminance weights) and prints "<threads> <seconds per point> <mean end-point
error>" for one thread and for all cores. The error is measured against the
known shift (dx, dy) between the frames. cv2.calcOpticalFlowPyrLK runs with
its defaults (21 x 21 window, 3 levels above the image). Needs
python3-opencv and numpy.

    bench/opencv_lk_reference.py FRAME0 FRAME1 WIDTH HEIGHT POINTS DX DY
"""
import sys
import time

import cv2
import numpy as np


def grey(path, w, h):
    rgba = np.fromfile(path, dtype=np.uint8, count=w * h * 4).reshape(h, w, 4).astype(np.uint32)
    return ((79 * rgba[:, :, 0] + 156 * rgba[:, :, 1] + 20 * rgba[:, :, 2]) >> 8).astype(np.uint8)


def main():
    w, h = int(sys.argv[3]), int(sys.argv[4])
    first, second = grey(sys.argv[1], w, h), grey(sys.argv[2], w, h)
    points = np.fromfile(sys.argv[5], dtype="<f8").reshape(-1, 1, 2).astype(np.float32)
    shift = np.array([float(sys.argv[6]), float(sys.argv[7])])
    for threads in (1, cv2.getNumberOfCPUs()):
        cv2.setNumThreads(threads)
        n, start = 0, time.perf_counter()
        while True:
            tracked, status, _ = cv2.calcOpticalFlowPyrLK(first, second, points, None, winSize=(21, 21), maxLevel=3)
            n += 1
            elapsed = time.perf_counter() - start
            if elapsed >= 1.0:
                break
        moved = tracked.reshape(-1, 2) - points.reshape(-1, 2)
        errors = np.hypot(moved[:, 0] - shift[0], moved[:, 1] - shift[1])
        print(threads, elapsed / n / len(points), float(np.mean(errors)))


if __name__ == '__main__':
    main()
