#!/usr/bin/env python3
"""colmap's bundle_adjuster on the shot of the whole-solve benchmark.

Repeats bench/SyntheticSolveScene.h bit for bit (its SplitMix64 sequence and
arithmetic, in the same order), writes the shot's common start as a colmap
text model and runs `colmap bundle_adjuster` on it twice: with colmap's
default options, then with stopping rules like ours (MINPACK's ftol and xtol
1e-6, no gradient test, as bench/CeresBundleBench.cpp also sets them). For
each run it prints the wall time of the colmap process and the RMS
reprojection distance over every observation, computed as
SyntheticSolveScene::rmsError computes it.

The model: one SIMPLE_PINHOLE camera (the start's focal length, the principal
point at the picture centre), which colmap's bundle_adjuster refines with
the principal point fixed; world-to-camera quaternions and translations of
the start poses; the observations and the principal point shifted by 0.5
because colmap puts pixel centres at halves. bundle_adjuster holds the first
image of the model fixed and the first translation component of the second;
the model lists frame 0 first and the last frame second, so that colmap
holds the same gauge as CeresBundleBench (frame 0, and the scale through the
last frame, whose translation lies mostly along that axis).

The start's RMS is printed twice, from the shot and from the written model:
with CeresBundleBench's start_rms_px counter, it shows that all three read
the same shot. Not run by the build or the tests; needs colmap
(scripts/install-bench-peers.sh) and numpy (Debian's /usr/bin/python3 finds
it).

    bench/colmap_bundle_reference.py [frames points]   (default 200 2000)

Each run is timed three times and the median printed. On the development
machine (colmap 3.8 with Ceres 2.1, SuiteSparse and OpenBLAS, 16 cores
shared with other builds at a load average near 4):
                                         wall     RMS        iterations
    200 frames, 2,000: default options   5.5 s    0.693238   8 to 25
                       our stopping rules 1.95 s  0.693238   5
    60 frames, 300:    default options   0.79 s   0.679682   15
                       our stopping rules 0.22 s  0.679682   4
(7.5 s, 3.34 s, 0.89 s and 0.33 s at a load average near 20), the same RMS
as CeresBundleBench (0.693238 px in 1.03 s, 0.679682 px in 0.089 s), which
takes 0.53 times colmap's time at equal stopping rules. colmap's defaults
set every tolerance to 0 and so run until the steps stop helping; the
iterations past the fifth leave the RMS the same to six decimals. With
OpenBLAS on all 16 threads (OPENBLAS_NUM_THREADS=16, load near 15) the
200-frame runs took 7.3 s and 4.0 s. The whole solve (CameraSolveBench,
from the tracks alone) takes 75.0 s to 0.7048 px and 37.4 s to 0.6802 px:
38 and 170 times colmap at our stopping rules, 14 and 47 times its
defaults.
"""
import math
import os
import struct
import subprocess
import sys
import tempfile
import time

import numpy as np
from splitmix import SplitMix


class Options:
    seed = 20261218
    frames = 200
    points = 2000
    width = 1920
    height = 1080
    focal = 1500.0
    noise = 0.5
    min_lifetime = 20
    max_lifetime = 80
    start_rotation_degrees = 0.15
    start_position = 0.03
    start_point = 0.05
    start_focal_factor = 1.03


def uniform_in(rng, lo, hi):
    return lo + (hi - lo) * rng.uniform()


def normalised(v):
    n = math.sqrt(v[0] * v[0] + v[1] * v[1] + v[2] * v[2])
    return [v[0] / n, v[1] / n, v[2] / n]


def cross(a, b):
    return [a[1] * b[2] - a[2] * b[1], a[2] * b[0] - a[0] * b[2], a[0] * b[1] - a[1] * b[0]]


def look_at(eye, target, roll):
    z = normalised([target[0] - eye[0], target[1] - eye[1], target[2] - eye[2]])
    down = [math.sin(roll), math.cos(roll), 0.0]
    x = normalised(cross(down, z))
    y = cross(z, x)
    return [x[0], y[0], z[0], x[1], y[1], z[1], x[2], y[2], z[2]], list(eye)


