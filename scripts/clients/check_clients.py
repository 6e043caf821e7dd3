"""Opens every mesh format of every example in Blender and MeshLab, with
their default import settings, and checks what they hold against the grid:
faces, closure, parts, which way is up and the sign of the volume. Prints
one table row per file and program; exits 1 when a check fails.

Usage: python3 check_clients.py MEROVANE WORK_FOLDER EXAMPLE.ini...
(scripts/test-clients.sh installs the programs and builds merovane first.)
"""
import json
import os
import re
import subprocess
import sys

FORMATS = ["glb", "gltf", "obj", "stl", "ply", "3mf"]
# Which axis of a file is up, as each program reads it with its defaults:
# Blender turns glTF and OBJ from y-up to its own z-up and takes the
# printing formats as z-up; MeshLab takes every file's numbers as they are,
# so OBJ (y-up) keeps its up in y.
UP_AXIS = {
    "blender": {"glb": 2, "gltf": 2, "obj": 2, "stl": 2, "ply": 2},
    "meshlab": {"obj": 1, "stl": 2, "ply": 2},
}
HERE = os.path.dirname(os.path.abspath(__file__))


def grid_facts(folder):
    """Distinct float points, the z range of the grid and the triangle count."""
    points = set()
    low, high = float("inf"), float("-inf")
    with open(os.path.join(folder, "shape.txt")) as text:
        for line in text:
            _, _, x, y, z = line.split()
            points.add((x, y, z))
            low, high = min(low, float(z)), max(high, float(z))
    triangles = (os.path.getsize(os.path.join(folder, "shape.stl")) - 84) // 50
    return {"points": len(points), "z": (low, high), "triangles": triangles}


def run_blender(files):
    out = subprocess.run(
        ["blender", "-b", "--factory-startup", "-noaudio", "-P", os.path.join(HERE, "blender_measure.py"), "--"]
        + files, capture_output=True, text=True, check=False).stdout
    measured = {}
    for line in out.splitlines():
        if line.startswith("MEASURED "):
            entry = json.loads(line[len("MEASURED "):])
            measured[entry.pop("file")] = entry
    if not measured:
        print("Blender measured nothing:\n" + out, file=sys.stderr)
    return measured


MESHLAB_SCRIPT = """<!DOCTYPE FilterScript>
<FilterScript>
 <filter name="Compute Geometric Measures"/>
 <filter name="Compute Topological Measures"/>
</FilterScript>
"""


def run_meshlab(files, work):
    script = os.path.join(work, "measure.mlx")
    with open(script, "w") as out:
        out.write(MESHLAB_SCRIPT)
    # One virtual display for every file: MeshLab needs OpenGL even headless.
    loop = 'for f in "$@"; do printf "\\nFILE %s\\n" "$f"; meshlabserver -i "$f" -s "$0" 2>&1; done'
    out = subprocess.run(["xvfb-run", "-a", "-s", "-screen 0 640x480x24", "sh", "-c", loop, script] + files,
                         capture_output=True, text=True, check=False).stdout
    measured, current, text = {}, None, []
    for line in out.splitlines() + ["FILE "]:
        if line.startswith("FILE "):
            if current is not None:
                measured[current] = parse_meshlab("\n".join(text))
            current, text = line[5:], []
        else:
            text.append(line)
    return measured


def parse_meshlab(text):
    if "It was not possible to import" in text:
        return {"importer": False}
    if "Assertion" in text or "Aborted" in text:
        return {"aborted": True}

    def number(pattern, cast=float):
        match = re.findall(pattern, text)
        return cast(match[-1]) if match else None

    def triple(label):
        match = re.findall(label + r"\s+(\S+)\s+(\S+)\s+(\S+)", text)
        return [float(v) for v in match[-1]] if match else None

    return {
        "importer": True,
        "vertices": number(r"V:\s+(\d+)", int),
        "faces": number(r"F:\s+(\d+)", int),
        "open_edges": number(r"Boundary Edges (\d+)", int),
        "parts": number(r"composed by (\d+) connected", int),
        "volume": number(r"Mesh Volume\s+is\s+(\S+)"),
        "min": triple("Mesh Bounding Box min"),
        "max": triple("Mesh Bounding Box max"),
    }


