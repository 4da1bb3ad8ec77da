# Renders the end-to-end tracking clip: a textured set of a ground plane,
# back walls and boxes at several depths, filmed by a camera that dollies
# sideways and forwards while it pans and tilts a little, through a known
# lens without distortion.
#
#   blender -b --python render_scene.py -- <outdir> [frames] [samples]
#
# Writes <outdir>/frame_0001.tif ... (8-bit RGB TIFF, frame numbers from 1)
# and <outdir>/truth.json:
#   width, height           picture size in pixels
#   focal_mm, sensor_width_mm
#   focal_px                focal length in pixels (square pixels)
#   principal_px            principal point [x, y] in pixels, measured from
#                           the top-left corner of the picture (pixel edges:
#                           the picture centre is [width/2, height/2])
#   frames                  list of {frame, position [x, y, z],
#                           camera_to_world 4x4 row-major}
# World coordinates are Blender's (metres, right-handed, z up). The camera
# looks along its own -z with +y up in the picture and +x to the right
# (Blender's camera convention); camera_to_world maps camera coordinates to
# world coordinates and its last column is the camera centre.

import json
import math
import os
import sys
import time

import bpy
from mathutils import Euler, Matrix, Vector

WIDTH = 1280
HEIGHT = 720
FOCAL_MM = 30.0
SENSOR_WIDTH_MM = 36.0


def arguments():
    argv = sys.argv[sys.argv.index("--") + 1:] if "--" in sys.argv else []
    if not argv:
        sys.exit("usage: blender -b --python render_scene.py -- <outdir> [frames] [samples]")
    outdir = os.path.abspath(argv[0])
    frames = int(argv[1]) if len(argv) > 1 else 80
    samples = int(argv[2]) if len(argv) > 2 else 16
    if frames < 10 or samples < 1:
        sys.exit("need at least 10 frames and one sample")
    return outdir, frames, samples


def clear_scene():
    bpy.ops.wm.read_factory_settings(use_empty=True)
    return bpy.context.scene


def node_material(name, build):
    mat = bpy.data.materials.new(name)
    mat.use_nodes = True
    nodes = mat.node_tree.nodes
    links = mat.node_tree.links
    nodes.clear()
    out = nodes.new("ShaderNodeOutputMaterial")
    bsdf = nodes.new("ShaderNodeBsdfDiffuse")
    links.new(bsdf.outputs["BSDF"], out.inputs["Surface"])
    colour = build(nodes, links)
    links.new(colour, bsdf.inputs["Color"])
    return mat


def checker_noise(scale, noise_scale, colour_a, colour_b, seed):
    """A checker board broken up by noise and by a Voronoi pattern: plenty
    of corners at several sizes, no two areas alike."""
    def build(nodes, links):
        # World positions: the pattern's size is in metres whatever the
        # object's size.
        coords = nodes.new("ShaderNodeNewGeometry")
        mapping = nodes.new("ShaderNodeMapping")
        mapping.inputs["Location"].default_value = (seed * 1.37, seed * 2.11, seed * 0.73)
        links.new(coords.outputs["Position"], mapping.inputs["Vector"])
        checker = nodes.new("ShaderNodeTexChecker")
        checker.inputs["Scale"].default_value = scale
        checker.inputs["Color1"].default_value = colour_a + (1.0,)
        checker.inputs["Color2"].default_value = colour_b + (1.0,)
        links.new(mapping.outputs["Vector"], checker.inputs["Vector"])
        noise = nodes.new("ShaderNodeTexNoise")
        noise.inputs["Scale"].default_value = noise_scale
        noise.inputs["Detail"].default_value = 3.0
        noise.inputs["Roughness"].default_value = 0.6
        links.new(mapping.outputs["Vector"], noise.inputs["Vector"])
        voronoi = nodes.new("ShaderNodeTexVoronoi")
        voronoi.inputs["Scale"].default_value = noise_scale * 0.7
        links.new(mapping.outputs["Vector"], voronoi.inputs["Vector"])
        mix = nodes.new("ShaderNodeMixRGB")
        mix.blend_type = "MULTIPLY"
        mix.inputs["Fac"].default_value = 0.75
        links.new(checker.outputs["Color"], mix.inputs["Color1"])
        links.new(noise.outputs["Color"], mix.inputs["Color2"])
        mix2 = nodes.new("ShaderNodeMixRGB")
        mix2.blend_type = "OVERLAY"
        mix2.inputs["Fac"].default_value = 0.6
        links.new(mix.outputs["Color"], mix2.inputs["Color1"])
        links.new(voronoi.outputs["Color"], mix2.inputs["Color2"])
        return mix2.outputs["Color"]
    return build


