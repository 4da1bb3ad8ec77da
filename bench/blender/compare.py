#!/usr/bin/python3
# The end-to-end comparison table: reads the truth of the rendered clip and
# each solve's result, aligns each solved camera path to the true one by a
# similarity transform (Umeyama's least-squares rotation, translation and
# scale) and prints, per solve:
#   wall s        tracking and solve, as the result file states it
#   RMS px        RMS reprojection distance, as the result file states it
#   path %        RMS camera-centre error after the alignment, in percent of
#                 the true path's length
#   frames        solved frames / frames of the clip
#   own px        the solve error the solver itself reports, where it does
#                 (Blender's reconstruction average error)
#   obs           tracked positions the RMS covers (solved tracks at solved
#                 frames)
# then ours as ratios to each other solve (below 1 is better for ours).
#
#   compare.py <truth.json> <ours.txt> <blender_defaults.txt> [<more.txt>...]
#
# A result file is "# key value" comment lines (variant, wall_s, rms_px, ...)
# then lines "frame solved cx cy cz ...". Frames a solve left out count
# against it only through the frames column: the path error is that of the
# solved frames. A solve's frame may be a mirror of the world (a left-handed
# convention); the alignment then allows a reflection and the table says so.

import json
import math
import sys

import numpy as np


def read_truth(path):
    with open(path, encoding="utf-8") as f:
        truth = json.load(f)
    positions = {int(fr["frame"]): np.array(fr["position"], dtype=float) for fr in truth["frames"]}
    return truth, positions


def read_result(path):
    info = {}
    centres = {}
    with open(path, encoding="utf-8") as f:
        for number, line in enumerate(f, 1):
            line = line.strip()
            if not line:
                continue
            if line.startswith("#"):
                parts = line[1:].split()
                if len(parts) >= 2 and parts[0] in ("variant", "wall_s", "rms_px", "observations", "blender_error_px"):
                    info[parts[0]] = parts[1]
                continue
            fields = line.split()
            if len(fields) < 5:
                raise ValueError("%s:%d: expected frame solved cx cy cz" % (path, number))
            if fields[1] == "1":
                centres[int(fields[0])] = np.array([float(v) for v in fields[2:5]])
    for key in ("variant", "wall_s", "rms_px"):
        if key not in info:
            raise ValueError("%s: no '# %s' line" % (path, key))
    return info, centres


def umeyama(source, target, allow_reflection):
    """s, R, t minimising sum |target - (s R source + t)|^2 (rows are points)."""
    n = source.shape[0]
    mu_s = source.mean(axis=0)
    mu_t = target.mean(axis=0)
    xs = source - mu_s
    xt = target - mu_t
    var_s = (xs ** 2).sum() / n
    covariance = xt.T @ xs / n
    u, d, vt = np.linalg.svd(covariance)
    sign = np.eye(3)
    if not allow_reflection and np.linalg.det(u) * np.linalg.det(vt) < 0.0:
        sign[2, 2] = -1.0
    rotation = u @ sign @ vt
    scale = np.trace(np.diag(d) @ sign) / var_s if var_s > 0.0 else 0.0
    translation = mu_t - scale * rotation @ mu_s
    return scale, rotation, translation


def path_error(truth_positions, centres):
    frames = sorted(f for f in centres if f in truth_positions)
    if len(frames) < 3:
        return None, False
    source = np.array([centres[f] for f in frames])
    target = np.array([truth_positions[f] for f in frames])
    def fit(allow_reflection):
        s, r, t = umeyama(source, target, allow_reflection)
        aligned = (s * (r @ source.T)).T + t
        return math.sqrt(((aligned - target) ** 2).sum(axis=1).mean()), bool(np.linalg.det(r) < 0.0)

    proper = fit(False)
    free = fit(True)
    # A reflection is taken only when it is the solve's convention, not a
    # small gain on a poor solve: it must more than halve the error.
    return free if free[1] and free[0] < 0.5 * proper[0] else proper


def main():
    if len(sys.argv) < 4:
        sys.exit("usage: compare.py <truth.json> <ours.txt> <other.txt> [<other.txt>...]")
    truth, positions = read_truth(sys.argv[1])
    frames = sorted(positions)
    length = sum(float(np.linalg.norm(positions[b] - positions[a])) for a, b in zip(frames, frames[1:]))
    rows = []
    for path in sys.argv[2:]:
        info, centres = read_result(path)
        rms_position, mirrored = path_error(positions, centres)
        rows.append({
            "name": info["variant"],
            "wall": float(info["wall_s"]),
            "rms": float(info["rms_px"]),
            "path": 100.0 * rms_position / length if rms_position is not None and length > 0.0 else float("nan"),
            "frames": len(centres),
            "mirrored": mirrored,
            "reported": float(info.get("blender_error_px", "nan")),
            "observations": int(info.get("observations", "0")),
        })

    print("%d frames, %dx%d, focal %.2f px, true path %.3f m" % (
        len(frames), truth["width"], truth["height"], truth["focal_px"], length))
    print("%-18s %9s %9s %9s %9s %9s %7s" % ("solve", "wall s", "RMS px", "path %", "frames", "own px", "obs"))
    for row in rows:
        if row["frames"] == 0:
            print("%-18s %9.2f %9s %9s %5d/%d  (no solve)" % (row["name"], row["wall"], "-", "-", 0, len(frames)))
            continue
        own = "%9.3f" % row["reported"] if row["reported"] >= 0.0 else "%9s" % "-"
        print("%-18s %9.2f %9.3f %9.3f %5d/%-3d %s %7d%s" % (row["name"], row["wall"], row["rms"], row["path"],
                                                           row["frames"], len(frames), own, row["observations"],
                                                           "  (mirrored frame)" if row["mirrored"] else ""))
    ours = rows[0]
    for row in rows[1:]:
        def ratio(key):
            if row["frames"] == 0 or ours["frames"] == 0 or not row[key] > 0.0 or not ours[key] >= 0.0:
                return float("nan")
            return ours[key] / row[key]
        print("%s / %s: wall %.2f, RMS px %.2f, path %.2f" % (ours["name"], row["name"], ratio("wall"), ratio("rms"),
                                                              ratio("path")))


main()
