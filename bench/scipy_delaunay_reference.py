#!/usr/bin/env python3
"""SciPy's spatial.Delaunay on the points DelaunayBench uses.

Repeats the benchmark's SplitMix64 points bit for bit (10,000 by default,
uniform over 1920 x 1080), then times scipy.spatial.Delaunay (Qhull) and
prints the time per call and the number of triangles. Not run by the build
or the tests; needs python3-scipy and numpy (Debian's /usr/bin/python3
finds them).

    bench/scipy_delaunay_reference.py [points]
"""
import sys
import time

import numpy as np
from splitmix import SplitMix
from scipy.spatial import Delaunay



def main():
    n = int(sys.argv[1]) if len(sys.argv) > 1 else 10000
    random = SplitMix(20261218)
    points = np.empty((n, 2))
    for i in range(n):
        points[i, 0] = random.uniform() * 1920.0
        points[i, 1] = random.uniform() * 1080.0
    runs = 20
    start = time.perf_counter()
    for _ in range(runs):
        tri = Delaunay(points)
    elapsed = (time.perf_counter() - start) / runs
    print(f"scipy.spatial.Delaunay, {n} points: {elapsed * 1e3:.2f} ms, {len(tri.simplices)} triangles")


if __name__ == "__main__":
    main()
