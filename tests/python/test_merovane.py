"""The Python package against the command: the same points, mesh, files and
explanation, and the same errors. Run by ctest with the build's package on
PYTHONPATH and these in the environment:
  MEROVANE_PROGRAM   the build's merovane
  MEROVANE_EXAMPLES  the examples folder
  MEROVANE_LOCPATH   the build tree's compiled locales (de_DE.UTF-8)
"""

import json
import os
import pathlib
import subprocess
import sys
import warnings

import numpy
import pytest

import merovane
from glb_points import distinct_points, glb_attribute, glb_points

PROGRAM = os.environ["MEROVANE_PROGRAM"]
EXAMPLES = sorted(pathlib.Path(os.environ["MEROVANE_EXAMPLES"]).glob("*.ini"))
EXAMPLE_IDS = [path.stem for path in EXAMPLES]


def run(*arguments, cwd=None, env=None, check=True):
    done = subprocess.run([PROGRAM, *map(str, arguments)], capture_output=True, text=True, cwd=cwd, env=env)
    if check:
        assert done.returncode == 0, done.stderr
    return done


def command_points(tmp_path, settings=None):
    """The .txt the command writes, as a (rows, cols, 3) float64 array."""
    out = tmp_path / "points.txt"
    run("generate", "-q", *([settings] if settings else []), "-o", out)
    rows = [line.split() for line in out.read_text().splitlines() if line.strip()]
    row_count = max(int(r[0]) for r in rows) + 1
    col_count = max(int(r[1]) for r in rows) + 1
    points = numpy.full((row_count, col_count, 3), numpy.nan)
    for r, c, x, y, z in rows:
        points[int(r), int(c)] = (float(x), float(y), float(z))
    return points


def same_bits(a, b):
    return a.shape == b.shape and a.dtype == b.dtype and numpy.array_equal(a.view(numpy.uint8), b.view(numpy.uint8))


@pytest.mark.parametrize("example", [None, *EXAMPLES], ids=["built-in", *EXAMPLE_IDS])
def test_points_are_the_commands_bit_for_bit(example, tmp_path):
    expected = command_points(tmp_path, example)
    with warnings.catch_warnings():
        warnings.simplefilter("ignore", merovane.SettingsWarning)
        made = merovane.generate(example)
    assert made.points.dtype == numpy.float64
    assert same_bits(made.points, expected)
    assert made.keep_mask.shape == made.points.shape[:2] and made.keep_mask.dtype == bool
    # The values read: a mapping of them gives the same grid, and a path
    # object the same as its string.
    again = merovane.generate(made.settings)
    assert same_bits(again.points, expected)
    assert again.settings == made.settings
    if example is not None:
        assert same_bits(merovane.generate(pathlib.Path(example)).points, expected)


def test_the_trefoil_grid():
    made = merovane.generate({"Type": 1})
    assert made.points.shape == (33, 33, 3)
    assert made.settings == {**merovane.DEFAULTS, "Type": 1}
    assert isinstance(made.settings["R1"], float) and isinstance(made.settings["Crystallized"], bool)
    with pytest.raises(ValueError):
        made.points[0, 0, 0] = 1.0  # the result is the record's, not a scratch array


MESH_CASES = [(example, smooth) for example in EXAMPLES for smooth in (1, 3)]


@pytest.mark.parametrize("example,smooth", MESH_CASES, ids=[f"{e.stem}-x{n}" for e, n in MESH_CASES])
def test_mesh_is_the_commands_welded_and_closed(example, smooth, tmp_path):
    run("generate", "-q", example, "--size", "grid", "--smooth", smooth, "-o", tmp_path / "mesh.glb")
    vertices, triangles, normals = merovane.generate(example).mesh(smooth=smooth)
    assert vertices.dtype == numpy.float32 and triangles.dtype == numpy.uint32 and normals.dtype == numpy.float32
    # Welded: every vertex distinct, the same points as the command's mesh.
    assert len(distinct_points(vertices)) == len(vertices)
    assert same_bits(distinct_points(vertices), glb_points(tmp_path / "mesh.glb"))
    # Closed: every edge once each way, and every vertex used.
    edges = numpy.concatenate([triangles[:, [0, 1]], triangles[:, [1, 2]], triangles[:, [2, 0]]]).astype(numpy.int64)
    directed = edges[:, 0] * len(vertices) + edges[:, 1]
    reverse = edges[:, 1] * len(vertices) + edges[:, 0]
    assert len(numpy.unique(directed)) == len(directed)
    assert numpy.array_equal(numpy.sort(directed), numpy.sort(reverse))
    assert len(numpy.unique(triangles)) == len(vertices)
    # The command's normals: each corner's (point, normal) is one of the
    # file's vertices, and every vertex of the file is one of them.
    assert normals.shape == triangles.shape + (3,)
    ours = numpy.concatenate([vertices[triangles.ravel()], normals.reshape(-1, 3)], axis=1)
    theirs = numpy.concatenate([glb_attribute(tmp_path / "mesh.glb", "POSITION"),
                                glb_attribute(tmp_path / "mesh.glb", "NORMAL")], axis=1)
    assert same_bits(numpy.unique(ours.view(numpy.uint32), axis=0), numpy.unique(theirs.view(numpy.uint32), axis=0))


