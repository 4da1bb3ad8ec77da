#!/usr/bin/env python3
"""OpenCV's resize on the pictures RasterScalerBench uses, for comparison.

Prints megapixels of destination per second for each size, interpolation and
direction (half size and one and a half), single-threaded and on all cores.
Not run by the build or the tests; needs python3-opencv and numpy.

    bench/opencv_resize_reference.py [WxH ...]      (default 1920x1080 4096x2160)
"""
import sys
import time

import cv2
import numpy as np

METHODS = [
    ("nearest", cv2.INTER_NEAREST),
    ("bilinear", cv2.INTER_LINEAR),
    ("area (box)", cv2.INTER_AREA),
    ("cubic", cv2.INTER_CUBIC),
    ("lanczos4", cv2.INTER_LANCZOS4),
]


def picture(w, h):
    rng = np.random.default_rng(1)
    img = np.where((np.arange(w * h * 4).reshape(h, w, 4) // 4) % 1024 < 512, 40, 200)
    return (img + rng.integers(0, 16, size=img.shape)).astype(np.uint8)


def rate(img, size, method, seconds=0.5):
    n, start = 0, time.perf_counter()
    while True:
        cv2.resize(img, size, interpolation=method)
        n += 1
        elapsed = time.perf_counter() - start
        if elapsed >= seconds:
            return size[0] * size[1] * n / elapsed / 1e6


def main():
    sizes = [tuple(int(v) for v in a.split("x")) for a in sys.argv[1:]] or [(1920, 1080), (4096, 2160)]
    cores = cv2.getNumberOfCPUs()
    print(f"OpenCV {cv2.__version__}, RGBA8, MP/s of destination")
    for w, h in sizes:
        img = picture(w, h)
        for direction, size in (("half", (w // 2, h // 2)), ("x1.5", (w * 3 // 2, h * 3 // 2))):
            for name, method in METHODS:
                figures = []
                for threads in (1, cores):
                    cv2.setNumThreads(threads)
                    figures.append(rate(img, size, method))
                print(f"{w}x{h} {direction:5} {name:11} 1 thread {figures[0]:9.1f}   all cores {figures[1]:9.1f}")


if __name__ == "__main__":
    main()
