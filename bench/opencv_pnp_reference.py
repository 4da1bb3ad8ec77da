#!/usr/bin/env python3
"""OpenCV's solvePnP on the frame SolveFrameBench solves.

Reads from stdin a first line "fx fy cx cy" and then one line per point
"X Y Z u v" (the solved 3-D point and its measurement), then times
cv2.solvePnP with the iterative (Levenberg-Marquardt) method, one thread,
twice: from its own linear start, and from the benchmark's base pose given
as an extrinsic guess (a line "guess rx ry rz tx ty tz" after the points).
Prints "plain <seconds per call> <mean reprojection error>" and "guess ..."
in the same form. Run by the benchmark; needs python3-opencv and numpy.
"""
import sys
import time

import cv2
import numpy as np


def main():
    rows = []
    guess = None
    for line in sys.stdin:
        parts = line.split()
        if not parts:
            continue
        if parts[0] == "guess":
            guess = [float(v) for v in parts[1:7]]
        else:
            rows.append([float(v) for v in parts])
    fx, fy, cx, cy = rows[0]
    data = np.array(rows[1:])
    obj = np.ascontiguousarray(data[:, :3])
    img = np.ascontiguousarray(data[:, 3:5])
    K = np.array([[fx, 0.0, cx], [0.0, fy, cy], [0.0, 0.0, 1.0]])
    cv2.setNumThreads(1)

    def timed(call):
        result = call()
        count, start = 0, time.perf_counter()
        while True:
            result = call()
            count += 1
            elapsed = time.perf_counter() - start
            if elapsed > 1.0 and count >= 20:
                return result, elapsed / count

    def error(rvec, tvec):
        projected, _ = cv2.projectPoints(obj, rvec, tvec, K, None)
        return float(np.mean(np.linalg.norm(projected.reshape(-1, 2) - img, axis=1)))

    (ok, rvec, tvec), seconds = timed(
        lambda: cv2.solvePnP(obj, img, K, None, flags=cv2.SOLVEPNP_ITERATIVE))
    print("plain", seconds, error(rvec, tvec))
    if guess is not None:
        r0 = np.array(guess[:3]).reshape(3, 1)
        t0 = np.array(guess[3:]).reshape(3, 1)
        (ok, rvec, tvec), seconds = timed(
            lambda: cv2.solvePnP(obj, img, K, None, r0.copy(), t0.copy(), True, cv2.SOLVEPNP_ITERATIVE))
        print("guess", seconds, error(rvec, tvec))


if __name__ == "__main__":
    main()
