/*
 * Sends each format beyond glTF to its library's writer: 3MF goes to ThreeMfArchive as a single
 * file, and OBJ, STL and PLY go to AssimpFiles. Glb and Gltf fall through to the error.
 */
#include "formats/printing_export.h"

#include "core/host_error.h"
#include "formats/assimp_export.h"
#include "formats/three_mf_export.h"

std::vector<FileContents> PrintingMeshFiles(const SurfaceMesh& mesh, MeshFormat format, const std::string& path,
                                            const std::string& name, const Provenance& made) {
  switch (format) {
    case MeshFormat::ThreeMf:
      // The archive is the only file returned, paired with `path`.
      return {{path, ThreeMfArchive(mesh, path, name, made)}};
    case MeshFormat::Obj:
      return AssimpFiles(mesh, AssimpFormat::Obj, path, name, made);
    case MeshFormat::Stl:
      return AssimpFiles(mesh, AssimpFormat::Stl, path, name, made);
    case MeshFormat::Ply:
      return AssimpFiles(mesh, AssimpFormat::Ply, path, name, made);
    // The glTF cases are listed instead of a default, so the switch names every enumerator; they
    // leave it and reach the throw below.
    case MeshFormat::Glb:
    case MeshFormat::Gltf:
      break;
  }
  throw HostError("cannot write " + path + ": not a printing format");
}

std::string PrintingProvenanceJson(const std::string& path) { return ThreeMfProvenanceJson(path); }
