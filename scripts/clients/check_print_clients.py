"""Slices every example with PrusaSlicer's command line and renders it with
f3d offscreen, at the default printing size (no --size), plain and smoothed.

PrusaSlicer: `--info` on the .stl and the .3mf says manifold, one part, the
default size as the largest extent and the same volume for both;
`--export-gcode` writes G-code from each (with supports for a shape that
rests on an edge, which the slicer will not start on alone). f3d: the .obj
is drawn golden brown (its material found in the .mtl), and a .gltf named
"my ring.gltf" opens and is drawn. Prints one table row per example and
run; exits 1 when a check fails.

Usage: python3 check_print_clients.py MEROVANE WORK_FOLDER EXAMPLE.ini...
(scripts/test-clients.sh installs the programs and builds merovane first.)
"""
import os
import re
import subprocess
import sys

from PIL import Image

DEFAULT_SIZE_MM = 60.0
SIZE_TOLERANCE_MM = 1e-3    # PrusaSlicer prints six decimals of 32-bit floats
VOLUME_TOLERANCE_MM3 = 0.05  # the .3mf's six decimals against the .stl's floats
PICTURE = (320, 240)


def smoothing_runs(merovane):
    """The runs of each example: plain and smoothed."""
    del merovane  # every run is the same program's
    return [("plain", []), ("smooth 2", ["--smooth", "2"])]


def generate(merovane, example, folder, extra):
    os.makedirs(folder, exist_ok=True)
    outputs = []
    for name in ("shape.stl", "shape.3mf", "shape.obj", "my ring.gltf"):
        outputs += ["-o", os.path.join(folder, name)]
    subprocess.run([merovane, "generate", example, "-q"] + extra + outputs, check=True)


def prusa_env(work):
    # PrusaSlicer keeps its settings under HOME: a folder of the run's own.
    env = dict(os.environ, HOME=os.path.join(work, "prusa-home"))
    os.makedirs(env["HOME"], exist_ok=True)
    return env


def prusa_info(files, env):
    """--info's figures of each file, by the file's name: numbers as floats, words as text."""
    out = subprocess.run(["prusa-slicer", "--loglevel", "1", "--info"] + files, capture_output=True, text=True,
                         check=False, env=env).stdout
    info, current = {}, None
    for line in out.splitlines():
        section = re.fullmatch(r"\[(.*)\]", line.strip())
        if section:
            current = info.setdefault(section.group(1), {})
        elif current is not None and "=" in line:
            key, value = (part.strip() for part in line.split("=", 1))
            try:
                current[key] = float(value)
            except ValueError:
                current[key] = value
    return info


# What PrusaSlicer says of a shape whose lowest point is an edge or a
# corner (a twisted polygon tube can rest on one): the first layer's slice
# is too thin to print. Such a shape prints with supports under it, as a
# knot's overhangs usually want anyway (on a raft alone its first layers
# stay empty, and the slicer warns of it).
FIRST_LAYER_EMPTY = "no extrusions in the first layer"


def prusa_gcode(model, env):
    """Slices `model`: the G-code's size in bytes and its figures, or the reason it failed.
    A shape that rests on an edge is sliced again with supports (then "supported" is true)."""
    gcode = model + ".gcode"
    command = ["prusa-slicer", "--loglevel", "1", "--export-gcode", model, "-o", gcode]
    run = subprocess.run(command, capture_output=True, text=True, check=False, env=env)
    said = run.stdout + run.stderr
    supported = run.returncode != 0 and FIRST_LAYER_EMPTY in said
    if supported:
        run = subprocess.run(command + ["--support-material"], capture_output=True, text=True, check=False, env=env)
        said = run.stdout + run.stderr
    if run.returncode != 0 or not os.path.exists(gcode):
        return {"error": f"exit {run.returncode}: " + " / ".join(said.strip().splitlines()[-3:])}
    with open(gcode, errors="replace") as text:
        body = text.read()
    moves = len(re.findall(r"^G1 .*E", body, re.M))
    filament = re.search(r"^; filament used \[mm\] = (\S+)", body, re.M)
    if moves == 0:
        return {"error": "the G-code extrudes nothing"}
    warned = [line for line in said.splitlines() if re.search(r"warning|empty|inches", line, re.I)]
    return {"bytes": len(body), "moves": moves, "filament_mm": float(filament.group(1)) if filament else None,
            "warnings": warned, "supported": supported}


def check_info(entry, name):
    problems = []
    if not entry:
        return [f"{name}: --info printed nothing"]
    if entry.get("manifold") != "yes":
        problems.append(f"{name}: manifold = {entry.get('manifold')}")
    if entry.get("number_of_parts") != 1:
        problems.append(f"{name}: {entry.get('number_of_parts')} parts")
    largest = max(entry.get(axis, 0) for axis in ("size_x", "size_y", "size_z"))
    if abs(largest - DEFAULT_SIZE_MM) > SIZE_TOLERANCE_MM:
        problems.append(f"{name}: largest extent {largest} mm, not {DEFAULT_SIZE_MM}")
    if not entry.get("volume", 0) > 0:
        problems.append(f"{name}: volume {entry.get('volume')}")
    return problems


