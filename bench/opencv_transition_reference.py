#!/usr/bin/env python3
"""OpenCV's peers of TransitionRenderBench on the same 2048x1556 RGBA8 frames.

Prints milliseconds per frame, on one thread:
  - fade: cv2.addWeighted of the two frames (a rounded, saturating blend;
    ours truncates, which costs nothing either way);
  - phase: cv2.phase of the normalised pixel offsets from the centre, the
    angle alone, float32 in and out (the offsets are made beforehand);
  - sweep: the whole clock-sweep frame done with OpenCV: phase, the
    comparison with the sweep limit and the masked copy of the from frame
    over the to frame.
Not run by the build or the tests; needs python3-opencv and numpy.

    /usr/bin/python3 bench/opencv_transition_reference.py
"""
import math
import time

import cv2
import numpy as np

WIDTH, HEIGHT = 2048, 1556


def frame(seed):
    # The same picture as the benchmark: bytes (i * 7 + seed * 31) mod 251.
    i = np.arange(WIDTH * HEIGHT * 4, dtype=np.uint64)
    return ((i * 7 + seed * 31) % 251).astype(np.uint8).reshape(HEIGHT, WIDTH, 4)


def milliseconds(function, seconds=1.0):
    function()
    n, start = 0, time.perf_counter()
    while True:
        function()
        n += 1
        elapsed = time.perf_counter() - start
        if elapsed >= seconds:
            return elapsed / n * 1e3


def main():
    cv2.setNumThreads(1)
    a, b = frame(1), frame(2)
    m = np.float32(25) / np.float32(51)
    c = 1.0 - float(m)
    out = np.empty_like(a)

    fade = milliseconds(lambda: cv2.addWeighted(a, c, b, float(m), 0.0, dst=out))

    cx, cy = (WIDTH - 1) // 2, (HEIGHT - 1) // 2
    fx = np.tile(((np.arange(WIDTH) - cx) / WIDTH).astype(np.float32), (HEIGHT, 1))
    fy = np.tile(((np.arange(HEIGHT) - cy) / HEIGHT).astype(np.float32).reshape(HEIGHT, 1), (1, WIDTH))
    angle = np.empty_like(fx)
    phase = milliseconds(lambda: cv2.phase(fx, fy, angle=angle))

    limit = float(np.float32(float(m * np.float32(2)) * math.pi))
    mask = np.empty((HEIGHT, WIDTH), np.uint8)

    def sweep():
        cv2.phase(fy, fx, angle=angle)  # angle from the vertical, 0 .. 2 pi
        cv2.compare(angle, limit, cv2.CMP_GT, dst=mask)
        np.copyto(out, b)
        cv2.copyTo(a, mask, dst=out)

    sweep_ms = milliseconds(sweep)
    print(f"OpenCV {cv2.__version__}, {WIDTH}x{HEIGHT} RGBA8, one thread, ms per frame")
    print(f"fade  (addWeighted)          {fade:8.2f}")
    print(f"phase (angle only)           {phase:8.2f}")
    print(f"sweep (phase, compare, copy) {sweep_ms:8.2f}")


if __name__ == "__main__":
    main()
