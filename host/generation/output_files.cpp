/*
 * Turns the output paths into checked OutputFiles, then makes each output's bytes, then writes
 * them. ParseOutputFiles sorts each path into grid points ("-" or .txt) or a mesh format by its
 * extension. MakeOutputFiles checks the grid or the mesh first, scales the mesh to the recorded
 * size, and hands it to the glTF writer or to the printing writer passed in. WriteOutputFiles
 * sends a lone "-" to standard output and everything else to WriteFiles.
 */
#include "generation/output_files.h"

#include <algorithm>
#include <cctype>
#include <cfloat>
#include <cmath>
#include <cstdio>
#include <filesystem>
#include <iostream>

#include "core/file_names.h"
#include "core/host_error.h"
#include "core/output_guard.h"
#include "core/standard_output.h"
#include "mesh/mesh_check.h"
#include "formats/text_points.h"

namespace {

bool IsTextPoints(const std::string& path) { return LowerCaseExtension(path) == ".txt"; }

// Three significant digits, for messages: FLT_MAX gives "3.4e+38" and FLT_MIN gives "1.18e-38".
std::string Short(double value) {
  char text[32];
  std::snprintf(text, sizeof text, "%.3g", value);
  return text;
}

// The text points are the library's doubles as they are; a coordinate that
// is not a number would be written as "inf" or "nan", which no reader takes
// for a point.
void RequireFiniteGrid(const GridRecord& grid, const std::string& path) {
  for (int row = 0; row < grid.RowCount(); ++row) {
    for (int col = 0; col < grid.ColCount(); ++col) {
      const GridPoint p = grid.Point(row, col);
      if (!std::isfinite(p.x) || !std::isfinite(p.y) || !std::isfinite(p.z)) {
        throw HostError("cannot write " + path + ": the grid has coordinates that are not finite numbers (row " +
                        std::to_string(row) + ", column " + std::to_string(col) + ")");
      }
    }
  }
}

// Every mesh file holds 32-bit floats: `mesh` (scaled to `size`, when
// given) must fit them, each triangle keeping three distinct corners.
void RequireSoundMesh(const SurfaceMesh& mesh, const std::string& path, const ModelSize* size) {
  const std::string floats = "the 32-bit floats of mesh files (at most " + Short(FLT_MAX) + ")";
  // Called first on the unscaled mesh with no size, then on the scaled mesh with its size. A fault
  // is thus blamed either on the surface itself or on the size asked for.
  switch (FindMeshFault(mesh)) {
    case MeshFault::None:
      return;
    case MeshFault::NotFinite:
      if (size != nullptr) {
        throw HostError("cannot write " + path + ": " + SizeWords(*size) + " takes the coordinates beyond " + floats);
      }
      // At the surface's own scale, either a coordinate is infinite or NaN, or it is finite but
      // beyond FLT_MAX; the two messages tell these cases apart.
      if (!std::isfinite(LargestCoordinate(mesh))) {
        throw HostError("cannot write " + path + ": the surface has coordinates that are not finite numbers");
      }
      throw HostError("cannot write " + path + ": the surface's coordinates reach " + Short(LargestCoordinate(mesh)) +
                      ", beyond " + floats);
    case MeshFault::Subnormal:
      throw HostError("cannot write " + path + ": " +
                      (size != nullptr ? "at " + SizeWords(*size) + " the" : std::string("the surface's")) +
                      " coordinates fall below the smallest normal 32-bit float (" + Short(FLT_MIN) +
                      "), too coarse to hold the shape" + (size != nullptr ? "; give a larger size" : ""));
    case MeshFault::CornersCoincide:
      if (size != nullptr) {
        throw HostError("cannot write " + path + ": at " + SizeWords(*size) +
                        " points of the surface fall together in the file's 32-bit floats; give a larger size");
      }
      throw HostError("cannot write " + path + ": triangles of the surface have corners at one point");
  }
}

}  // namespace

std::vector<OutputFile> ParseOutputFiles(const std::vector<std::string>& paths) {
  RefuseFolderOutputs(paths, ".glb");
  std::vector<OutputFile> outputs;
  for (const std::string& path : paths) {
    // "-" and .txt paths get the grid's points, so they carry no mesh format.
    if (path == "-" || IsTextPoints(path)) {
      outputs.push_back({path, std::nullopt});
    } else if (const std::optional<MeshFormat> format = MeshFormatFor(path)) {
      outputs.push_back({path, format});
    } else {
      throw HostUsageError("cannot write " + path + ": " + UnknownExtension(path) + " (known: .txt, " +
                           MeshExtensionList() + ", or - for the points on standard output)");
    }
  }
  // Repeats and device paths are checked over the whole list, only after every path has been
  // recognised.
  RefuseRepeatedOutputs(paths);
  RefuseFilesAmongDevices(paths);
  return outputs;
}

// glTF files are written here directly, while every other mesh format needs the printing writer.
// This tells the caller whether one must be given.
bool NeedsPrintingWriter(const std::vector<OutputFile>& outputs) {
  return std::any_of(outputs.begin(), outputs.end(),
                     [](const OutputFile& output) { return output.Mesh && !IsGltfFormat(*output.Mesh); });
}

std::vector<FileContents> MakeOutputFiles(const Surface& surface, const OutputFile& output,
                                          MeshFilesWriter printing) {
  if (!output.Mesh) {
    RequireFiniteGrid(surface.Grid, output.Path);
    return {{output.Path, PointsText(surface.Grid)}};
  }
  const std::string name = ModelName(surface.SettingsPath);
  RequireSoundMesh(surface.Mesh, output.Path, nullptr);
  std::optional<SurfaceMesh> scaled;
  if (surface.Made.Size) {
    // The scale factor depends on the output's format through SizedUnitOf, so each output scales
    // the mesh afresh.
    scaled = ScaledMesh(surface.Mesh, ScaleFactor(surface.Mesh, surface.Made.Size, SizedUnitOf(*output.Mesh)));
    RequireSoundMesh(*scaled, output.Path, &*surface.Made.Size);
  }
  const SurfaceMesh& mesh = scaled ? *scaled : surface.Mesh;
  if (IsGltfFormat(*output.Mesh)) return GltfMeshFiles(mesh, *output.Mesh, output.Path, name, surface.Made);
  // A caller that passed no printing writer reaches this line only for a format other than glTF.
  if (printing == nullptr) throw HostError("cannot write " + output.Path + ": this program has no writer for it");
  return printing(mesh, *output.Mesh, output.Path, name, surface.Made);
}

void WriteOutputFiles(const std::vector<FileContents>& files) {
  // Only a lone "-" goes straight to std::cout and is flushed at once; any other set of files goes
  // through WriteFiles.
  if (files.size() == 1 && files.front().Path == "-") {
    std::cout.write(files.front().Bytes.data(), static_cast<std::streamsize>(files.front().Bytes.size()));
    FlushStandardOutput();
  } else {
    WriteFiles(files);
  }
}
