#!/usr/bin/env python3
"""OpenCV's goodFeaturesToTrack on the pyramid levels AutoCornerBench uses.

Reads the manifest the benchmark wrote (one line per level: level, file of
the level's 8-bit tracking luminance, width, height), then times
cv2.goodFeaturesToTrack on each level with the benchmark's settings (the
same number of corners wanted, quality 1 % of the strongest, the same
minimum distance, 3x3 Shi-Tomasi windows) and prints
"<level> <threads> <seconds per call> <corners>" for one thread and for all
cores. Needs python3-opencv and numpy.

    bench/opencv_corner_reference.py MANIFEST WANTED DISTANCE
"""
import sys
import time

import cv2
import numpy as np


def seconds_per_call(grey, wanted, distance, seconds=0.5):
    n, start = 0, time.perf_counter()
    while True:
        corners = cv2.goodFeaturesToTrack(grey, wanted, 0.01, distance, blockSize=3)
        n += 1
        elapsed = time.perf_counter() - start
        if elapsed >= seconds:
            return elapsed / n, 0 if corners is None else len(corners)


def main():
    manifest, wanted, distance = sys.argv[1], int(sys.argv[2]), float(sys.argv[3])
    for line in open(manifest):
        level, path, w, h = line.split()
        w, h = int(w), int(h)
        grey = np.fromfile(path, dtype=np.uint8, count=w * h).reshape(h, w)
        for threads in (1, cv2.getNumberOfCPUs()):
            cv2.setNumThreads(threads)
            s, count = seconds_per_call(grey, wanted, distance)
            print(level, threads, s, count)


if __name__ == '__main__':
    main()
