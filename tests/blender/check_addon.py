"""The Blender add-on in Blender itself, headless:

  blender -b --factory-startup --python check_addon.py -- \\
      ADDON_ZIP PACKAGE_DIR PROGRAM WORK_DIR PICTURE EXAMPLE.ini...

installs the add-on from its zip and enables it, runs its operator for
every example and compares the object's mesh with the command's (the same
welded points, bit for bit, closed; the command's normals), checks the
trefoil, the remembered settings and the settings file written from them,
and renders the trefoil with Workbench to PICTURE. PACKAGE_DIR is put first
on Blender's module path, where an installed package would be found. Exits
non-zero on the first failure.
"""

import math
import os
import pathlib
import subprocess
import sys
import traceback

import bmesh
import bpy
import numpy

arguments = sys.argv[sys.argv.index("--") + 1:]
addon_zip, package_dir, program, work_dir, picture = arguments[:5]
examples = [pathlib.Path(path) for path in arguments[5:]]
sys.path.insert(0, package_dir)
sys.path.insert(0, str(pathlib.Path(__file__).resolve().parent.parent / "python"))
work = pathlib.Path(work_dir)
work.mkdir(parents=True, exist_ok=True)

import merovane  # noqa: E402  (the package the add-on uses, from PACKAGE_DIR)
from glb_points import distinct_points, glb_points  # noqa: E402

OPERATOR_PROPERTIES = {"Type": "Type", "Aspect rate": "AspectRate", "Count": "Count", "R1": "R1", "R2": "R2",
                       "Columns": "Columns", "Twsit": "Twsit", "Crystallized": "Crystallized"}


def check(condition, what):
    if not condition:
        raise AssertionError(what)


def clear_scene():
    for obj in list(bpy.data.objects):
        bpy.data.objects.remove(obj)


def added_tube(**properties):
    clear_scene()
    result = bpy.ops.mesh.merovane_add(**properties)
    check(result == {"FINISHED"}, f"merovane_add({properties}) gave {result}")
    obj = bpy.context.active_object
    check(obj is not None and obj.type == "MESH", "the operator made no mesh object")
    return obj


def mesh_points(obj):
    mesh = obj.data
    points = numpy.empty(len(mesh.vertices) * 3, dtype=numpy.float32)
    mesh.vertices.foreach_get("co", points)
    return points.reshape(-1, 3)


def check_closed(obj, name):
    shape = bmesh.new()
    shape.from_mesh(obj.data)
    open_edges = [edge for edge in shape.edges if len(edge.link_faces) != 2]
    loose = [vertex for vertex in shape.verts if not vertex.link_faces]
    shape.free()
    check(not open_edges and not loose, f"{name}: {len(open_edges)} edges not in two faces, {len(loose)} loose points")


def check_normals(obj, made, name, smooth=1):
    """Each corner's shading normal is the command's (Blender keeps custom
    normals in a compressed form: compared by angle)."""
    mesh = obj.data
    mesh.calc_normals_split()
    corners = numpy.empty(len(mesh.loops) * 3, dtype=numpy.float32)
    mesh.loops.foreach_get("normal", corners)
    _vertices, _triangles, normals = made.mesh(smooth=smooth)
    cosines = numpy.sum(corners.reshape(-1, 3) * normals.reshape(-1, 3), axis=1)
    check(float(cosines.min()) > math.cos(math.radians(0.5)), f"{name}: a corner's normal is off by "
          f"{math.degrees(math.acos(min(1.0, float(cosines.min())))):.3f} degrees")


def check_example(example, smooth=1):
    glb = work / f"{example.stem}.glb"
    done = subprocess.run([program, "generate", "-q", str(example), "--size", "grid", "--smooth", str(smooth), "-o",
                           str(glb)], capture_output=True, text=True)
    check(done.returncode == 0, done.stderr)
    made = merovane.generate(example)
    properties = {OPERATOR_PROPERTIES[key]: value for key, value in made.settings.items()}
    obj = added_tube(size=0, smooth=smooth, **properties)
    points = mesh_points(obj)
    expected = glb_points(glb)
    check(len(points) == len(expected), f"{example.name}: {len(points)} points, the command's mesh has {len(expected)}")
    check(numpy.array_equal(distinct_points(points).view(numpy.uint32), expected.view(numpy.uint32)),
          f"{example.name}: the points differ from the command's")
    check_closed(obj, example.name)
    check_normals(obj, made, example.name, smooth)


