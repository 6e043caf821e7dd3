// The surface as a 3MF archive, through lib3mf: one mesh object of one
// vertex per point, named, in millimetres, coloured by a base material set
// as the object's default property, placed once on the build plate.
#pragma once

#include <string>

#include "mesh/mesh_build.h"
#include "formats/provenance.h"

// The archive's bytes, written by the library into memory. The grid's
// coordinates (z-up, as slicers expect) are taken as millimetres; lib3mf
// writes each with 6 decimals, so a point is off by less than 1e-6 (a
// nanometre). `name` names the object. The model carries `made`: its
// "Application" metadata names this program and its version, and the whole
// record is a part of the package of its own (ThreeMfProvenancePart): 3MF
// metadata beyond its well-known names needs an XML namespace declared,
// which lib3mf cannot write. Throws HostError naming `path` and the library's
// reason when the archive cannot be made.
std::string ThreeMfArchive(const SurfaceMesh& mesh, const std::string& path, const std::string& name,
                           const Provenance& made);

// The package part holding the provenance record, and its relationship.
inline constexpr const char* ThreeMfProvenancePart = "/Metadata/merovane-provenance.json";
inline constexpr const char* ThreeMfProvenanceRelationship = "urn:merovane:provenance";

// The record of the 3MF file at `path`, as JSON text: only its record part
// is read, within RecordByteLimit (its declared size checked first). Throws
// HostError naming the file and the reason when it cannot be read or holds
// none (RefuseWithoutRecord).
std::string ThreeMfProvenanceJson(const std::string& path);