def check(entry, facts, program, fmt):
    """Problems found in one program's reading of one file."""
    if "error" in entry:
        return ["import failed: " + entry["error"]]
    problems = []
    if entry.get("faces") != facts["triangles"]:
        problems.append(f"faces {entry.get('faces')} != {facts['triangles']}")
    open_after = entry.get("welded_open_edges", entry.get("open_edges"))
    if open_after != 0:
        problems.append(f"{open_after} open edges")
    if entry.get("parts") not in (None, 1):
        problems.append(f"{entry['parts']} parts")
    if not entry.get("volume") or entry["volume"] <= 0:
        problems.append(f"volume {entry.get('volume')} not positive")
    axis = UP_AXIS[program][fmt]
    low, high = entry["min"][axis], entry["max"][axis]
    if abs(low - facts["z"][0]) > 1e-5 or abs(high - facts["z"][1]) > 1e-5:
        problems.append(f"up axis spans {low:.6f}..{high:.6f}, not the grid's z {facts['z'][0]:.6f}..{facts['z'][1]:.6f}")
    return problems


def main():
    merovane, work, examples = sys.argv[1], sys.argv[2], sys.argv[3:]
    cases = []
    for example in examples:
        name = os.path.splitext(os.path.basename(example))[0]
        folder = os.path.join(work, name)
        os.makedirs(folder, exist_ok=True)
        outputs = [arg for fmt in FORMATS + ["txt"] for arg in ("-o", os.path.join(folder, "shape." + fmt))]
        # In the grid's own units: every program's reading is compared with the grid.
        subprocess.run([merovane, "generate", example, "-q", "--size", "grid"] + outputs, check=True)
        cases.append((name, folder, grid_facts(folder)))
    files = [os.path.join(folder, "shape." + fmt) for _, folder, _ in cases for fmt in FORMATS]
    # A file no program could get wrong: when MeshLab aborts on it, its OBJ
    # importer is broken, whatever the file.
    control = os.path.join(work, "tetrahedron.obj")
    with open(control, "w") as out:
        out.write("v 0 0 0\nv 1 0 0\nv 0 1 0\nv 0 0 1\nf 1 3 2\nf 1 2 4\nf 1 4 3\nf 2 3 4\n")
    results = {"blender": run_blender(files), "meshlab": run_meshlab([control] + files, work)}
    meshlab_obj_broken = results["meshlab"].get(control, {}).get("aborted", False)

    failed = 0
    print("| example | format | program | vertices | faces | open edges as imported | open edges, points merged "
          "| parts | volume | up axis | result |")
    print("|---|---|---|---|---|---|---|---|---|---|---|")
    for name, folder, facts in cases:
        for fmt in FORMATS:
            path = os.path.join(folder, "shape." + fmt)
            for program in ("blender", "meshlab"):
                entry = results[program].get(path, {"error": "no result"})
                if entry.get("importer") is False:
                    # A program that reads the format and still refuses the file
                    # fails it: only a format it has no importer for is passed over.
                    refused = fmt in UP_AXIS[program]
                    failed += refused
                    print(f"| {name} | .{fmt} | {program} | | | | | | | | "
                          f"{'FAILED: the importer refuses the file' if refused else 'no importer'} |")
                    continue
                if entry.get("aborted") and fmt == "obj" and meshlab_obj_broken:
                    print(f"| {name} | .{fmt} | {program} | | | | | | | | importer aborts on any OBJ "
                          "(a 4-point tetrahedron too) |")
                    continue
                problems = check(entry, facts, program, fmt)
                failed += bool(problems)
                up = "xyz"[UP_AXIS[program][fmt]] if "min" in entry else "?"
                volume = entry.get("volume")
                print(f"| {name} | .{fmt} | {program} | {entry.get('vertices')} | {entry.get('faces')} | "
                      f"{entry.get('open_edges')} | {entry.get('welded_open_edges', entry.get('open_edges'))} | "
                      f"{entry.get('parts')} | {volume:.6f} | {up} | "
                      f"{'; '.join(problems) if problems else 'ok'} |" if volume is not None else
                      f"| {name} | .{fmt} | {program} | | | | | | | | {'; '.join(problems)} |")
    print(f"\n{failed} file(s) read wrongly" if failed else "\nevery file reads right in both programs")
    return 1 if failed else 0


if __name__ == "__main__":
    sys.exit(main())
