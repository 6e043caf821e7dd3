/*
 * Maps a file name's extension to a mesh format through one table, which both the lookup and the
 * message list walk in the same order. It also picks each format's unit and the model's name, and
 * passes the two glTF formats to GltfFiles in their binary or separate-buffer form.
 */
#include "formats/mesh_export.h"

#include <algorithm>
#include <array>
#include <filesystem>

#include "core/file_names.h"
#include "core/host_error.h"
#include "formats/gltf_export.h"

namespace {

struct FormatInfo {
  MeshFormat Format;
  const char* Extension;
};

// The table's order is the order MeshExtensionList prints; an extension not in it makes
// MeshFormatFor return nothing.
constexpr std::array<FormatInfo, 6> Formats{{
    {MeshFormat::Glb, ".glb"},
    {MeshFormat::Gltf, ".gltf"},
    {MeshFormat::Obj, ".obj"},
    {MeshFormat::Stl, ".stl"},
    {MeshFormat::Ply, ".ply"},
    {MeshFormat::ThreeMf, ".3mf"},
}};

}  // namespace

std::optional<MeshFormat> MeshFormatFor(std::string_view path) {
  const std::string extension = LowerCaseExtension(path);
  for (const FormatInfo& info : Formats) {
    if (extension == info.Extension) return info.Format;
  }
  return std::nullopt;
}

std::string MeshExtensionList() {
  std::string list;
  // The first extension gets no separator before it, giving ".glb, .gltf, .obj, .stl, .ply, .3mf".
  for (const FormatInfo& info : Formats) list += (list.empty() ? "" : ", ") + std::string(info.Extension);
  return list;
}

bool IsGltfFormat(MeshFormat format) { return format == MeshFormat::Glb || format == MeshFormat::Gltf; }

LengthUnit SizedUnitOf(MeshFormat format) {
  // Glb, Gltf and Obj give metres; Stl, Ply and ThreeMf give millimetres.
  return IsGltfFormat(format) || format == MeshFormat::Obj ? LengthUnit::Metre : LengthUnit::Millimetre;
}

std::string ModelName(const std::optional<std::string>& settings_path) {
  if (!settings_path) return "defaults";
  const std::string stem = std::filesystem::path(*settings_path).stem().string();
  // No settings path gives "defaults"; a path whose stem is empty gives "merovane".
  return stem.empty() ? "merovane" : stem;
}

std::vector<FileContents> GltfMeshFiles(const SurfaceMesh& mesh, MeshFormat format, const std::string& path,
                                        const std::string& name, const Provenance& made) {
  // A MeshFilesWriter can be handed any MeshFormat, so anything but Glb or Gltf is refused here;
  // Glb maps to GltfForm::Binary and Gltf to GltfForm::SeparateBuffer.
  if (!IsGltfFormat(format)) throw HostError("cannot write " + path + ": not a glTF file");
  return GltfFiles(mesh, format == MeshFormat::Glb ? GltfForm::Binary : GltfForm::SeparateBuffer, path, name,
                   made);
}
