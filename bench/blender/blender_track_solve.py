# Blender's own tracker and camera solver on the end-to-end clip, driven
# through its documented Python operators in a clip editor context:
#
#   blender -b --python blender_track_solve.py -- <frames dir> <out dir> [truth.json]
#
# Loads <frames dir>/frame_0001.tif... as a movie clip, detects features on
# the first frame (bpy.ops.clip.detect_features) and tracks them forwards
# to the end (bpy.ops.clip.track_markers), every setting at Blender's
# default, gives the camera the known lens (focal length and sensor width
# from truth.json, default <frames dir>/truth.json; no distortion, centred
# principal point) and solves the camera (bpy.ops.clip.solve_camera). Two
# variants, written to <out dir>:
#   blender_defaults.txt  the solve as above
#   blender_cleaned.txt   then, as a careful user would, clean_tracks
#                         deleting tracks shorter than 10 frames or with a
#                         reprojection error above 3 px, re-solve, and once
#                         more at 1 px
# Each file starts with comment lines giving the wall time (tracking and
# solve; the cleaned variant's includes the defaults run before it),
# Blender's reported solve error and the RMS reprojection distance computed
# here in the same way as EndToEndSolve computes ours (every unmuted marker
# of a track with a bundle, at every solved frame), then one line per
# frame: frame, solved (0/1), camera centre x y z in the solve's frame.

import json
import math
import os
import sys
import time

import bpy
from mathutils import Vector


def arguments():
    argv = sys.argv[sys.argv.index("--") + 1:] if "--" in sys.argv else []
    if len(argv) < 2:
        sys.exit("usage: blender -b --python blender_track_solve.py -- <frames dir> <out dir> [truth.json]")
    frames = os.path.abspath(argv[0])
    out = os.path.abspath(argv[1])
    truth = os.path.abspath(argv[2]) if len(argv) > 2 else os.path.join(frames, "truth.json")
    return frames, out, truth


def clip_editor_context(clip):
    """A window, area and region of the clip editor showing the clip, for
    the clip operators' context override."""
    window = bpy.context.window_manager.windows[0]
    area = max(window.screen.areas, key=lambda a: a.width * a.height)
    area.type = "CLIP_EDITOR"
    space = area.spaces.active
    space.clip = clip
    space.mode = "TRACKING"
    region = next(r for r in area.regions if r.type == "WINDOW")
    return dict(window=window, screen=window.screen, area=area, region=region, space_data=space,
                edit_movieclip=clip)


def set_lens(clip, truth):
    camera = clip.tracking.camera
    camera.units = "MILLIMETERS"
    camera.sensor_width = truth["sensor_width_mm"]
    camera.focal_length = truth["focal_mm"]
    camera.pixel_aspect = 1.0
    camera.distortion_model = "POLYNOMIAL"
    camera.k1 = camera.k2 = camera.k3 = 0.0
    width, height = clip.size
    if hasattr(camera, "principal_point"):      # Blender 3.5 and later: normalised
        camera.principal_point = (0.0, 0.0)
    else:                                       # pixels from the bottom-left corner
        camera.principal = (width / 2.0, height / 2.0)


def focal_pixels(clip):
    camera = clip.tracking.camera
    return camera.focal_length * clip.size[0] / camera.sensor_width


def reprojection_rms(clip):
    """RMS distance in pixels between the markers of reconstructed tracks
    and their bundles projected by the solved cameras."""
    tracking = clip.tracking
    width, height = clip.size
    f = focal_pixels(clip)
    camera = tracking.camera
    if hasattr(camera, "principal_point_pixels"):
        cx, cy = camera.principal_point_pixels
    else:
        cx, cy = camera.principal
    inverses = {}
    for cam in tracking.reconstruction.cameras:
        inverses[cam.frame] = cam.matrix.inverted()
    total = 0.0
    count = 0
    for track in tracking.tracks:
        if not track.has_bundle:
            continue
        bundle = Vector(track.bundle)
        for marker in track.markers:
            if marker.mute or marker.frame not in inverses:
                continue
            p = inverses[marker.frame] @ bundle
            if p.z >= 0.0:
                continue
            u = cx + f * p.x / -p.z
            v = cy + f * p.y / -p.z
            dx = u - marker.co[0] * width
            dy = v - marker.co[1] * height
            total += dx * dx + dy * dy
            count += 1
    return (math.sqrt(total / count) if count else -1.0), count