def perturbed(r, ax, ay, az):
    cx_, sx, cy_, sy = math.cos(ax), math.sin(ax), math.cos(ay), math.sin(ay)
    cz, sz = math.cos(az), math.sin(az)
    d = [cz * cy_, cz * sy * sx - sz * cx_, cz * sy * cx_ + sz * sx,
         sz * cy_, sz * sy * sx + cz * cx_, sz * sy * cx_ - cz * sx,
         -sy, cy_ * sx, cy_ * cx_]
    return [r[i * 3] * d[j] + r[i * 3 + 1] * d[3 + j] + r[i * 3 + 2] * d[6 + j]
            for i in range(3) for j in range(3)]


def to_camera(pose, X):
    r, c = pose
    d = [X[0] - c[0], X[1] - c[1], X[2] - c[2]]
    return [r[0] * d[0] + r[3] * d[1] + r[6] * d[2], r[1] * d[0] + r[4] * d[1] + r[7] * d[2],
            r[2] * d[0] + r[5] * d[1] + r[8] * d[2]]


class Scene:
    """SyntheticSolveScene::make: poses are (camera-to-world rotation,
    row-major, camera centre); observations are (frame, point, x, y)."""

    def __init__(self, o):
        self.width, self.height = o.width, o.height
        self.cx = (o.width - 1) * 0.5
        self.cy = (o.height - 1) * 0.5
        self.focal = o.focal
        rng = SplitMix(o.seed)

        frames = o.frames
        self.poses = []
        for i in range(frames):
            t = i / (frames - 1) if frames > 1 else 0.0
            angle = (-30.0 + 60.0 * t) * math.pi / 180.0
            eye = [10.0 * math.sin(angle), -1.5 + 0.8 * math.sin(2.0 * math.pi * t), -10.0 * math.cos(angle)]
            target = [1.5 * math.sin(3.0 * math.pi * t), 0.5 * math.cos(2.0 * math.pi * t), 0.0]
            self.poses.append(look_at(eye, target, 0.04 * math.sin(4.0 * math.pi * t)))

        self.points = []
        tracks = []
        while len(self.points) < o.points:
            born = int(rng.uniform() * frames)
            u = uniform_in(rng, 20.0, o.width - 21.0)
            v = uniform_in(rng, 20.0, o.height - 21.0)
            depth = uniform_in(rng, 4.0, 16.0)
            lifetime = o.min_lifetime + int(rng.uniform() * (o.max_lifetime - o.min_lifetime + 1))
            first = born - int(rng.uniform() * lifetime)
            last = first + lifetime - 1

            r, centre = self.poses[born]
            c = [depth * (u - self.cx) / self.focal, depth * (v - self.cy) / self.focal, depth]
            X = [centre[k] + r[k * 3] * c[0] + r[k * 3 + 1] * c[1] + r[k * 3 + 2] * c[2] for k in range(3)]

            def in_view(frame):
                p = self.project(self.poses[frame], self.focal, X)
                return p is not None and 0.0 <= p[0] <= o.width - 1.0 and 0.0 <= p[1] <= o.height - 1.0

            lo, hi = born, born
            while lo - 1 >= max(first, 0) and in_view(lo - 1):
                lo -= 1
            while hi + 1 <= min(last, frames - 1) and in_view(hi + 1):
                hi += 1
            if hi - lo + 1 < 3:
                continue
            index = len(self.points)
            self.points.append(X)
            track = []
            for f in range(lo, hi + 1):
                x, y = self.project(self.poses[f], self.focal, X)
                nx = x + o.noise * rng.gaussian()
                ny = y + o.noise * rng.gaussian()
                track.append((f, index, nx, ny))
            tracks.append(track)
        self.observations = sorted((ob for track in tracks for ob in track), key=lambda ob: ob[0])

        to_radians = math.pi / 180.0
        self.start_focal = self.focal * o.start_focal_factor
        self.start_poses = [(list(r), list(c)) for r, c in self.poses]
        for i in range(1, frames):
            r, c = self.start_poses[i]
            ax = o.start_rotation_degrees * to_radians * rng.gaussian()
            ay = o.start_rotation_degrees * to_radians * rng.gaussian()
            az = o.start_rotation_degrees * to_radians * rng.gaussian()
            r = perturbed(r, ax, ay, az)
            for k in range(3):
                c[k] += o.start_position * rng.gaussian()
            self.start_poses[i] = (r, c)
        self.start_points = [list(X) for X in self.points]
        for X in self.start_points:
            for k in range(3):
                X[k] += o.start_point * rng.gaussian()

    def project(self, pose, f, X):
        c = to_camera(pose, X)
        if c[2] <= 1e-9:
            return None
        return f * c[0] / c[2] + self.cx, f * c[1] / c[2] + self.cy

    def rms_error(self, poses, points, f):
        total = 0.0
        for frame, point, ox, oy in self.observations:
            p = self.project(poses[frame], f, points[point])
            x, y = p if p is not None else (2.0 * (ox - self.cx) + ox, 2.0 * (oy - self.cy) + oy)
            total += (x - ox) * (x - ox) + (y - oy) * (y - oy)
        return math.sqrt(total / len(self.observations)) if self.observations else 0.0


