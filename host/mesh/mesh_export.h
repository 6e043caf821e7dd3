// Writing the surface mesh to a file through Assimp's exporters, the format
// chosen by the file name's extension.
#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "core/file_write.h"
#include "mesh/mesh_build.h"

enum class MeshFormat {
  Glb,     // binary glTF 2.0: points, normals, texture coordinates
  Gltf,    // glTF 2.0 text, with its buffer in FILE.bin beside it
  Obj,     // Wavefront OBJ, with its material in FILE.mtl beside it
  Stl,     // binary STL, for printing: closed, no normals of ours
  Ply,     // binary PLY: points and normals, one vertex per point where smooth
  ThreeMf  // 3MF, for printing: one vertex per point
};

// The format a file name's extension names (any letter case); nothing for
// another extension.
std::optional<MeshFormat> MeshFormatFor(std::string_view path);

// The extensions MeshFormatFor knows, for messages: ".glb, .gltf, …".
std::string MeshExtensionList();

// The files of `mesh` in `format` for `path`, made in memory: the file at
// `path` first, then its companion (a text glTF's buffer STEM.bin, an OBJ's
// material STEM.mtl) beside it. glTF files carry a node transform that
// stands the grid's z-up coordinates up in glTF's y-up convention, and
// reference their buffer by its percent-encoded name; the other formats hold
// the grid's coordinates as they are. Throws HostError naming the file and
// the reason when the mesh cannot be exported.
std::vector<FileContents> MeshFiles(const SurfaceMesh& mesh, MeshFormat format, const std::string& path);

// Writes MeshFiles(mesh, format, path) as one set (see WriteFiles).
void WriteMeshFile(const SurfaceMesh& mesh, MeshFormat format, const std::string& path);
