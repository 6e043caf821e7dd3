// The surface as glTF 2.0, through tinygltf: points, normals and texture
// coordinates (row and column parameters), stood up for glTF's y-up, with one
// material of the surface's colour and no extension.
#pragma once

#include <string>
#include <vector>

#include "core/file_write.h"
#include "mesh/mesh_build.h"
#include "formats/provenance.h"

enum class GltfForm {
  Binary,          // one .glb file
  SeparateBuffer,  // a .gltf JSON file and its buffer STEM.bin beside it
};

// The files for `path`, made in memory: the file at `path` first, then (text
// form) its buffer, referenced by its percent-encoded name. `name` names the
// node and the mesh; `made` is the asset's extras, as member "merovane".
// Throws HostError naming `path` and the reason when the library cannot
// write them.
std::vector<FileContents> GltfFiles(const SurfaceMesh& mesh, GltfForm form, const std::string& path,
                                    const std::string& name, const Provenance& made);