# colmap's text model. A quaternion is (w, x, y, z) of the world-to-camera
# rotation; colmap's camera looks along +z with x right and y down, as ours.

def quaternion_of(m):
    """Unit quaternion (w, x, y, z) of a rotation matrix (3 x 3 numpy)."""
    t = np.trace(m)
    if t > 0.0:
        s = 2.0 * math.sqrt(t + 1.0)
        return np.array([0.25 * s, (m[2, 1] - m[1, 2]) / s, (m[0, 2] - m[2, 0]) / s, (m[1, 0] - m[0, 1]) / s])
    i = int(np.argmax(np.diag(m)))
    j, k = (i + 1) % 3, (i + 2) % 3
    s = 2.0 * math.sqrt(1.0 + m[i, i] - m[j, j] - m[k, k])
    q = np.zeros(4)
    q[0] = (m[k, j] - m[j, k]) / s
    q[1 + i] = 0.25 * s
    q[1 + j] = (m[j, i] + m[i, j]) / s
    q[1 + k] = (m[k, i] + m[i, k]) / s
    return q


def matrix_of(q):
    w, x, y, z = np.asarray(q, dtype=float) / np.linalg.norm(q)
    return np.array([[1 - 2 * (y * y + z * z), 2 * (x * y - z * w), 2 * (x * z + y * w)],
                     [2 * (x * y + z * w), 1 - 2 * (x * x + z * z), 2 * (y * z - x * w)],
                     [2 * (x * z - y * w), 2 * (y * z + x * w), 1 - 2 * (x * x + y * y)]])


def image_order(frames):
    """Frame 0, the last frame, then the rest: bundle_adjuster's gauge."""
    return [0] + ([frames - 1] if frames > 1 else []) + list(range(1, frames - 1))


def write_model(scene, folder):
    """The start as cameras.txt, images.txt and points3D.txt; image i is
    frame i - 1, point j is point j - 1."""
    frames = len(scene.start_poses)
    per_frame = [[] for _ in range(frames)]
    track_of = [[] for _ in scene.points]
    for frame, point, x, y in scene.observations:
        track_of[point].append((frame + 1, len(per_frame[frame])))
        per_frame[frame].append((x + 0.5, y + 0.5, point + 1))
    with open(os.path.join(folder, "cameras.txt"), "w", encoding="ascii") as out:
        out.write(f"1 SIMPLE_PINHOLE {scene.width} {scene.height} {scene.start_focal!r} "
                  f"{scene.cx + 0.5!r} {scene.cy + 0.5!r}\n")
    with open(os.path.join(folder, "images.txt"), "w", encoding="ascii") as out:
        for frame in image_order(frames):
            r, c = scene.start_poses[frame]
            world_to_camera = np.array(r).reshape(3, 3).T
            t = -world_to_camera @ np.array(c)
            q = quaternion_of(world_to_camera)
            out.write(f"{frame + 1} " + " ".join(repr(float(v)) for v in (*q, *t)))
            out.write(f" 1 frame{frame:04d}\n")
            out.write(" ".join(f"{x!r} {y!r} {p}" for x, y, p in per_frame[frame]) + "\n")
    with open(os.path.join(folder, "points3D.txt"), "w", encoding="ascii") as out:
        for j, X in enumerate(scene.start_points):
            track = " ".join(f"{i} {k}" for i, k in track_of[j])
            out.write(f"{j + 1} {X[0]!r} {X[1]!r} {X[2]!r} 128 128 128 0 {track}\n")


