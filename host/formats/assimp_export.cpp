#include "formats/assimp_export.h"

#include <assimp/Exporter.hpp>
#include <assimp/config.h>
#include <assimp/material.h>
#include <assimp/scene.h>

#include <algorithm>
#include <filesystem>
#include <string_view>
#include <memory>

#include "core/file_names.h"
#include "core/host_error.h"
#include "formats/printing_provenance.h"
#include "mesh/surface_look.h"

namespace {

aiMaterial* SurfaceMaterial() {
  auto material = std::make_unique<aiMaterial>();
  // One word: OBJ's "usemtl" and "newmtl" lines end their name at a blank.
  const aiString name("merovane_surface");
  material->AddProperty(&name, AI_MATKEY_NAME);
  const aiColor4D colour(static_cast<float>(SurfaceSrgb[0]), static_cast<float>(SurfaceSrgb[1]),
                         static_cast<float>(SurfaceSrgb[2]), 1);
  material->AddProperty(&colour, 1, AI_MATKEY_COLOR_DIFFUSE);
  material->AddProperty(&colour, 1, AI_MATKEY_BASE_COLOR);
  const float metallic = 0.0f, roughness = 0.5f;
  material->AddProperty(&metallic, 1, AI_MATKEY_METALLIC_FACTOR);
  material->AddProperty(&roughness, 1, AI_MATKEY_ROUGHNESS_FACTOR);
  return material.release();
}

aiMesh* SurfaceAiMesh(const FlatMesh& flat, const std::string& name) {
  auto mesh = std::make_unique<aiMesh>();
  mesh->mName = aiString(name);
  mesh->mPrimitiveTypes = aiPrimitiveType_TRIANGLE;
  mesh->mMaterialIndex = 0;
  const auto vertex_count = static_cast<unsigned>(flat.VertexCount());
  mesh->mNumVertices = vertex_count;
  mesh->mVertices = new aiVector3D[vertex_count];
  for (unsigned v = 0; v < vertex_count; ++v) {
    mesh->mVertices[v] = aiVector3D(flat.Positions[3 * v], flat.Positions[3 * v + 1], flat.Positions[3 * v + 2]);
  }
  if (!flat.Normals.empty()) {
    mesh->mNormals = new aiVector3D[vertex_count];
    for (unsigned v = 0; v < vertex_count; ++v) {
      mesh->mNormals[v] = aiVector3D(flat.Normals[3 * v], flat.Normals[3 * v + 1], flat.Normals[3 * v + 2]);
    }
  }
  if (!flat.TexCoords.empty()) {
    mesh->mNumUVComponents[0] = 2;
    mesh->mTextureCoords[0] = new aiVector3D[vertex_count];
    for (unsigned v = 0; v < vertex_count; ++v) {
      mesh->mTextureCoords[0][v] = aiVector3D(flat.TexCoords[2 * v], flat.TexCoords[2 * v + 1], 0.0f);
    }
  }
  const auto face_count = static_cast<unsigned>(flat.Indices.size() / 3);
  mesh->mNumFaces = face_count;
  mesh->mFaces = new aiFace[face_count];
  for (unsigned f = 0; f < face_count; ++f) {
    mesh->mFaces[f].mNumIndices = 3;
    mesh->mFaces[f].mIndices = new unsigned[3]{flat.Indices[3 * f], flat.Indices[3 * f + 1], flat.Indices[3 * f + 2]};
  }
  return mesh.release();
}

// A scene of one mesh with one material, hanging under a child of the root;
// aiScene frees them.
std::unique_ptr<aiScene> SurfaceScene(const FlatMesh& flat, const std::string& name) {
  auto scene = std::make_unique<aiScene>();
  scene->mNumMaterials = 1;
  scene->mMaterials = new aiMaterial*[1]{SurfaceMaterial()};
  scene->mNumMeshes = 1;
  scene->mMeshes = new aiMesh*[1]{SurfaceAiMesh(flat, name)};
  scene->mRootNode = new aiNode("merovane");
  auto* child = new aiNode(name);
  child->mParent = scene->mRootNode;
  child->mNumMeshes = 1;
  child->mMeshes = new unsigned[1]{0};
  scene->mRootNode->mNumChildren = 1;
  scene->mRootNode->mChildren = new aiNode*[1]{child};
  return scene;
}

// PLY has no texture coordinates, so a vertex per point suffices and closes
// the surface by index; normals go along only where there is one per point.
FlatMesh PlyMesh(const SurfaceMesh& mesh) {
  FlatMesh with_normals = FlattenMesh(mesh, {NormalKind::Vertex, false});
  if (with_normals.VertexCount() == mesh.Points.size()) return with_normals;
  return FlattenMesh(mesh, {NormalKind::None, false});
}

// The object's name as OBJ can hold it: a "g" line lists group names
// separated by blanks, so a blank inside one becomes '_'.
std::string ObjName(std::string name) {
  for (char& c : name) {
    if (c == ' ' || c == '\t' || c == '\r' || c == '\n' || c == '\v' || c == '\f') c = '_';
  }
  return name;
}

std::string BlobBytes(const aiExportDataBlob& blob) {
  return std::string(static_cast<const char*>(blob.data), blob.size);
}

// The record as ASCII JSON, cut into lines that each start with `prefix`
// and hold at most RecordLineLength characters with it: readers keep a
// header line in a fixed buffer (one widely used PLY reader gives up on a
// comment past about 510 characters), so the record is read back by joining
// the lines' text after the prefix, in order.
constexpr std::size_t RecordLineLength = 200;
std::string RecordLines(const std::string& prefix, const Provenance& made) {
  const std::string record = EncodeProvenance(made, true);
  const std::size_t room = RecordLineLength - prefix.size();
  std::string lines;
  for (std::size_t at = 0; at < record.size();) {
    // No line ends or begins its text with a blank (inside a string), which
    // a reader that trims its lines would lose.
    std::size_t cut = std::min(at + room, record.size());
    while (cut > at + 1 && (record[cut - 1] == ' ' || (cut < record.size() && record[cut] == ' '))) --cut;
    lines += prefix;
    lines.append(record, at, cut - at);
    lines += '\n';
    at = cut;
  }
  return lines;
}

// Inserts `line` (with its newline) at the start of the first line of
// `bytes` that does not start with `skip`, searching from the line after
// the first that starts with `after` (from the top when `after` is empty).
void InsertLine(std::string& bytes, const std::string& line, std::string_view after, std::string_view skip,
                const std::string& path) {
  std::size_t at = 0;
  if (!after.empty()) {
    std::string marker(1, '\n');
    marker += after;
    at = bytes.find(marker);
    if (at == std::string::npos) throw HostError("cannot write " + path + ": the exporter's header is not as expected");
    at = bytes.find('\n', at + 1) + 1;
  }
  while (!skip.empty() && bytes.compare(at, skip.size(), skip) == 0) at = bytes.find('\n', at) + 1;
  bytes.insert(at, line);
}

// The binary STL header: the short form, padded with zeros to 80 bytes.
void WriteStlHeader(std::string& bytes, const Provenance& made) {
  const std::string header = ShortProvenance(made, 80);
  std::fill_n(bytes.begin(), 80, '\0');
  std::copy(header.begin(), header.end(), bytes.begin());
}

}  // namespace