def check_trefoil():
    obj = added_tube(Type=1, R1=24, R2=8)
    check(len(obj.data.vertices) == 1024, f"the trefoil has {len(obj.data.vertices)} points, not 1,024")
    check(len(distinct_points(mesh_points(obj))) == 1024, "the trefoil's points are not distinct")
    check_closed(obj, "trefoil")
    # Sized: its largest extent is the size asked for (2 m by default).
    extent = (mesh_points(obj).max(axis=0) - mesh_points(obj).min(axis=0)).max()
    check(abs(extent - 2.0) < 1e-5, f"the trefoil's largest extent is {extent}, not 2")
    # The program's colour.
    material = obj.active_material
    check(material is not None, "no material")
    linear = [c / 12.92 if c <= 0.04045 else ((c + 0.055) / 1.055) ** 2.4 for c in merovane.SURFACE_SRGB]
    check(numpy.allclose(material.diffuse_color[:3], linear), f"the material's colour is {material.diffuse_color[:]}")
    # What it remembers, and the settings file written from that.
    remembered = obj["merovane"].to_dict()
    check(remembered["Type"] == 1 and remembered["R1"] == 24.0 and remembered["R2"] == 8.0,
          f"the object remembers {remembered}")
    written = work / "trefoil-written.ini"
    check(bpy.ops.object.merovane_write_settings(filepath=str(written)) == {"FINISHED"}, "no settings file written")
    again = merovane.generate(written)
    check(again.settings == merovane.generate({"Type": 1, "R1": 24, "R2": 8}).settings,
          f"the written file reads as {again.settings}")
    return obj


def check_bad_values():
    # A value the library cannot use is the library's error, not a mesh.
    clear_scene()
    try:
        bpy.ops.mesh.merovane_add(R1=float("nan"))
    except RuntimeError as error:
        check("R1" in str(error), f"the message does not name the value: {error}")
    else:
        raise AssertionError("a NaN radius made a mesh")
    check(not bpy.data.objects, "a refused value left an object")


def render(obj):
    scene = bpy.context.scene
    scene.render.engine = "BLENDER_WORKBENCH"
    scene.display.shading.light = "STUDIO"
    scene.display.shading.color_type = "MATERIAL"
    scene.display.shading.show_cavity = True
    scene.render.resolution_x, scene.render.resolution_y = 960, 640
    scene.render.film_transparent = False
    camera = bpy.data.objects.new("Camera", bpy.data.cameras.new("Camera"))
    scene.collection.objects.link(camera)
    scene.camera = camera
    camera.location = (0.0, -1.6, 4.2)
    direction = -camera.location
    camera.rotation_euler = direction.to_track_quat("-Z", "Y").to_euler()
    camera.data.lens = 50
    scene.render.filepath = picture
    bpy.ops.render.render(write_still=True)
    check(os.path.getsize(picture) > 0, "no picture rendered")


def main():
    bpy.ops.preferences.addon_install(filepath=addon_zip, overwrite=True)
    bpy.ops.preferences.addon_enable(module="merovane_blender")
    check(hasattr(bpy.types, "MESH_OT_merovane_add"), "the add-on registered no operator")
    entries = [getattr(draw, "__name__", "") for draw in bpy.types.VIEW3D_MT_mesh_add._dyn_ui_initialize()]
    check("menu_entry" in entries, "Add > Mesh has no entry of the add-on")
    for example in examples:
        check_example(example)
    check_example(next(e for e in examples if e.stem == "trefoil"), smooth=3)
    check_bad_values()
    render(check_trefoil())
    print(f"blender add-on: {len(examples)} examples as the command's meshes; picture {picture}")


try:
    main()
except Exception:
    traceback.print_exc()
    sys.stdout.flush()
    os._exit(1)
