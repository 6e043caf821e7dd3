/*
 * Maps each output path to the bytes written there. ParseOutputFiles tags "-" and ".txt" paths as
 * point text and the rest by their mesh extension, and refuses unknown extensions. MakeOutputFiles
 * scales the mesh to the chosen size in the format's unit. It then hands glTF formats to
 * GltfMeshFiles and the others to the printing writer the caller passes in. WriteOutputFiles sends
 * a single "-" to standard output.
 */
#include "mesh/output_files.h"

#include <algorithm>
#include <cctype>
#include <filesystem>
#include <iostream>

#include "core/file_names.h"
#include "core/host_error.h"
#include "core/standard_output.h"
#include "mesh/text_points.h"

namespace {

bool IsTextPoints(const std::string& path) { return LowerCaseExtension(path) == ".txt"; }

}  // namespace

std::vector<OutputFile> ParseOutputFiles(const std::vector<std::string>& paths) {
  std::vector<OutputFile> outputs;
  for (const std::string& path : paths) {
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

bool NeedsPrintingWriter(const std::vector<OutputFile>& outputs) {
  return std::any_of(outputs.begin(), outputs.end(),
                     [](const OutputFile& output) { return output.Mesh && !IsGltfFormat(*output.Mesh); });
}

std::vector<FileContents> MakeOutputFiles(const Surface& surface, const OutputFile& output,
                                          MeshFilesWriter printing) {
  // A path with no mesh format, "-" included, gets the grid's points as text.
  if (!output.Mesh) return {{output.Path, PointsText(surface.Grid)}};
  const std::string name = ModelName(surface.SettingsPath);
  std::optional<SurfaceMesh> scaled;
  if (surface.Made.Size) {
    // The scaled copy exists only when a size was chosen. Its unit comes from the format, so one
    // surface can be written in millimetres and in metres.
    scaled = ScaledMesh(surface.Mesh, ScaleFactor(surface.Mesh, surface.Made.Size, SizedUnitOf(*output.Mesh)));
  }
  const SurfaceMesh& mesh = scaled ? *scaled : surface.Mesh;
  if (IsGltfFormat(*output.Mesh)) return GltfMeshFiles(mesh, *output.Mesh, output.Path, name, surface.Made);
  // The printing writer may be null; NeedsPrintingWriter tells a caller beforehand whether any
  // output needs one.
  if (printing == nullptr) throw HostError("cannot write " + output.Path + ": this program has no writer for it");
  return printing(mesh, *output.Mesh, output.Path, name, surface.Made);
}

void WriteOutputFiles(const std::vector<FileContents>& files) {
  // Standard output is written directly only when "-" is the one file; any other list goes to
  // WriteFiles.
  if (files.size() == 1 && files.front().Path == "-") {
    std::cout.write(files.front().Bytes.data(), static_cast<std::streamsize>(files.front().Bytes.size()));
    FlushStandardOutput();
  } else {
    WriteFiles(files);
  }
}
