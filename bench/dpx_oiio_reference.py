#!/usr/bin/python3
"""OpenImageIO's DPX read and write speed on the frames DpxBench uses, for comparison.

A 2K 10-bit RGB frame (2048 x 1556, big-endian, filled method A) read as
16-bit and written from 16-bit, on one thread and across frames on every
core (one frame file per worker). Prints MB/s of file bytes. Not run by the
build or the tests; needs python3-openimageio and numpy (Debian's python3).

    bench/dpx_oiio_reference.py [seconds per figure]
"""
import concurrent.futures
import os
import sys
import tempfile
import time

import numpy as np
import OpenImageIO as oiio

W, H = 2048, 1556


def write(path, pixels):
    layout = oiio.ImageSpec(W, H, 3, "uint16")
    layout.attribute("oiio:BitsPerSample", 10)
    layout.attribute("oiio:Endian", "big")
    out = oiio.ImageOutput.create(path)
    out.open(path, layout)
    out.write_image(pixels)
    out.close()


def read(path):
    inp = oiio.ImageInput.open(path)
    pixels = inp.read_image("uint16")
    inp.close()
    return pixels


def rate(function, paths, seconds, size):
    done = 0
    start = time.perf_counter()
    with concurrent.futures.ThreadPoolExecutor(len(paths)) as pool:
        while time.perf_counter() - start < seconds:
            list(pool.map(function, paths))
            done += len(paths)
    return done * size / (time.perf_counter() - start) / 1e6


def main():
    seconds = float(sys.argv[1]) if len(sys.argv) > 1 else 2.0
    oiio.attribute("threads", 1)
    cores = os.cpu_count() or 1
    rng = np.random.default_rng(7)
    pixels = (rng.integers(0, 1024, size=(H, W, 3)) << 6).astype(np.uint16)
    with tempfile.TemporaryDirectory() as folder:
        frames = [os.path.join(folder, "frame.%d.dpx" % i) for i in range(cores)]
        for path in frames:
            write(path, pixels)
        size = os.path.getsize(frames[0])
        for label, paths in (("1 thread", frames[:1]), ("%d threads" % cores, frames)):
            print("read  %-10s %8.1f MB/s" % (label, rate(read, paths, seconds, size)))
            outs = [p + ".out.dpx" for p in paths]
            print("write %-10s %8.1f MB/s" % (label, rate(lambda p: write(p, pixels), outs, seconds, size)))


if __name__ == "__main__":
    main()
