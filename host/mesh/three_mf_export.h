// The surface as a 3MF archive, through lib3mf: one mesh object of one
// vertex per point, named, in millimetres, coloured by a base material set
// as the object's default property, placed once on the build plate.
#pragma once

#include <string>

#include "mesh/mesh_build.h"

// The archive's bytes, written by the library into memory. The grid's
// coordinates (z-up, as slicers expect) are taken as millimetres; lib3mf
// writes each with 6 decimals, so a point is off by less than 1e-6 (a
// nanometre). `name` names the object. Throws HostError naming `path` and
// the library's reason when the archive cannot be made.
std::string ThreeMfArchive(const SurfaceMesh& mesh, const std::string& path, const std::string& name);
