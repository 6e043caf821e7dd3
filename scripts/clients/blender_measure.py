# Run inside Blender (blender -b --factory-startup -P blender_measure.py --
# FILE...): imports each file with the importer's default settings into an
# empty scene and prints one JSON line per file with what Blender holds:
# counts, open edges as imported and after merging coincident points,
# connected parts, the signed volume and the world bounding box (Blender is
# z-up). A format without an importer gives {"importer": false}.
import json
import sys

import bmesh
import bpy
import numpy

# Debian's numpy no longer has the alias that Blender 3.4's glTF importer uses.
numpy.bool = bool

IMPORTERS = {
    "glb": lambda path: bpy.ops.import_scene.gltf(filepath=path),
    "gltf": lambda path: bpy.ops.import_scene.gltf(filepath=path),
    "obj": lambda path: bpy.ops.wm.obj_import(filepath=path),
    "stl": lambda path: bpy.ops.import_mesh.stl(filepath=path),
    "ply": lambda path: bpy.ops.import_mesh.ply(filepath=path),
}


def parts(bm):
    parent = list(range(len(bm.verts)))

    def find(i):
        while parent[i] != i:
            parent[i] = parent[parent[i]]
            i = parent[i]
        return i

    for edge in bm.edges:
        a, b = find(edge.verts[0].index), find(edge.verts[1].index)
        parent[a] = b
    return len({find(i) for i in range(len(bm.verts))})


def open_edges(bm):
    return sum(1 for edge in bm.edges if len(edge.link_faces) != 2)


def measure(path):
    bpy.ops.wm.read_factory_settings(use_empty=True)
    extension = path.rsplit(".", 1)[-1].lower()
    if extension not in IMPORTERS:
        return {"importer": False}
    IMPORTERS[extension](path)
    bm = bmesh.new()
    for obj in bpy.context.scene.objects:
        if obj.type != "MESH":
            continue
        mesh = obj.data.copy()
        mesh.transform(obj.matrix_world)
        bm.from_mesh(mesh)
    bm.verts.ensure_lookup_table()
    bm.verts.index_update()
    result = {
        "importer": True,
        "vertices": len(bm.verts),
        "faces": len(bm.faces),
        "open_edges": open_edges(bm),
        "min": [min(v.co[axis] for v in bm.verts) for axis in range(3)],
        "max": [max(v.co[axis] for v in bm.verts) for axis in range(3)],
        "volume": bm.calc_volume(signed=True),
    }
    bmesh.ops.remove_doubles(bm, verts=bm.verts, dist=1e-6)
    bm.verts.index_update()
    result["welded_vertices"] = len(bm.verts)
    result["welded_open_edges"] = open_edges(bm)
    result["parts"] = parts(bm)
    bm.free()
    return result


for file in sys.argv[sys.argv.index("--") + 1:]:
    try:
        line = measure(file)
    except Exception as error:  # an importer that fails is a finding, not a stop
        line = {"importer": True, "error": str(error)}
    print("MEASURED " + json.dumps({"file": file, **line}), flush=True)