std::vector<FileContents> AssimpFiles(const SurfaceMesh& mesh, AssimpFormat format, const std::string& path,
                                      const std::string& name, const Provenance& made) {
  if (mesh.Triangles.empty()) throw HostError("cannot write " + path + ": the surface has no triangle of nonzero area");
  FlatMesh flat;
  const char* exporter_id = nullptr;
  // STL's mesh keeps the name it always had: STL files hold no name of ours.
  std::string mesh_name = name;
  switch (format) {
    case AssimpFormat::Obj:
      flat = FlattenMesh(mesh, {NormalKind::Vertex, true});
      TurnZUpToYUp(flat.Positions);
      TurnZUpToYUp(flat.Normals);
      exporter_id = "obj";
      mesh_name = ObjName(name);
      break;
    case AssimpFormat::Stl:
      flat = FlattenMesh(mesh, {NormalKind::Facet, false});
      exporter_id = "stlb";
      mesh_name = "merovane surface";
      break;
    case AssimpFormat::Ply:
      flat = PlyMesh(mesh);
      exporter_id = "plyb";
      break;
  }
  const std::unique_ptr<aiScene> scene = SurfaceScene(flat, mesh_name);

  // Exported under the file's own name made plain, which names OBJ's
  // material file and the "mtllib" reference to it: a name with a blank
  // there reads as two files.
  const std::filesystem::path target(path);
  Assimp::Exporter exporter;
  Assimp::ExportProperties properties;
  properties.SetPropertyString(AI_CONFIG_EXPORT_BLOB_NAME, UnreservedName(target.filename().string()));
  const aiExportDataBlob* blob = exporter.ExportToBlob(scene.get(), exporter_id, 0, &properties);
  if (blob == nullptr) {
    const std::string reason = exporter.GetErrorString();
    throw HostError("cannot write " + path + ": " + (reason.empty() ? "the exporter failed" : reason));
  }
  std::vector<FileContents> files{{path, BlobBytes(*blob)}};
  std::string& bytes = files.front().Bytes;
  switch (format) {
    case AssimpFormat::Obj:
      InsertLine(bytes, RecordLines(ObjRecordPrefix, made), "", "#", path);
      break;
    case AssimpFormat::Ply:
      InsertLine(bytes, RecordLines(PlyRecordPrefix, made), "format ", "comment ", path);
      break;
    case AssimpFormat::Stl:
      if (bytes.size() < 84) throw HostError("cannot write " + path + ": the exporter wrote no STL header");
      WriteStlHeader(bytes, made);
      break;
  }
  for (const aiExportDataBlob* companion = blob->next; companion != nullptr; companion = companion->next) {
    files.push_back({(target.parent_path() / companion->name.C_Str()).string(), BlobBytes(*companion)});
  }
  return files;
}
