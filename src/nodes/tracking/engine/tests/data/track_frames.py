#!/usr/bin/env python3
"""Frames with a known motion for the user-track tests and benchmark.

A coloured texture (noise smoothed at several scales, with some solid
shapes for corners) is warped by OpenCV into each frame: frame k moves by k
times the per-frame shift and turns and scales about the image centre by k
times the per-frame angle and by the per-frame scale to the power k, and
gets its own Gaussian noise. Writes into OUT_DIR:

  frame_<k>.rgba   raw RGBA8 rows, alpha 255
  truth.f64        per frame, per point: x, y where the point moved to
  lk.f64           per frame, per point: x, y, found (1 or 0) of
                   cv2.calcOpticalFlowPyrLK chained from frame to frame
                   over the same grey the tracker uses (only with --lk)
  lk_seconds.txt   seconds OpenCV spends on the calls of one pass through
                   the frames (only with --lk); with --lk-time SECONDS each
                   call is repeated for at least that long and averaged

Points are in the tracker's convention (pixel X covers X..X+1, so OpenCV's
coordinates are ours minus 0.5), read as x, y float64 pairs from POINTS.

  track_frames.py OUT_DIR WIDTH HEIGHT FRAMES DX DY DEGREES SCALE NOISE SEED
                  POINTS [--lk WINDOW LEVELS [--lk-time SECONDS]] [--stereo]

With --stereo, FRAMES is 2 and frame 1 is frame 0 moved by (DX, DY) only:
the other eye of a pair with that disparity.
"""
import sys
import time

import cv2
import numpy as np


def texture(width, height, rng):
    out = np.zeros((height, width, 3), np.float32)
    for sigma, amp in ((1.2, 0.35), (3.0, 0.5), (8.0, 0.6), (20.0, 0.5)):
        noise = rng.standard_normal((height, width, 3)).astype(np.float32)
        blurred = cv2.GaussianBlur(noise, (0, 0), sigma)
        blurred /= blurred.std() + 1e-6
        out += amp * blurred
    out = 128.0 + 32.0 * out
    for _ in range(width * height // 4000):
        colour = [float(v) for v in rng.integers(0, 256, 3)]
        x, y = int(rng.integers(0, width)), int(rng.integers(0, height))
        if rng.random() < 0.5:
            w, h = int(rng.integers(4, 30)), int(rng.integers(4, 30))
            cv2.rectangle(out, (x, y), (x + w, y + h), colour, -1)
        else:
            cv2.circle(out, (x, y), int(rng.integers(3, 15)), colour, -1)
    return np.clip(out, 0, 255).astype(np.uint8)


def grey(rgba):
    c = rgba.astype(np.uint32)
    return ((79 * c[:, :, 0] + 156 * c[:, :, 1] + 20 * c[:, :, 2]) >> 8).astype(np.uint8)


def main():
    args = sys.argv[1:]
    lk = None
    if '--lk' in args:
        i = args.index('--lk')
        lk = (int(args[i + 1]), int(args[i + 2]))
        del args[i:i + 3]
    lk_time = 0.0
    if '--lk-time' in args:
        i = args.index('--lk-time')
        lk_time = float(args[i + 1])
        del args[i:i + 2]
    stereo = '--stereo' in args
    if stereo:
        args.remove('--stereo')
    out_dir = args[0]
    width, height, frames = int(args[1]), int(args[2]), int(args[3])
    dx, dy, degrees, scale, noise = (float(v) for v in args[4:9])
    seed = int(args[9])
    points = np.fromfile(args[10], dtype=np.float64).reshape(-1, 2)

    rng = np.random.default_rng(seed)
    margin = int(0.3 * max(width, height)) + 8
    base = texture(width + 2 * margin, height + 2 * margin, rng)
    centre = np.array([(width - 1) / 2.0, (height - 1) / 2.0])

    truth = []
    images = []
    for k in range(frames):
        if stereo:
            a = np.eye(2)
            shift = np.array([dx, dy]) * k
        else:
            t = np.radians(degrees * k)
            s = scale ** k
            a = s * np.array([[np.cos(t), -np.sin(t)], [np.sin(t), np.cos(t)]])
            shift = np.array([dx, dy]) * k
        # Base pixel b shows scene point b - margin; frame k shows scene
        # point q at centre + a (q - centre) + shift.
        offset = centre + shift - a @ (centre + margin)
        m = np.hstack([a, offset[:, None]])
        frame = cv2.warpAffine(base, m, (width, height), flags=cv2.INTER_LINEAR,
                               borderMode=cv2.BORDER_REFLECT)
        frame = frame.astype(np.float32) + rng.normal(0.0, noise, frame.shape).astype(np.float32)
        frame = np.clip(np.rint(frame), 0, 255).astype(np.uint8)
        rgba = np.dstack([frame, np.full((height, width), 255, np.uint8)])
        rgba.tofile('%s/frame_%d.rgba' % (out_dir, k))
        images.append(rgba)
        moved = (centre + (a @ (points - 0.5 - centre).T).T + shift) + 0.5
        truth.append(moved)
    np.array(truth, np.float64).tofile(out_dir + '/truth.f64')

    if lk is not None:
        greys = [grey(f) for f in images]
        current = (points - 0.5).astype(np.float32).reshape(-1, 1, 2)
        found = np.ones(len(points), bool)
        out = [np.hstack([points, np.ones((len(points), 1))])]
        seconds = 0.0
        for k in range(1, frames):
            calls, start = 0, time.perf_counter()
            while True:
                nxt, status, _ = cv2.calcOpticalFlowPyrLK(greys[k - 1], greys[k], current, None,
                                                          winSize=(lk[0], lk[0]), maxLevel=lk[1])
                calls += 1
                elapsed = time.perf_counter() - start
                if elapsed >= lk_time:
                    break
            seconds += elapsed / calls
            found &= status.reshape(-1) == 1
            current = nxt
            out.append(np.hstack([current.reshape(-1, 2) + 0.5, found[:, None].astype(np.float64)]))
        np.array(out, np.float64).tofile(out_dir + '/lk.f64')
        with open(out_dir + '/lk_seconds.txt', 'w') as f:
            f.write(repr(seconds) + '\n')


if __name__ == '__main__':
    main()
