"""Merovane from Python: the torus-knot tube generator, as the command makes it.

Generate a surface from a settings file, a mapping of the eight settings or
the built-in defaults, then take its points as numpy arrays, its mesh, its
files or the explanation of its settings:

    >>> import merovane
    >>> knot = merovane.generate({"Type": 1, "R1": 24, "R2": 8})
    >>> knot.points.shape            # rows along the ring, columns around the tube
    (33, 33, 3)
    >>> vertices, triangles, normals = knot.mesh()
    >>> knot.write("trefoil.3mf", size="60mm")

The eight settings, by the names a settings file gives them:

    Type          knot family: the ring turns Type + 1 times about the axis (1: a trefoil)
    Aspect rate   the grid: 0: 33 x 33, 1: 65 x 17, 2: 129 x 9
    Count         windings of the centre line around its small circle
    R1            radius of that small circle, in 1/128 units
    R2            radius of the tube, in 1/128 units
    Columns       cross-section: 0 round, 3 to 8 polygon sides
    Twsit         whole turns of the polygon along the ring (the key is spelled this way)
    Crystallized  each polygon side collapses onto its first corner (True) or stays straight

The library reads the settings with this process's locale (LC_ALL,
LC_NUMERIC, LANG) as the command does: a settings file's decimal separator
is the locale's. Errors the library or the command would report raise
MerovaneError with the same message; a wrong value in a mapping raises
TypeError or ValueError.
"""

import math
import numbers
import os
import warnings
from collections.abc import Mapping

import numpy

from . import _merovane

__all__ = ["generate", "settings_file_text", "Generation", "MerovaneError", "SettingsWarning", "KEYS", "DEFAULTS",
           "SURFACE_SRGB"]

MerovaneError = _merovane.MerovaneError
MerovaneError.__doc__ = "An error the library or the command reports: the file and the reason."
MerovaneError.__module__ = __name__

#: The eight settings keys, in the order a settings file lists them.
KEYS = tuple(name for name, _kind in _merovane.keys())
_KINDS = dict(_merovane.keys())
#: The library's built-in defaults, by key.
DEFAULTS = _merovane.defaults()
#: The surface's one colour in every file and picture the command makes: sRGB components in 0..1.
SURFACE_SRGB = _merovane.SURFACE_SRGB
_INT32 = (-(2**31), 2**31 - 1)


class SettingsWarning(UserWarning):
    """A finding about a settings file (an unknown key, a value that fell back
    to its default), as the command warns of it: "FILE:LINE: message"."""


def _integer(key, value):
    if isinstance(value, (bool, numpy.bool_)) or not isinstance(value, numbers.Integral):
        raise TypeError(f"settings key {key!r} takes an integer, not {type(value).__name__} {value!r}")
    if not _INT32[0] <= int(value) <= _INT32[1]:
        raise ValueError(f"settings key {key!r}: {int(value)} is outside the 32-bit integers the library reads")
    return int(value)


def _float(key, value):
    if isinstance(value, (bool, numpy.bool_)) or not isinstance(value, numbers.Real):
        raise TypeError(f"settings key {key!r} takes a number, not {type(value).__name__} {value!r}")
    number = float(value)
    if not math.isfinite(number):
        raise ValueError(f"settings key {key!r}: {number!r} is not a finite number")
    return number


def _boolean(key, value):
    if isinstance(value, (bool, numpy.bool_)):
        return int(bool(value))
    if isinstance(value, numbers.Integral) and int(value) in (0, 1):
        return int(value)
    raise TypeError(f"settings key {key!r} takes True or False (or 1 or 0), not {type(value).__name__} {value!r}")


_CHECKS = {"integer": _integer, "float": _float, "boolean": _boolean}


def _values(mapping):
    """The eight values in key order, the mapping's checked and the rest the defaults'."""
    if not isinstance(mapping, Mapping):
        raise TypeError(f"settings must be a mapping of settings keys, not {type(mapping).__name__}")
    unknown = [key for key in mapping if key not in _KINDS]
    if unknown:
        key = unknown[0]
        hint = ""
        if isinstance(key, str):
            close = [name for name in KEYS if name.replace(" ", "").lower() == key.replace(" ", "").lower()]
            if key.lower() == "twist":
                close = ["Twsit"]
            if close:
                hint = f" (did you mean {close[0]!r}?)"
        raise KeyError(f"unknown settings key {key!r}{hint}; the keys are {', '.join(map(repr, KEYS))}")
    values = []
    for key in KEYS:
        value = mapping[key] if key in mapping else DEFAULTS[key]
        values.append(_CHECKS[_KINDS[key]](key, value))
    return tuple(values)


def _settings_path(settings):
    path = os.fsdecode(os.fspath(settings))
    try:
        path.encode("utf-8")
    except UnicodeEncodeError:
        raise ValueError(f"settings path {path!r} is not valid UTF-8: the library cannot be given it") from None
    return path


