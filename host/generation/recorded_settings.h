// Mesh files as a source of settings: the record of what made a .glb,
// .gltf, .3mf, .ply, .obj or .stl (see formats/provenance.h), for `explain`
// and `generate`.
#pragma once

#include <string>
#include <string_view>
#include <vector>

#include <optional>

#include "core/plugin_library.h"
#include "formats/provenance.h"
#include "generation/surface.h"

// Whether `path` names a mesh file (.glb, .gltf, .3mf, .stl, .ply, .obj, any
// letter case) rather than a settings file: such a file is read for its
// record only, and refused without one, never read as settings.
bool IsRecordingMeshFile(const std::string& path);

// The record of the mesh file at `path` (a 3MF's read through the heavy
// module, core/heavy_parts.h). An STL's
// short form (ValuesOnly) comes back with SettingsBytes written from its
// values in this locale's syntax (none for the built-in defaults), for
// explaining and generating again. Throws HostError naming the file and the
// reason when the file cannot be read, holds no record, or holds a broken
// one (its values not what its settings bytes read with its decimal
// separator included).
Provenance ReadRecord(const std::string& path);

// The keys whose values the recorded settings bytes would give differently
// read with `separator` than with the recorded decimal separator, each as
// "R1 would read 20 (its value does not convert) instead of 12.5"; empty
// when the separators agree, there are no bytes, no value changes, or the
// bytes were written from the values here (ValuesOnly).
std::vector<std::string> ValuesReadDifferently(const Provenance& made, std::u16string_view separator);

// "trefoil.ini (in FILE)", "trefoil.ini's recorded values (in FILE)" for a
// short form, or "(none: the built-in defaults)", for messages and findings
// about the recorded settings; control characters escaped (PrintableText).
std::string RecordedSettingsName(const Provenance& made, const std::string& path);

// What a command's settings argument names: a settings file, a mesh file's
// record, or nothing (the built-in defaults).
struct SettingsSource {
  std::optional<std::string> Path;
  std::optional<Provenance> Recorded;  // set for a mesh file
};

// Reads the record when `path` names a mesh file (ReadRecord), refusing
// recorded settings that this locale would read differently: another shape
// under the same name. A settings file is left to the library.
SettingsSource ReadSettingsSource(const std::optional<std::string>& path);

// The surface `source` draws: generated again from a record, else from the
// settings file or the defaults; smoothed `smooth` times over, or without
// it as the record says (once for a settings file).
Surface GenerateFromSource(const PluginLibrary& library, const SettingsSource& source,
                           std::optional<int> smooth = std::nullopt);