def normals_per_point(made):
    vertices, triangles, normals = made.mesh()
    seen = {}
    for point, normal in zip(triangles.ravel(), normals.reshape(-1, 3)):
        seen.setdefault(int(point), set()).add(normal.tobytes())
    return max(len(kinds) for kinds in seen.values())


def test_round_tubes_are_smooth_and_polygon_tubes_sharp():
    assert normals_per_point(merovane.generate({"Type": 1, "R1": 24, "R2": 8})) == 1
    assert normals_per_point(merovane.generate({"Columns": 4})) > 1


# Each output as the command writes it: the same bytes (a 3MF, a zip with its
# time, is compared by what it records).
WRITES = [
    ("glb", None, [], 1),
    ("gltf", None, ["bin"], 1),
    ("obj", None, ["mtl"], 1),
    ("stl", None, [], 1),
    ("ply", None, [], 1),
    ("txt", None, [], 1),
    ("stl", "grid", [], 1),
    ("glb", "2.5cm", [], 1),
    ("ply", None, [], 2),
    ("glb", "grid", [], 4),
    ("txt", None, [], 4),
]


@pytest.mark.parametrize("extension,size,companions,smooth", WRITES,
                         ids=[f"{e}-{s or 'default'}-x{n}" for e, s, _c, n in WRITES])
def test_write_gives_the_commands_files(extension, size, companions, smooth, tmp_path):
    example = pathlib.Path(os.environ["MEROVANE_EXAMPLES"]) / "hexagon-65x17.ini"
    (tmp_path / "command").mkdir()
    (tmp_path / "package").mkdir()
    run("generate", "-q", example, "-o", f"shape.{extension}", *(["--size", size] if size else []),
        "--smooth", smooth, cwd=tmp_path / "command")
    merovane.generate(example).write(tmp_path / "package" / f"shape.{extension}", size=size, smooth=smooth)
    for suffix in [extension, *companions]:
        assert (tmp_path / "package" / f"shape.{suffix}").read_bytes() == \
            (tmp_path / "command" / f"shape.{suffix}").read_bytes(), suffix


def test_write_3mf_records_what_made_it(tmp_path):
    made = merovane.generate({"Type": 1, "R1": 24.5})
    made.write(tmp_path / "knot.3mf", size=60)
    record = json.loads(run("explain", "--json", tmp_path / "knot.3mf").stdout)
    assert record["madeBy"]["size"] is not None
    assert "R1=24.5" in record["madeBy"]["settings"]["bytes"]


def test_explain_is_the_commands(tmp_path):
    for example in EXAMPLES:
        expected = json.loads(run("explain", "--json", example).stdout)
        with warnings.catch_warnings():
            warnings.simplefilter("ignore", merovane.SettingsWarning)
            assert merovane.generate(example).explain() == expected, example.name
    # A mapping is explained as the file written from it, the defaults as
    # one that holds them: no findings, every value as given.
    for made in (merovane.generate({"Type": 1, "R1": 24.5}), merovane.generate()):
        explained = made.explain()
        assert explained["findings"] == []
        assert {key["key"]: key["value"] for key in explained["keys"]} == \
            {key: value for key, value in made.settings.items()}


def test_findings_are_warnings(tmp_path):
    settings = tmp_path / "odd.ini"
    settings.write_text("[Setup]\nType=1\nRadius=3\n")
    with pytest.warns(merovane.SettingsWarning, match=r"odd\.ini:3: "):
        made = merovane.generate(settings)
    assert made.settings["Type"] == 1


