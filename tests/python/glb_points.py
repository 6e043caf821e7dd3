"""The distinct positions of a .glb the command wrote, turned back from glTF's
y-up to the grid's z-up, as (n, 3) float32: what the command's mesh welds."""

import json
import struct

import numpy


def glb_attribute(path, name):
    """One float32 triple attribute of the first mesh (POSITION, NORMAL), turned
    back from glTF's y-up to the grid's z-up, one row per glTF vertex."""
    data = open(path, "rb").read()
    magic, _version, _length = struct.unpack_from("<III", data, 0)
    assert magic == 0x46546C67, f"{path} is not binary glTF"
    json_length, _kind = struct.unpack_from("<II", data, 12)
    document = json.loads(data[20:20 + json_length])
    binary = data[20 + json_length + 8:]
    accessor = document["accessors"][document["meshes"][0]["primitives"][0]["attributes"][name]]
    view = document["bufferViews"][accessor["bufferView"]]
    start = view.get("byteOffset", 0) + accessor.get("byteOffset", 0)
    stride = view.get("byteStride", 12)
    raw = numpy.frombuffer(binary, dtype=numpy.uint8, count=accessor["count"] * stride, offset=start)
    triples = raw.reshape(-1, stride)[:, :12].copy().view(numpy.float32).reshape(-1, 3)
    # (x, y, z) was written as (x, z, -y).
    return numpy.stack([triples[:, 0], -triples[:, 2], triples[:, 1]], axis=1)


def glb_points(path):
    return distinct_points(glb_attribute(path, "POSITION"))


def distinct_points(points):
    """The distinct rows of an (n, 3) float32 array, told apart by their bits
    (-0 is not 0), in the order of their bits."""
    bits = numpy.ascontiguousarray(points, dtype=numpy.float32).view(numpy.uint32).reshape(-1, 3)
    return numpy.unique(bits, axis=0).view(numpy.float32).reshape(-1, 3)