def add_box(name, location, size, rotation_z, material):
    bpy.ops.mesh.primitive_cube_add(size=1.0, location=location, rotation=(0.0, 0.0, rotation_z))
    box = bpy.context.active_object
    box.name = name
    box.scale = size
    box.data.materials.append(material)
    return box


def add_plane(name, location, size, rotation, material):
    bpy.ops.mesh.primitive_plane_add(size=1.0, location=location, rotation=rotation)
    plane = bpy.context.active_object
    plane.name = name
    plane.scale = (size[0], size[1], 1.0)
    plane.data.materials.append(material)
    return plane


def build_set():
    # Checks of 0.3 to 0.8 m, noise and cells a little finer.
    ground = node_material("ground", checker_noise(1.5, 2.5, (0.75, 0.7, 0.6), (0.2, 0.22, 0.25), 1))
    wall = node_material("wall", checker_noise(1.2, 2.0, (0.8, 0.55, 0.4), (0.15, 0.2, 0.3), 2))
    crate = node_material("crate", checker_noise(3.0, 4.0, (0.9, 0.85, 0.3), (0.25, 0.1, 0.1), 3))
    stone = node_material("stone", checker_noise(2.5, 3.5, (0.55, 0.75, 0.6), (0.1, 0.12, 0.1), 4))

    add_plane("Ground", (0.0, 4.0, 0.0), (30.0, 30.0), (0.0, 0.0, 0.0), ground)
    add_plane("BackWall", (0.0, 14.0, 4.0), (30.0, 8.0), (math.radians(90.0), 0.0, 0.0), wall)
    add_plane("LeftWall", (-9.0, 6.0, 3.0), (16.0, 6.0), (math.radians(90.0), 0.0, math.radians(90.0)), wall)
    add_plane("RightWall", (10.0, 7.0, 3.0), (16.0, 6.0), (math.radians(90.0), 0.0, math.radians(-80.0)), stone)
    # Boxes from near to far: depth range for the solve.
    add_box("Box1", (-2.5, 1.5, 0.5), (1.0, 1.0, 1.0), 0.3, crate)
    add_box("Box2", (1.8, 3.0, 0.75), (1.5, 1.2, 1.5), -0.4, stone)
    add_box("Box3", (-0.5, 6.0, 1.2), (2.0, 1.5, 2.4), 0.15, crate)
    add_box("Box4", (4.0, 8.5, 1.5), (2.5, 2.0, 3.0), 0.6, stone)
    add_box("Box5", (-5.0, 9.0, 1.0), (2.0, 2.0, 2.0), -0.2, crate)
    add_box("Box6", (0.6, 0.2, 0.25), (0.5, 0.5, 0.5), 0.9, stone)
    add_box("Pillar", (-3.0, 11.5, 2.5), (0.8, 0.8, 5.0), 0.0, crate)

    sun_data = bpy.data.lights.new("Sun", type="SUN")
    sun_data.energy = 4.0
    sun_data.angle = math.radians(2.0)
    sun = bpy.data.objects.new("Sun", sun_data)
    sun.rotation_euler = Euler((math.radians(50.0), math.radians(10.0), math.radians(-35.0)))
    bpy.context.scene.collection.objects.link(sun)

    world = bpy.data.worlds.new("World")
    world.use_nodes = True
    world.node_tree.nodes["Background"].inputs["Color"].default_value = (0.5, 0.55, 0.6, 1.0)
    world.node_tree.nodes["Background"].inputs["Strength"].default_value = 0.6
    bpy.context.scene.world = world


