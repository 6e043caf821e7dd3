// OBJ, STL and PLY files of the surface, through Assimp's exporters.
#pragma once

#include <string>
#include <vector>

#include "core/file_write.h"
#include "mesh/mesh_build.h"
#include "formats/provenance.h"

enum class AssimpFormat {
  Obj,  // points, normals, texture coordinates, y-up; its material (the sRGB colour) in STEM.mtl
  Stl,  // binary: each triangle with its own normal, z-up
  Ply,  // binary: one vertex per point, z-up; normals only where each point has one (a round tube)
};

// The files for `path`, made in memory: the file at `path` first, then (OBJ)
// its material file beside it. `name` names the OBJ's object (blanks as
// '_'). `made` goes where each format has room for it: a comment line in
// OBJ and in PLY's header, the whole record as ASCII JSON; the short form in
// STL's 80-byte header. Assimp's exporters write comments and headers of
// their own and take none from the scene, so the record is put into what
// they wrote. Throws HostError naming `path` and the exporter's reason.
std::vector<FileContents> AssimpFiles(const SurfaceMesh& mesh, AssimpFormat format, const std::string& path,
                                      const std::string& name, const Provenance& made);
