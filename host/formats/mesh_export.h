// The mesh formats `generate` writes, chosen by the file name's extension,
// and the one signature every format's writer has.
#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "core/file_write.h"
#include "mesh/mesh_build.h"
#include "mesh/model_size.h"
#include "formats/provenance.h"

enum class MeshFormat {
  Glb,     // binary glTF 2.0 (tinygltf): points, normals, texture coordinates; y-up
  Gltf,    // glTF 2.0 text, with its buffer in FILE.bin beside it
  Obj,     // Wavefront OBJ (Assimp), with its material in FILE.mtl beside it; y-up
  Stl,     // binary STL (Assimp), for printing: closed, facet normals; z-up
  Ply,     // binary PLY (Assimp): one vertex per point, normals where there is one per point; z-up
  ThreeMf  // 3MF (lib3mf), for printing: one vertex per point, millimetres; z-up
};

// The format a file name's extension names (any letter case); nothing for
// another extension.
std::optional<MeshFormat> MeshFormatFor(std::string_view path);

// The extensions MeshFormatFor knows, for messages: ".glb, .gltf, …".
std::string MeshExtensionList();

// Whether `format` is one of glTF's: the formats written without the
// program's heavy module (see core/heavy_parts.h).
bool IsGltfFormat(MeshFormat format);

// The unit of a format's coordinates when the model has a real size:
// millimetres for the printing formats (STL, 3MF, PLY), metres for glTF, as
// glTF defines, and for OBJ, which is stood up and read like glTF.
LengthUnit SizedUnitOf(MeshFormat format);

// The name of the model in the files, after the settings file ("trefoil" for
// examples/trefoil.ini), or "defaults" without one.
std::string ModelName(const std::optional<std::string>& settings_path);

// A format's writer: the files of `mesh` for `path`, made in memory, the
// file at `path` first, then its companion (a text glTF's buffer STEM.bin,
// an OBJ's material STEM.mtl) beside it; `name` names the model where the
// format has names, and every format carries `made`, what made it (see
// formats/provenance.h). Throws HostError naming the file and the reason when
// the mesh cannot be written.
using MeshFilesWriter = std::vector<FileContents> (*)(const SurfaceMesh& mesh, MeshFormat format,
                                                      const std::string& path, const std::string& name,
                                                      const Provenance& made);

// The writer of the glTF formats (.glb, .gltf).
std::vector<FileContents> GltfMeshFiles(const SurfaceMesh& mesh, MeshFormat format, const std::string& path,
                                        const std::string& name, const Provenance& made = Provenance{});
