/*
 * Picks the writer for a printing format: 3MF becomes one archive at the path, while OBJ, STL and
 * PLY go through Assimp, which may give several files.
 */
#include "mesh/printing_export.h"

#include "core/host_error.h"
#include "mesh/assimp_export.h"
#include "mesh/three_mf_export.h"

std::vector<FileContents> PrintingMeshFiles(const SurfaceMesh& mesh, MeshFormat format, const std::string& path,
                                            const std::string& name) {
  switch (format) {
    case MeshFormat::ThreeMf:
      return {{path, ThreeMfArchive(mesh, path, name)}};
    case MeshFormat::Obj:
      return AssimpFiles(mesh, AssimpFormat::Obj, path, name);
    case MeshFormat::Stl:
      return AssimpFiles(mesh, AssimpFormat::Stl, path, name);
    case MeshFormat::Ply:
      return AssimpFiles(mesh, AssimpFormat::Ply, path, name);
    case MeshFormat::Glb:
    case MeshFormat::Gltf:
      // glTF formats are not printing formats: they leave the switch and are refused below.
      break;
  }
  throw HostError("cannot write " + path + ": not a printing format");
}
