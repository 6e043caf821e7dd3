#include "view/view_shape.h"

#include <nlohmann/json.hpp>

#include <algorithm>
#include <cmath>
#include <filesystem>
#include <sstream>

#include "core/host_error.h"
#include "mesh/mesh_check.h"
#include "diagnostics/diagnostics_format.h"
#include "diagnostics/report.h"
#include "diagnostics/settings_read.h"
#include "generation/output_files.h"
#include "generation/summary.h"
#include "picture/picture.h"

namespace {

using json = nlohmann::ordered_json;

// The eight values by key, in the keys' order: floats as numbers with a
// fraction, the others (Crystallized too) as integers.
json SettingsJson(const settings::SetupValues& values) {
  json by_key = json::object();
  for (const settings::SetupKey& key : settings::SetupKeys) {
    if (key.Kind == settings::SetupKind::Float) {
      by_key[Printable(key.Name)] = SetupReal(values, key.Field);
    } else {
      by_key[Printable(key.Name)] = SetupInteger(values, key.Field);
    }
  }
  return by_key;
}

json SummaryJson(const Surface& surface) {
  const SurfaceMesh& mesh = surface.Mesh;
  std::ostringstream text;
  PrintSummary(text, surface, {});
  return {{"rows", mesh.RowCount},
          {"columns", mesh.ColCount},
          {"smooth", mesh.Smooth},
          {"distinctPoints", mesh.Points.size()},
          {"triangles", mesh.TriangleCount()},
          {"closed", mesh.Closed},
          {"boundsMin", mesh.BoundsMin},
          {"boundsMax", mesh.BoundsMax},
          {"text", text.str()}};
}

json ExplanationJson(const Surface& surface) {
  if (!surface.Explanation) return nullptr;
  json explanation = ExplanationDocument(*surface.Explanation);
  // Each finding with its place as the command line prints it ("FILE:LINE: ").
  json places = json::array();
  for (const SettingsFinding& finding : surface.Explanation->Findings) {
    places.push_back(FindingPlace(*surface.Explanation, finding));
  }
  explanation["places"] = std::move(places);
  return explanation;
}

// The file name of a download: after the settings file, as generate names
// the model.
std::string DownloadName(const Surface& surface, std::string_view extension) {
  return ModelName(surface.SettingsPath) + "." + std::string(extension);
}

// The page's .glb is made here rather than through the outputs, so it gets
// the same check every mesh file gets before it is written (mesh/mesh_check.h):
// absurd settings (R1 = 1e305) give points beyond 32-bit floats.
void CheckMesh(const SurfaceMesh& mesh) {
  if (FindMeshFault(mesh) != MeshFault::None) {
    throw HostError("cannot show this shape: its points lie beyond what a mesh file's numbers hold "
                    "(32-bit floats), or fall together; the settings' sizes are too large or too small");
  }
}

std::optional<FileContents> MakeDownload(const ViewShape& shape, std::string_view kind, MeshFilesWriter printing,
                                         const std::optional<ModelSize>& size) {
  // A companion comes with the file that names it: the buffer with .gltf,
  // the material with .obj.
  if (kind == "png") {  // the preview, as `preview` draws it
    const std::string name = DownloadName(shape.Generated, kind);
    return FileContents{name, PictureBytes(shape.Generated.Mesh, name, PictureOptions{})};
  }
  const std::string_view made = kind == "bin" ? "gltf" : kind == "mtl" ? "obj" : kind;
  const std::vector<OutputFile> outputs = ParseOutputFiles({DownloadName(shape.Generated, made)});
  std::optional<Surface> sized;
  if (size) {
    sized = shape.Generated;
    sized->Made.Size = size;
  }
  // A companion is found by its extension: its name is the one the file
  // refers to it by, which may differ from the model's ("my_knot.bin").
  std::string extension = ".";
  extension += kind;  // not "." + std::string(kind): g++ 12 warns falsely of overlapping copies (-Wrestrict)
  for (FileContents& file : MakeOutputFiles(sized ? *sized : shape.Generated, outputs.front(), printing)) {
    if (std::filesystem::path(file.Path).extension() == extension) return std::move(file);
  }
  return std::nullopt;
}

}  // namespace

ViewShape MakeViewShape(Surface surface) {
  CheckMesh(surface.Mesh);
  // The downloads come at the default printing size, as generate writes them.
  surface.Made.Size = DefaultModelSize();
  ViewShape shape;
  shape.Glb = GltfMeshFiles(surface.Mesh, MeshFormat::Glb, "view.glb", ModelName(surface.SettingsPath))
                  .front()
                  .Bytes;
  shape.InfoJson = json{{"model", ModelName(surface.SettingsPath)},
                        {"settings", SettingsJson(surface.Settings)},
                        {"summary", SummaryJson(surface)},
                        {"explanation", ExplanationJson(surface)}}
                       .dump();
  shape.Generated = std::move(surface);
  return shape;
}

const std::vector<std::string_view>& DownloadKinds() {
  static const std::vector<std::string_view> kinds{"glb", "gltf", "bin", "obj", "mtl", "stl",
                                                   "ply", "3mf", "txt", "png"};
  return kinds;
}

std::shared_ptr<const FileContents> ShapeDownload(const ViewShape& shape, std::string_view kind,
                                                  MeshFilesWriter printing, const std::optional<ModelSize>& size) {
  if (std::find(DownloadKinds().begin(), DownloadKinds().end(), kind) == DownloadKinds().end()) return nullptr;
  // The preview is the same at every size.
  const std::optional<ModelSize> used = kind == "png" ? std::nullopt : size;
  const std::string name = std::string(kind) + (used ? " " + used->Text : "");
  std::shared_ptr<ShapeDownloads::Made> made;
  {
    const std::lock_guard lock(shape.Downloads->Guard);
    auto& kinds = shape.Downloads->Kinds;
    std::shared_ptr<ShapeDownloads::Made>& slot = kinds[name];
    if (!slot) {
      slot = std::make_shared<ShapeDownloads::Made>();
      const auto sized = [](const auto& entry) { return entry.first.find(' ') != std::string::npos; };
      if (used && static_cast<std::size_t>(std::count_if(kinds.begin(), kinds.end(), sized)) > SizedDownloadsKept) {
        std::erase_if(kinds, [&](const auto& entry) { return sized(entry) && entry.first != name; });
      }
    }
    made = kinds[name];
  }
  // Requests for another kind go on meanwhile; one for the same kind waits
  // for this file. A failure leaves it not done: the next request tries again.
  const std::lock_guard making(made->Making);
  if (!made->Done) {
    made->File = MakeDownload(shape, kind, printing, used);
    made->Done = true;
  }
  if (!made->File) return nullptr;
  return std::shared_ptr<const FileContents>(made, &*made->File);
}