def camera_pose(t):
    """Camera centre and Euler angles at t in [0, 1]: a smooth dolly to the
    right and forwards with a pan from right to left (looking towards the set) and a slight tilt."""
    s = 0.5 - 0.5 * math.cos(math.pi * t)  # eased 0..1
    x = -3.0 + 6.0 * s
    y = -7.0 + 2.0 * s
    z = 1.6 + 0.4 * math.sin(math.pi * t)
    pan = math.radians(-12.0 + 24.0 * s)     # about world z
    tilt = math.radians(80.0 + 4.0 * math.sin(2.0 * math.pi * t))
    return Vector((x, y, z)), Euler((tilt, 0.0, pan), "XYZ")


def build_camera(scene, frames):
    data = bpy.data.cameras.new("Camera")
    data.lens = FOCAL_MM
    data.sensor_fit = "HORIZONTAL"
    data.sensor_width = SENSOR_WIDTH_MM
    data.shift_x = 0.0
    data.shift_y = 0.0
    camera = bpy.data.objects.new("Camera", data)
    scene.collection.objects.link(camera)
    scene.camera = camera
    for f in range(1, frames + 1):
        location, rotation = camera_pose((f - 1) / (frames - 1))
        camera.location = location
        camera.rotation_euler = rotation
        camera.keyframe_insert("location", frame=f)
        camera.keyframe_insert("rotation_euler", frame=f)
    return camera


def configure_render(scene, outdir, frames, samples):
    scene.render.engine = "CYCLES"
    scene.cycles.device = "CPU"
    scene.cycles.samples = samples
    scene.cycles.use_denoising = False
    scene.cycles.use_adaptive_sampling = False
    scene.cycles.max_bounces = 2
    scene.cycles.diffuse_bounces = 1
    scene.cycles.seed = 7
    scene.render.threads_mode = "AUTO"
    scene.render.resolution_x = WIDTH
    scene.render.resolution_y = HEIGHT
    scene.render.resolution_percentage = 100
    scene.render.pixel_aspect_x = 1.0
    scene.render.pixel_aspect_y = 1.0
    scene.render.fps = 24
    scene.frame_start = 1
    scene.frame_end = frames
    scene.render.use_motion_blur = False
    scene.view_settings.view_transform = "Standard"
    scene.render.image_settings.file_format = "TIFF"
    scene.render.image_settings.color_mode = "RGB"
    scene.render.image_settings.color_depth = "8"
    scene.render.image_settings.tiff_codec = "NONE"
    scene.render.filepath = os.path.join(outdir, "frame_")
    scene.render.use_file_extension = True


def write_truth(scene, camera, outdir, frames):
    frames_out = []
    for f in range(1, frames + 1):
        scene.frame_set(f)
        m = camera.matrix_world
        frames_out.append({
            "frame": f,
            "position": [m[0][3], m[1][3], m[2][3]],
            "camera_to_world": [[m[r][c] for c in range(4)] for r in range(4)],
        })
    truth = {
        "width": WIDTH,
        "height": HEIGHT,
        "focal_mm": FOCAL_MM,
        "sensor_width_mm": SENSOR_WIDTH_MM,
        "focal_px": FOCAL_MM / SENSOR_WIDTH_MM * WIDTH,
        "principal_px": [WIDTH / 2.0, HEIGHT / 2.0],
        "convention": "Blender world (z up); camera_to_world row-major, camera looks along -z, +y up",
        "frames": frames_out,
    }
    path = os.path.join(outdir, "truth.json")
    with open(path + ".new", "w", encoding="utf-8") as f:
        json.dump(truth, f, indent=1)
    os.replace(path + ".new", path)


def main():
    outdir, frames, samples = arguments()
    os.makedirs(outdir, exist_ok=True)
    scene = clear_scene()
    build_set()
    camera = build_camera(scene, frames)
    configure_render(scene, outdir, frames, samples)
    write_truth(scene, camera, outdir, frames)
    start = time.monotonic()
    bpy.ops.render.render(animation=True)
    print("rendered %d frames in %.1f s" % (frames, time.monotonic() - start))


main()