def render_all(jobs):
    """Renders each (model, picture) pair with f3d on one virtual display; exit status by model."""
    loop = ('while [ $# -gt 0 ]; do f3d --output="$2" --no-background --resolution=' + f"{PICTURE[0]},{PICTURE[1]}"
            + ' "$1" >/dev/null 2>&1; printf "RC %s %s\\n" "$?" "$1"; shift 2; done')
    arguments = [value for job in jobs for value in job]
    out = subprocess.run(["xvfb-run", "-a", "-s", "-screen 0 1024x768x24", "sh", "-c", loop, "f3d-loop"] + arguments,
                         capture_output=True, text=True, check=False).stdout
    status = {}
    for line in out.splitlines():
        if line.startswith("RC "):
            code, model = line[3:].split(" ", 1)
            status[model] = int(code)
    return status


def golden_share(picture):
    """The share of the picture the model covers, and the share of that which is golden brown."""
    if not os.path.exists(picture):
        return 0.0, 0.0
    pixels = [p for p in Image.open(picture).convert("RGBA").getdata() if p[3] == 255]
    golden = [p for p in pixels if p[0] > p[1] > p[2] and p[0] - p[2] >= 0.25 * p[0]]
    return len(pixels) / (PICTURE[0] * PICTURE[1]), len(golden) / len(pixels) if pixels else 0.0


def check_picture(picture, status, name):
    if status != 0:
        return [f"f3d {name}: exit {status}"]
    covered, golden = golden_share(picture)
    problems = []
    if covered < 0.01:
        problems.append(f"f3d {name}: drew {covered:.1%} of the picture")
    elif golden < 0.9:
        problems.append(f"f3d {name}: {golden:.0%} of the model golden brown")
    return problems


def main():
    merovane, work, examples = sys.argv[1], sys.argv[2], sys.argv[3:]
    env = prusa_env(work)
    cases = []
    for run_name, extra in smoothing_runs(merovane):
        for example in examples:
            name = os.path.splitext(os.path.basename(example))[0]
            folder = os.path.join(work, "print", name + ("" if not extra else "-smooth"))
            generate(merovane, example, folder, extra)
            cases.append((name, run_name, folder))

    jobs = []
    for _, _, folder in cases:
        jobs.append((os.path.join(folder, "shape.obj"), os.path.join(folder, "obj.png")))
        jobs.append((os.path.join(folder, "my ring.gltf"), os.path.join(folder, "gltf.png")))
    rendered = render_all(jobs)

    failed = 0
    print("| example | run | manifold (.stl, .3mf) | parts | largest extent mm | volume mm³ .stl | volume mm³ .3mf "
          "| G-code .stl | G-code .3mf | f3d .obj golden | f3d my ring.gltf | result |")
    print("|---|---|---|---|---|---|---|---|---|---|---|---|")
    for name, run_name, folder in cases:
        stl, three_mf = os.path.join(folder, "shape.stl"), os.path.join(folder, "shape.3mf")
        info = prusa_info([stl, three_mf], env)
        stl_info, mf_info = info.get("shape.stl", {}), info.get("shape.3mf", {})  # named without their folder
        problems = check_info(stl_info, ".stl") + check_info(mf_info, ".3mf")
        if stl_info.get("volume") and mf_info.get("volume") and \
                abs(stl_info["volume"] - mf_info["volume"]) > VOLUME_TOLERANCE_MM3:
            problems.append(f"volumes differ: {stl_info['volume']} and {mf_info['volume']}")
        gcode = {}
        for label, model in ((".stl", stl), (".3mf", three_mf)):
            gcode[label] = prusa_gcode(model, env)
            if "error" in gcode[label]:
                problems.append(f"G-code from {label}: {gcode[label]['error']}")
            elif gcode[label]["warnings"]:
                problems.append(f"G-code from {label} warned: {'; '.join(gcode[label]['warnings'])}")
        obj_model, gltf_model = os.path.join(folder, "shape.obj"), os.path.join(folder, "my ring.gltf")
        problems += check_picture(os.path.join(folder, "obj.png"), rendered.get(obj_model, -1), ".obj")
        problems += check_picture(os.path.join(folder, "gltf.png"), rendered.get(gltf_model, -1), "my ring.gltf")
        failed += bool(problems)

        def written(entry):
            if "error" in entry:
                return "no"
            filament = entry["filament_mm"]
            return (f"{entry['bytes'] / 1e6:.2f} MB" + (f", {filament:.0f} mm filament" if filament else "") +
                    (", with supports (rests on an edge)" if entry["supported"] else ""))

        largest = max(stl_info.get(axis, 0) for axis in ("size_x", "size_y", "size_z"))
        print(f"| {name} | {run_name} | {stl_info.get('manifold')}, {mf_info.get('manifold')} | "
              f"{stl_info.get('number_of_parts', 0):.0f} | {largest:.6f} | {stl_info.get('volume')} | "
              f"{mf_info.get('volume')} | {written(gcode['.stl'])} | {written(gcode['.3mf'])} | "
              f"{golden_share(os.path.join(folder, 'obj.png'))[1]:.0%} | "
              f"{'drawn' if rendered.get(gltf_model) == 0 else 'FAILED'} | "
              f"{'; '.join(problems) if problems else 'ok'} |")
    print(f"\n{failed} run(s) failed" if failed else "\nevery example slices and draws right")
    return 1 if failed else 0


if __name__ == "__main__":
    sys.exit(main())
