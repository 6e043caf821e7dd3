/*
 * Routes each requested path to its writer: ParseOutputFiles settles every path's kind before
 * generation, and WriteOutputFile then sends the grid as text, to a file or standard output, or
 * the mesh to the mesh writer.
 */
#include "output_files.h"

#include <algorithm>
#include <cctype>
#include <cerrno>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iostream>

#include "host_error.h"
#include "text_points.h"

namespace {

bool IsTextPoints(const std::string& path) {
  std::string extension = std::filesystem::path(path).extension().string();
  // Lower-cased, so "POINTS.TXT" is taken as text points too.
  std::transform(extension.begin(), extension.end(), extension.begin(),
                 [](unsigned char c) { return std::tolower(c); });
  return extension == ".txt";
}

void WriteTextFile(const GridRecord& grid, const std::string& path) {
  std::ofstream out(path, std::ios::binary);
  if (!out) throw HostError("cannot write " + path + ": " + std::strerror(errno));
  WritePointsText(grid, out);
  out.close();
  // Closing flushes the stream, so an error such as a full disk can only show here, after close.
  if (!out) throw HostError("cannot write " + path + ": the write failed");
}

}  // namespace

std::vector<OutputFile> ParseOutputFiles(const std::vector<std::string>& paths) {
  std::vector<OutputFile> outputs;
  for (const std::string& path : paths) {
    // "-" is tested first, so it never reaches the mesh-format lookup.
    if (path == "-" || IsTextPoints(path)) {
      outputs.push_back({path, std::nullopt});
    } else if (const std::optional<MeshFormat> format = MeshFormatFor(path)) {
      outputs.push_back({path, format});
    } else {
      throw HostError("cannot write " + path + ": unknown extension \"" +
                      std::filesystem::path(path).extension().string() + "\" (known: .txt, " + MeshExtensionList() +
                      ", or - for the points on standard output)");
    }
  }
  return outputs;
}

void WriteOutputFile(const Surface& surface, const OutputFile& output) {
  if (output.Mesh) {
    WriteMeshFile(surface.Mesh, *output.Mesh, output.Path);
  } else if (output.Path == "-") {
    WritePointsText(surface.Grid, std::cout);
  } else {
    WriteTextFile(surface.Grid, output.Path);
  }
}
