// The files a generation is written to, each kind chosen by the file name's
// extension: the exact text points or a mesh format.
#pragma once

#include <optional>
#include <string>
#include <vector>

#include "core/file_write.h"
#include "formats/mesh_export.h"
#include "generation/surface.h"

struct OutputFile {
  std::string Path;                 // "-": the text points on standard output
  std::optional<MeshFormat> Mesh;   // none: the text points
};

// Sorts out every output before anything is generated, so that a bad one
// writes nothing. Throws HostError for an extension that names no format,
// an output given twice (core/output_guard.h) and a new file in /dev.
std::vector<OutputFile> ParseOutputFiles(const std::vector<std::string>& paths);

// Whether writing `outputs` needs a writer beyond glTF and the text points.
bool NeedsPrintingWriter(const std::vector<OutputFile>& outputs);

// What `output` writes, made in memory: the mesh file and its companion, or
// the text (under the path "-" for standard output). glTF is written here;
// the other mesh formats by `printing` (see formats/printing_export.h), which
// must be given for them. Every writer's mesh is checked first (see
// mesh/mesh_check.h), after scaling to the surface's size: throws HostError
// naming the file and the reason when it is not finite or its triangles
// lose corners (a size too large or too small for 32-bit floats), for text
// points that are not finite, and when the mesh cannot be exported.
std::vector<FileContents> MakeOutputFiles(const Surface& surface, const OutputFile& output,
                                          MeshFilesWriter printing);

// Writes what MakeOutputFiles made: "-" to standard output, flushed; files
// as one set (see WriteFiles). Throws HostError naming the file (or standard
// output) and the reason when it cannot be written.
void WriteOutputFiles(const std::vector<FileContents>& files);
