// The provenance record as glTF holds it: a tinygltf value under the asset's
// extras, member "merovane", and read back from a file.
#pragma once

#include <tiny_gltf.h>

#include <string>

#include "formats/provenance.h"

inline constexpr const char* ProvenanceMember = "merovane";

// The record as a tinygltf value (objects, strings, numbers, booleans, null).
tinygltf::Value ProvenanceValue(const Provenance& made);

// The provenance record of the glTF file at `path` (.glb, or .gltf), as
// JSON text: only the glTF JSON is read (a .glb's JSON chunk), within
// RecordByteLimit and RecordDepthLimit. Throws HostError naming the file and
// the reason when it cannot be read or holds no record (RefuseWithoutRecord).
std::string GltfProvenanceJson(const std::string& path);
