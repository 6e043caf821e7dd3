#include "mesh/mesh_export.h"

#include <assimp/Exporter.hpp>
#include <assimp/config.h>
#include <assimp/material.h>
#include <assimp/scene.h>

#include <algorithm>
#include <array>
#include <cctype>
#include <filesystem>
#include <memory>

#include "core/file_names.h"
#include "core/host_error.h"
#include "mesh/gltf_uri.h"
#include "mesh/mesh_export_3mf.h"

namespace {

struct FormatInfo {
  MeshFormat Format;
  const char* Extension;
  const char* AssimpId;         // the exporter's id in Assimp
  VertexAttributes Attributes;  // what the format carries of the mesh
};

// Printing formats get one vertex per point, so that their triangles share
// edges by index; STL shares nothing and carries facet normals; PLY keeps
// vertex normals (split only at polygon corners).
constexpr std::array<FormatInfo, 6> Formats{{
    {MeshFormat::Glb, ".glb", "glb2", {NormalKind::Vertex, true}},
    {MeshFormat::Gltf, ".gltf", "gltf2", {NormalKind::Vertex, true}},
    {MeshFormat::Obj, ".obj", "obj", {NormalKind::Vertex, true}},
    {MeshFormat::Stl, ".stl", "stlb", {NormalKind::Facet, false}},
    {MeshFormat::Ply, ".ply", "plyb", {NormalKind::Vertex, false}},
    {MeshFormat::ThreeMf, ".3mf", "3mf", {NormalKind::None, false}},
}};

const FormatInfo& InfoFor(MeshFormat format) {
  return *std::find_if(Formats.begin(), Formats.end(), [&](const FormatInfo& info) { return info.Format == format; });
}

aiMaterial* SurfaceMaterial(const aiColor4D& colour) {
  auto material = std::make_unique<aiMaterial>();
  const aiString name("merovane surface");
  material->AddProperty(&name, AI_MATKEY_NAME);
  material->AddProperty(&colour, 1, AI_MATKEY_COLOR_DIFFUSE);
  material->AddProperty(&colour, 1, AI_MATKEY_BASE_COLOR);
  const float metallic = 0.0f, roughness = 0.5f;
  material->AddProperty(&metallic, 1, AI_MATKEY_METALLIC_FACTOR);
  material->AddProperty(&roughness, 1, AI_MATKEY_ROUGHNESS_FACTOR);
  return material.release();
}

aiMesh* SurfaceAiMesh(const FlatMesh& flat) {
  auto mesh = std::make_unique<aiMesh>();
  mesh->mName = aiString("merovane surface");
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

// A scene of one mesh with one material; aiScene frees them.
std::unique_ptr<aiScene> SurfaceScene(const FlatMesh& flat, bool y_up, const aiColor4D& colour) {
  auto scene = std::make_unique<aiScene>();
  scene->mNumMaterials = 1;
  scene->mMaterials = new aiMaterial*[1]{SurfaceMaterial(colour)};
  scene->mNumMeshes = 1;
  scene->mMeshes = new aiMesh*[1]{SurfaceAiMesh(flat)};
  // The mesh hangs under a child of the root: Assimp's 3MF exporter writes
  // only the root's children.
  scene->mRootNode = new aiNode("merovane");
  auto* child = new aiNode("merovane surface");
  child->mParent = scene->mRootNode;
  child->mNumMeshes = 1;
  child->mMeshes = new unsigned[1]{0};
  scene->mRootNode->mNumChildren = 1;
  scene->mRootNode->mChildren = new aiNode*[1]{child};
  if (y_up) {
    // (x, y, z) -> (x, z, -y): the grid's vertical z becomes glTF's y.
    scene->mRootNode->mTransformation = aiMatrix4x4(1, 0, 0, 0, 0, 0, 1, 0, 0, -1, 0, 0, 0, 0, 0, 1);
  }
  return scene;
}

// The name the glTF exporter is given in place of the file's: it writes its
// buffer file's name raw into the "uri" (and cuts names at a backslash), so
// the real, percent-encoded reference replaces this one afterwards.
constexpr std::string_view GltfPlaceholder = "merovane-gltf-file";

std::string BlobBytes(const aiExportDataBlob& blob) { return std::string(static_cast<const char*>(blob.data), blob.size); }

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
  for (const FormatInfo& info : Formats) list += (list.empty() ? "" : ", ") + std::string(info.Extension);
  return list;
}

std::vector<FileContents> MeshFiles(const SurfaceMesh& mesh, MeshFormat format, const std::string& path) {
  const FormatInfo& info = InfoFor(format);
  const FlatMesh flat = FlattenMesh(mesh, info.Attributes);
  if (flat.Indices.empty()) throw HostError("cannot write " + path + ": the surface has no triangle of nonzero area");
  const bool y_up = format == MeshFormat::Glb || format == MeshFormat::Gltf;
  // A warm brass, readable in any viewer's light. Assimp's 3MF exporter
  // truncates each channel to 0 or 1 before scaling it, so 3MF gets white
  // rather than black.
  const aiColor4D colour = format == MeshFormat::ThreeMf ? aiColor4D(1, 1, 1, 1) : aiColor4D(0.80f, 0.62f, 0.32f, 1);
  const std::unique_ptr<aiScene> scene = SurfaceScene(flat, y_up, colour);
  if (format == MeshFormat::ThreeMf) return {{path, Export3mfArchive(*scene, path)}};

  // Exported under the file's own name, so that the names of OBJ's material
  // file and the reference to it come out right; text glTF under the
  // placeholder, its buffer named and referenced here.
  const std::filesystem::path target(path);
  const bool gltf = format == MeshFormat::Gltf;
  Assimp::Exporter exporter;
  Assimp::ExportProperties properties;
  properties.SetPropertyString(AI_CONFIG_EXPORT_BLOB_NAME,
                               gltf ? std::string(GltfPlaceholder) + ".gltf" : target.filename().string());
  const aiExportDataBlob* blob = exporter.ExportToBlob(scene.get(), info.AssimpId, 0, &properties);
  if (blob == nullptr) {
    const std::string reason = exporter.GetErrorString();
    throw HostError("cannot write " + path + ": " + (reason.empty() ? "the exporter failed" : reason));
  }
  std::vector<FileContents> files{{path, BlobBytes(*blob)}};
  for (const aiExportDataBlob* companion = blob->next; companion != nullptr; companion = companion->next) {
    const std::string name = gltf ? target.stem().string() + ".bin" : companion->name.C_Str();
    files.push_back({(target.parent_path() / name).string(), BlobBytes(*companion)});
  }
  if (gltf) {
    if (files.size() != 2) throw HostError("cannot write " + path + ": the glTF exporter did not write one buffer");
    files[0].Bytes = WithBufferUri(files[0].Bytes, std::string(GltfPlaceholder) + ".bin",
                                   std::filesystem::path(files[1].Path).filename().string(), path);
  }
  return files;
}

void WriteMeshFile(const SurfaceMesh& mesh, MeshFormat format, const std::string& path) {
  WriteFiles(MeshFiles(mesh, format, path));
}
