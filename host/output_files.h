// The files a generation is written to, each kind chosen by the file name's
// extension: the exact text points or a mesh format.
#pragma once

#include <optional>
#include <string>
#include <vector>

#include "mesh_export.h"
#include "surface.h"

struct OutputFile {
  std::string Path;                 // "-": the text points on standard output
  std::optional<MeshFormat> Mesh;   // none: the text points
};

// Sorts out every output before anything is generated, so that a bad one
// writes nothing. Throws HostError for an extension that names no format.
std::vector<OutputFile> ParseOutputFiles(const std::vector<std::string>& paths);

// Writes `surface` to `output`. Throws HostError naming the file and the
// reason when it cannot be written.
void WriteOutputFile(const Surface& surface, const OutputFile& output);