class Reader:
    def __init__(self, path):
        with open(path, "rb") as f:
            self.data = f.read()
        self.at = 0

    def read(self, fmt):
        values = struct.unpack_from("<" + fmt, self.data, self.at)
        self.at += struct.calcsize("<" + fmt)
        return values

    def string(self):
        end = self.data.index(b"\0", self.at)
        text = self.data[self.at:end].decode()
        self.at = end + 1
        return text


def read_model(folder):
    """colmap's model in its own conventions: {"focal", "cx", "cy",
    "poses": {image: (q, t)}, "observations": [(image, x, y, point)],
    "points": {point: xyz}}, from its binary files or else its text files."""
    model = {"poses": {}, "observations": [], "points": {}}
    if os.path.exists(os.path.join(folder, "images.bin")):
        r = Reader(os.path.join(folder, "cameras.bin"))
        (count,) = r.read("Q")
        _, kind, _, _ = r.read("iiQQ")
        if count != 1 or kind != 0:
            raise RuntimeError("expected one SIMPLE_PINHOLE camera")
        model["focal"], model["cx"], model["cy"] = r.read("ddd")
        r = Reader(os.path.join(folder, "images.bin"))
        (count,) = r.read("Q")
        for _ in range(count):
            image, *qt = r.read("I7d")
            r.read("I")
            r.string()
            (n2d,) = r.read("Q")
            for _ in range(n2d):
                x, y, point = r.read("ddQ")
                if point != (1 << 64) - 1:
                    model["observations"].append((image, x, y, point))
            model["poses"][image] = (qt[:4], qt[4:])
        r = Reader(os.path.join(folder, "points3D.bin"))
        (count,) = r.read("Q")
        for _ in range(count):
            point, *xyz = r.read("Q3d")
            r.read("3Bd")
            (length,) = r.read("Q")
            r.at += length * struct.calcsize("<II")
            model["points"][point] = xyz
    else:
        def records(name):
            with open(os.path.join(folder, name), encoding="ascii") as f:
                return [line.split() for line in f if not line.startswith("#")]
        camera = records("cameras.txt")[0]
        model["focal"], model["cx"], model["cy"] = (float(v) for v in camera[4:7])
        images = records("images.txt")
        for pose, seen in zip(images[0::2], images[1::2]):
            image = int(pose[0])
            values = [float(v) for v in pose[1:8]]
            model["poses"][image] = (values[:4], values[4:])
            for k in range(0, len(seen), 3):
                model["observations"].append((image, float(seen[k]), float(seen[k + 1]), int(seen[k + 2])))
        for fields in records("points3D.txt"):
            if fields:
                model["points"][int(fields[0])] = [float(v) for v in fields[1:4]]
    return model


def model_rms(model):
    """SyntheticSolveScene::rmsError in colmap's conventions."""
    rotations = {image: matrix_of(q) for image, (q, _) in model["poses"].items()}
    f, cx, cy = model["focal"], model["cx"], model["cy"]
    total = 0.0
    for image, ox, oy, point in model["observations"]:
        c = rotations[image] @ np.array(model["points"][point]) + np.array(model["poses"][image][1])
        if c[2] > 1e-9:
            x, y = f * c[0] / c[2] + cx, f * c[1] / c[2] + cy
        else:
            x, y = 2.0 * (ox - cx) + ox, 2.0 * (oy - cy) + oy
        total += (x - ox) * (x - ox) + (y - oy) * (y - oy)
    return math.sqrt(total / len(model["observations"]))