def write_result(path, clip, frames, seconds, note, solved):
    tracking = clip.tracking
    reconstruction = tracking.reconstruction
    solved = solved and reconstruction.is_valid
    rms, observations = reprojection_rms(clip) if solved else (-1.0, 0)
    centres = {cam.frame: cam.matrix.translation for cam in reconstruction.cameras} if solved else {}
    bundles = sum(1 for t in tracking.tracks if t.has_bundle)
    lines = [
        "# variant %s" % note,
        "# wall_s %.3f" % seconds,
        "# blender_error_px %.4f" % (reconstruction.average_error if solved else -1.0),
        "# rms_px %.4f" % rms,
        "# observations %d" % observations,
        "# tracks %d bundles %d solved_frames %d keyframes %d %d" % (
            len(tracking.tracks), bundles if solved else 0, len(centres), tracking.objects.active.keyframe_a,
            tracking.objects.active.keyframe_b),
        "# frame solved cx cy cz",
    ]
    for frame in range(1, frames + 1):
        c = centres.get(frame)
        if c is None:
            lines.append("%d 0 0 0 0" % frame)
        else:
            lines.append("%d 1 %.9f %.9f %.9f" % (frame, c[0], c[1], c[2]))
    with open(path + ".new", "w", encoding="utf-8") as f:
        f.write("\n".join(lines) + "\n")
        f.flush()
        os.fsync(f.fileno())
    os.replace(path + ".new", path)
    print("%s: wall %.2f s, Blender error %.4f px, rms %.4f px over %d, %d tracks, %d frames" % (
        note, seconds, reconstruction.average_error if solved else -1.0, rms, observations, len(tracking.tracks),
        len(centres)))


def solve(note, clip, fallback):
    """solve_camera; True when it solved. With fallback, a solve that
    Blender refuses (too few tracks on the keyframes, no good keyframes) is
    tried once more with Blender's own keyframe selection, as a user would
    on that message. A refused solve leaves Blender's previous
    reconstruction in place, so the caller must not report it."""
    try:
        bpy.ops.clip.solve_camera()
        return True
    except RuntimeError as error:
        print("%s: Blender's solve failed: %s" % (note, error))
    if not fallback or clip.tracking.settings.use_keyframe_selection:
        return False
    clip.tracking.settings.use_keyframe_selection = True
    return solve(note + " (keyframe selection)", clip, False)


def main():
    frames_dir, out, truth_path = arguments()
    with open(truth_path, encoding="utf-8") as f:
        truth = json.load(f)
    os.makedirs(out, exist_ok=True)
    bpy.ops.wm.read_factory_settings()
    scene = bpy.context.scene

    start = time.monotonic()
    clip = bpy.data.movieclips.load(os.path.join(frames_dir, "frame_0001.tif"))
    clip.frame_start = 1
    frames = clip.frame_duration
    scene.frame_start = 1
    scene.frame_end = frames
    scene.frame_set(1)
    scene.active_clip = clip
    set_lens(clip, truth)
    context = clip_editor_context(clip)

    with bpy.context.temp_override(**context):
        bpy.ops.clip.detect_features()
        bpy.ops.clip.select_all(action="SELECT")
        bpy.ops.clip.track_markers(backwards=False, sequence=True)
        track_seconds = time.monotonic() - start
        solved = solve("defaults", clip, False)
    defaults_seconds = time.monotonic() - start
    print("tracking %.2f s, %d tracks" % (track_seconds, len(clip.tracking.tracks)))
    write_result(os.path.join(out, "blender_defaults.txt"), clip, frames, defaults_seconds, "defaults", solved)

    clean_start = time.monotonic()
    with bpy.context.temp_override(**context):
        for error in (3.0, 1.0):
            bpy.ops.clip.clean_tracks(frames=10, error=error, action="DELETE_TRACK")
            solved = solve("cleaned", clip, True)
    cleaned_seconds = defaults_seconds + time.monotonic() - clean_start
    write_result(os.path.join(out, "blender_cleaned.txt"), clip, frames, cleaned_seconds, "cleaned", solved)


main()
