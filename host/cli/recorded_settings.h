// Mesh files as a source of settings: the record of what made a .glb,
// .gltf or .3mf (see mesh/provenance.h), for `explain` and `generate`.
#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "cli/host_options.h"
#include "mesh/provenance.h"

// Whether `path` names a mesh file that records what made it (.glb, .gltf,
// .3mf, any letter case) rather than a settings file.
bool IsRecordingMeshFile(const std::string& path);

// The record of the mesh file at `path`. A 3MF is handed to merovane-full
// when this program has no 3MF reader (nothing is done before). Throws
// HostError naming the file and the reason when the file cannot be read,
// holds no record, or holds a broken one (its values not what its settings
// bytes read with its decimal separator included).
Provenance ReadRecord(const HostOptions& options, const std::string& path);

// The keys whose values the recorded settings bytes would give differently
// read with `separator` than with the recorded decimal separator, each as
// "R1 would read 20 (its value does not convert) instead of 12.5"; empty
// when the separators agree, there are no bytes or no value changes.
std::vector<std::string> ValuesReadDifferently(const Provenance& made, std::u16string_view separator);

// "trefoil.ini (in FILE)", or "(none: the built-in defaults)", for
// messages and findings about the recorded settings.
std::string RecordedSettingsName(const Provenance& made, const std::string& path);