def run(arguments):
    # colmap's Ceres factors through SuiteSparse and the system BLAS, on
    # Debian OpenBLAS with a thread pool of its own that fights Ceres'
    # threads (OpenBLAS' usage notes say to run it on one thread inside a
    # threaded program); CeresBundleBench sets the same. An
    # OPENBLAS_NUM_THREADS already in the environment wins.
    environment = dict(os.environ)
    environment.setdefault("OPENBLAS_NUM_THREADS", "1")
    start = time.perf_counter()
    result = subprocess.run(arguments, stdout=subprocess.PIPE, stderr=subprocess.STDOUT, text=True, check=False,
                            env=environment)
    elapsed = time.perf_counter() - start
    if result.returncode != 0:
        sys.stderr.write(result.stdout)
        raise RuntimeError(f"{arguments[0]} {arguments[1]} failed with {result.returncode}")
    return elapsed, result.stdout


def main():
    o = Options()
    if len(sys.argv) == 3:
        o.frames, o.points = int(sys.argv[1]), int(sys.argv[2])
    elif len(sys.argv) != 1:
        sys.exit("usage: colmap_bundle_reference.py [frames points]")
    scene = Scene(o)
    tuned = ["--BundleAdjustment.function_tolerance", "1e-6", "--BundleAdjustment.parameter_tolerance", "1e-6",
             "--BundleAdjustment.gradient_tolerance", "0"]
    version = subprocess.run(["colmap", "help"], stdout=subprocess.PIPE, stderr=subprocess.STDOUT, text=True,
                             check=False).stdout.splitlines()[0]
    print(f"{version}; {o.frames} frames, {o.points} points, {len(scene.observations)} observations")
    print(f"start: RMS {scene.rms_error(scene.start_poses, scene.start_points, scene.start_focal):.6f} px "
          f"(from the shot)")
    with tempfile.TemporaryDirectory(prefix="colmap_bundle_") as folder:
        path = os.path.join(folder, "start")
        os.mkdir(path)
        write_model(scene, path)
        start = read_model(path)
        if len(start["observations"]) != len(scene.observations):
            raise RuntimeError("the written model lost observations")
        print(f"start: RMS {model_rms(start):.6f} px (from the written model)")
        first, last = 1, o.frames
        for name, extra in (("default options", []), ("our stopping rules", tuned)):
            # The median of three runs: the machine is shared.
            times = []
            for attempt in range(3):
                output = os.path.join(folder, f"{name.replace(' ', '_')}_{attempt}")
                os.mkdir(output)
                elapsed, log = run(["colmap", "bundle_adjuster", "--input_path", path, "--output_path", output,
                                    *extra])
                times.append(elapsed)
            solved = read_model(output)
            if len(solved["poses"]) != o.frames or len(solved["points"]) != o.points:
                raise RuntimeError(f"colmap returned {len(solved['poses'])} images and {len(solved['points'])} points")
            held = (np.allclose(solved["poses"][first][0], start["poses"][first][0], rtol=0, atol=1e-12)
                    and np.allclose(solved["poses"][first][1], start["poses"][first][1], rtol=0, atol=1e-12)
                    and abs(solved["poses"][last][1][0] - start["poses"][last][1][0]) < 1e-12)
            iterations = [line.split(":")[1].strip() for line in log.splitlines() if line.strip().startswith("Iterations")]
            print(f"colmap bundle_adjuster, {name}: {sorted(times)[1]:.2f} s wall "
                  f"({', '.join(f'{t:.2f}' for t in times)}), RMS {model_rms(solved):.6f} px, "
                  f"{iterations[-1] if iterations else '?'} iterations, "
                  f"focal error {100.0 * (solved['focal'] - scene.focal) / scene.focal:+.4f} %, "
                  f"gauge {'as CeresBundleBench' if held else 'NOT as CeresBundleBench'}")
            if os.environ.get("KV_COLMAP_LOG"):
                print(log)


if __name__ == "__main__":
    main()
