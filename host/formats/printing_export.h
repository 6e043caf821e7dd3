// The writer of the formats beyond glTF: 3MF (lib3mf), OBJ, STL and PLY
// (Assimp). Their libraries take longer to load than a whole .glb
// generation, so this is in the program's heavy module, reached through
// Heavy() (see core/heavy_parts.h).
#pragma once

#include "formats/mesh_export.h"

// A MeshFilesWriter for MeshFormat::ThreeMf, Obj, Stl and Ply.
std::vector<FileContents> PrintingMeshFiles(const SurfaceMesh& mesh, MeshFormat format, const std::string& path,
                                            const std::string& name, const Provenance& made);

// The provenance record of the 3MF file at `path`, as JSON text (see
// ThreeMfProvenanceJson). Throws HostError naming the file and the reason
// when it cannot be read or holds no record.
std::string PrintingProvenanceJson(const std::string& path);