def generate(settings=None):
    """Generate the surface through the library, as `merovane generate` does.

    settings: None for the library's built-in defaults; a path (str or
    os.PathLike) of a settings file; or a mapping of some of the eight keys
    (see merovane.KEYS) to values, the others taking their defaults: integers
    for "Type", "Aspect rate", "Count", "Columns" and "Twsit", numbers for
    "R1" and "R2", True/False for "Crystallized". A mapping is written as a
    settings file in this locale's syntax, which the library then reads, so
    that it reads exactly the values given.

    Returns a Generation. Raises MerovaneError with the library's or the
    command's message when the settings file cannot be read (a missing file
    included: the library alone would take it for the defaults), KeyError for
    an unknown key, TypeError or ValueError for a value of the wrong kind.
    Findings about a settings file (an unknown key, a value that fell back to
    its default) are issued as SettingsWarning.
    """
    if settings is None:
        return Generation(_merovane.generate_defaults())
    if isinstance(settings, Mapping):
        return Generation(_merovane.generate_values(_values(settings)))
    if isinstance(settings, (str, bytes, os.PathLike)):
        made = _merovane.generate_path(_settings_path(settings))
        for line in made.warnings():
            warnings.warn(line, SettingsWarning, stacklevel=2)
        return Generation(made)
    raise TypeError(f"settings must be None, a path or a mapping of settings keys, not {type(settings).__name__}")


def settings_file_text(settings):
    """A settings file's text (bytes) holding `settings`, a mapping as generate()
    takes it (the keys left out hold their defaults): section [Setup] and the
    eight keys, floats with this locale's decimal separator, so that the
    library reads back exactly these values here."""
    return _merovane.settings_text(_values(settings))


def _size_text(size):
    if size is None or isinstance(size, str):
        return size
    if isinstance(size, (bool, numpy.bool_)) or not isinstance(size, numbers.Real):
        raise TypeError(f"size must be a length such as '60mm' or a number of millimetres, not {size!r}")
    return f"{size!r}mm" if isinstance(size, float) else f"{int(size)}mm"


class Generation:
    """One generated surface: the library's grid, the values it was read with,
    its mesh and its files.

    points     (rows, cols, 3) float64 array: the grid the library wrote, bit
               for bit; rows run along the ring, columns around the tube, and
               the last row and column repeat the first.
    keep_mask  (rows, cols) bool array: the record's keep flags (a polygon
               tube's points the host keeps).
    settings   dict of the eight values the library generated with.
    """

    def __init__(self, made):
        """Made by merovane.generate(), not directly."""
        self._made = made
        self.points = made.points()
        self.points.flags.writeable = False
        self.keep_mask = made.keep_mask()
        self.keep_mask.flags.writeable = False
        self.settings = made.settings()

    def __repr__(self):
        rows, cols = self.points.shape[:2]
        return f"<merovane.Generation {rows} x {cols} {self.settings!r}>"

    def mesh(self, smooth=1):
        """The surface as the command meshes it: (vertices, triangles, normals).

        vertices   (n, 3) float32: the distinct surface points, welded as the
                   command welds them (the closing row and column, and the
                   coincident points of a collapsed polygon side, are one).
        triangles  (m, 3) uint32 indices into vertices, counter-clockwise seen
                   from outside; the mesh is closed (every edge twice).
        normals    (m, 3, 3) float32: each triangle corner's unit normal, the
                   same on both sides of an edge of a round tube, separate on
                   either side of a polygon tube's corner.

        smooth: 1 (the library's own points, the default) to 8: a surface
        through every library point with smooth - 1 new points between
        neighbours, as `--smooth` makes it (a polygon tube keeps its flat
        sides and sharp corners).
        """
        return self._made.mesh(_smoothness(smooth))

    def write(self, path, size=None, smooth=1):
        """Write the surface to `path` as `merovane generate -o PATH` does.

        The format follows the extension: .glb, .gltf (with PATH.bin), .obj
        (with its .mtl), .stl, .ply, .3mf, or .txt for the exact points. size:
        the largest extent, as a length with its unit ("60mm", "2.5cm",
        "1in") or a number of millimetres; "grid" keeps the grid's own units;
        None gives the command's default printing size (60 mm). smooth: as
        for mesh(); the file records it. The .txt points are always the
        library's exact grid.
        Raises MerovaneError naming the file and the reason when it cannot be
        written (an unknown extension, the settings file itself, a full disk).
        """
        self._made.write(os.fsdecode(os.fspath(path)), _size_text(size), _smoothness(smooth))

    def explain(self):
        """What `merovane explain --json` says about the settings, as a dict:
        each key's value, where it came from, the findings, and what the
        shape draws. For a mapping the settings file is the one written from
        it; for the defaults, one that holds them."""
        import json

        return json.loads(self._made.explain_json())


def _smoothness(smooth):
    if isinstance(smooth, (bool, numpy.bool_)) or not isinstance(smooth, numbers.Integral):
        raise TypeError(f"smooth must be an integer, not {smooth!r}")
    if not 1 <= smooth <= 8:
        raise ValueError(f"smooth must be 1 to 8, not {smooth!r}")
    return int(smooth)
