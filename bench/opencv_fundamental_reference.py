#!/usr/bin/env python3
"""OpenCV's findFundamentalMat on the pairs FundamentalMatrixBench uses.

Repeats the benchmark's SplitMix64 scene bit for bit (2,000 pairs by
default, 20 % outliers, 0.5-pixel noise), then times cv2.findFundamentalMat
with RANSAC at a threshold of 2 pixels, one thread, and prints the time per
call, the inlier fraction and the RMS epipolar error of the good pairs.
Not run by the build or the tests; needs python3-opencv and numpy (Debian's
/usr/bin/python3 finds them).

    bench/opencv_fundamental_reference.py [pairs]
"""
import math
import sys
import time

import cv2
import numpy as np
from splitmix import SplitMix

SECOND_CAMERA = [1307.6974375824175, 10.492171486617483, 807.1042845121534, -984.0,
                 90.54815121444919, 1222.001516427011, 479.7012884720359, 369.0,
                 0.12175335079426132, 0.043619387365336, 0.9916014676351796, 0.35]


def make_pairs(n):
    rng = SplitMix(20261217)
    p = SECOND_CAMERA
    a_list, b_list, outliers = [], [], []
    while len(a_list) < n:
        x = rng.uniform() * 10.0 - 5.0
        y = rng.uniform() * 6.0 - 3.0
        z = rng.uniform() * 8.0 + 6.0
        ax, ay = 1200.0 * x / z + 960.0, 1200.0 * y / z + 540.0
        w = p[8] * x + p[9] * y + p[10] * z + p[11]
        bx = (p[0] * x + p[1] * y + p[2] * z + p[3]) / w
        by = (p[4] * x + p[5] * y + p[6] * z + p[7]) / w
        if not (0 <= ax < 1920 and 0 <= ay < 1080 and 0 <= bx < 1920 and 0 <= by < 1080):
            continue
        out = rng.uniform() < 0.2
        a, b = [ax, ay], [bx, by]
        if out:
            b[0] = rng.uniform() * 1920.0
            b[1] = rng.uniform() * 1080.0
        else:
            a[0] += 0.5 * rng.gaussian()
            a[1] += 0.5 * rng.gaussian()
            b[0] += 0.5 * rng.gaussian()
            b[1] += 0.5 * rng.gaussian()
        a_list.append(a)
        b_list.append(b)
        outliers.append(out)
    return np.array(a_list), np.array(b_list), np.array(outliers)


def rms_good_error(F, a, b, outliers):
    total, count = 0.0, 0
    for i in np.flatnonzero(~outliers):
        x1 = np.array([a[i, 0], a[i, 1], 1.0])
        x2 = np.array([b[i, 0], b[i, 1], 1.0])
        l, m = F @ x1, F.T @ x2
        total += (l @ x2) ** 2 / (l[0] ** 2 + l[1] ** 2) + (m @ x1) ** 2 / (m[0] ** 2 + m[1] ** 2)
        count += 2
    return math.sqrt(total / count)


def main():
    n = int(sys.argv[1]) if len(sys.argv) > 1 else 2000
    a, b, outliers = make_pairs(n)
    cv2.setNumThreads(1)
    print(f"OpenCV {cv2.__version__}, {n} pairs, {outliers.mean():.3f} outliers, one thread")
    for confidence in (0.99, 0.9999):
        calls, start = 0, time.perf_counter()
        while True:
            F, mask = cv2.findFundamentalMat(a, b, cv2.FM_RANSAC, 2.0, confidence)
            calls += 1
            elapsed = time.perf_counter() - start
            if elapsed >= 1.0:
                break
        print(f"FM_RANSAC confidence {confidence}: {elapsed / calls * 1e3:8.3f} ms per call, "
              f"inlier fraction {mask.mean():.3f}, RMS error of good pairs {rms_good_error(F, a, b, outliers):.3f} px")


if __name__ == "__main__":
    main()