def command_error(*arguments):
    done = run(*arguments, check=False)
    assert done.returncode != 0
    return done.stderr.strip().removeprefix("merovane: ")


def test_errors_raise_with_the_commands_message(tmp_path):
    missing = tmp_path / "missing.ini"
    with pytest.raises(merovane.MerovaneError) as raised:
        merovane.generate(missing)
    assert str(raised.value) == command_error("generate", missing, "-o", tmp_path / "x.glb")
    with pytest.raises(merovane.MerovaneError):
        merovane.generate(tmp_path)  # a folder is no settings file either
    made = merovane.generate()
    with pytest.raises(merovane.MerovaneError, match="extension"):
        made.write(tmp_path / "shape.xyz")
    with pytest.raises(merovane.MerovaneError):
        made.write(tmp_path / "shape.stl", size="60 parsecs")
    # A settings file whose name is an output's is never written over.
    settings = tmp_path / "knot.txt"
    settings.write_text("[Setup]\nType=1\n")
    with pytest.raises(merovane.MerovaneError, match="settings file"):
        merovane.generate(settings).write(settings)
    assert settings.read_text() == "[Setup]\nType=1\n"


@pytest.mark.parametrize("settings,error", [
    ({"Twist": 1}, KeyError),
    ({"type": 1}, KeyError),
    ({"Type": 1.5}, TypeError),
    ({"Type": "1"}, TypeError),
    ({"Type": True}, TypeError),
    ({"Type": 2**31}, ValueError),
    ({"R1": "24"}, TypeError),
    ({"R1": float("nan")}, ValueError),
    ({"R2": float("inf")}, ValueError),
    ({"Crystallized": 2}, TypeError),
    (42, TypeError),
    ([("Type", 1)], TypeError),
], ids=["misspelt-key", "wrong-case", "float-for-integer", "text-for-integer", "bool-for-integer",
        "integer-overflow", "text-for-float", "nan", "infinity", "two-for-boolean", "number", "list"])
def test_wrong_values_raise(settings, error):
    with pytest.raises(error):
        merovane.generate(settings)


def test_smoothness_outside_one_to_eight_is_refused(tmp_path):
    made = merovane.generate()
    for smooth in (0, 9, -1):
        with pytest.raises(ValueError, match="smooth"):
            made.mesh(smooth=smooth)
        with pytest.raises(ValueError, match="smooth"):
            made.write(tmp_path / "never.glb", smooth=smooth)
    with pytest.raises(TypeError, match="smooth"):
        made.mesh(smooth=2.5)
    assert not (tmp_path / "never.glb").exists()


LOCALE_CHECK = """
import json, sys, merovane
made = merovane.generate({"R1": 24.5, "R2": 7.25})
from_file = merovane.generate(sys.argv[1])
print(json.dumps({"text": merovane.settings_file_text({"R1": 24.5}).decode(),
                  "settings": made.settings, "file_settings": from_file.settings,
                  "same": made.points.tobytes() == from_file.points.tobytes(),
                  "points": made.points.tobytes().hex(),
                  "separator": made.explain()["decimalSeparator"]}))
"""


def test_a_decimal_comma_locale(tmp_path):
    settings = tmp_path / "comma.ini"
    settings.write_text("[Setup]\nR1=24,5\nR2=7,25\n")
    environment = dict(os.environ, LC_ALL="de_DE.UTF-8", LOCPATH=os.environ["MEROVANE_LOCPATH"])
    done = subprocess.run([sys.executable, "-c", LOCALE_CHECK, settings], capture_output=True, text=True,
                          env=environment)
    assert done.returncode == 0, done.stderr
    seen = json.loads(done.stdout)
    assert "R1=24,5" in seen["text"]
    assert seen["settings"]["R1"] == 24.5 and seen["settings"]["R2"] == 7.25
    assert seen["file_settings"] == seen["settings"] and seen["same"]
    assert seen["separator"] == ","
    # The same values read with a decimal point here give the same grid.
    assert merovane.generate({"R1": 24.5, "R2": 7.25}).points.tobytes().hex() == seen["points"]


def test_help_reads():
    text = merovane.__doc__ + merovane.generate.__doc__ + merovane.Generation.mesh.__doc__
    assert "Twsit" in text and "MerovaneError" in text and "closed" in text
