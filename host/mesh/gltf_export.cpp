/*
 * Builds a glTF 2.0 model of a SurfaceMesh in memory and returns it as files: one binary file, or
 * JSON text plus a separate buffer file. GltfFiles rejects a mesh without triangles, then
 * SurfaceModel flattens the mesh with vertex normals and texture coordinates and turns it from
 * z-up to y-up. It packs positions, normals, texture coordinates and indices back to back into
 * buffer 0, with one view and one accessor for each block. Serialised has tinygltf write the model
 * to a string. For text, WithBufferUri points the JSON at the buffer file, and the buffer bytes
 * become a second file.
 */
#include "mesh/gltf_export.h"

#include <tiny_gltf.h>

#include <algorithm>
#include <cstring>
#include <filesystem>
#include <limits>
#include <sstream>

#include "core/host_error.h"
#include "mesh/gltf_uri.h"
#include "mesh/surface_look.h"

namespace {

// Appends `values` to `buffer` and returns the offset they start at. Every
// block holds 4-byte values, so each starts 4-byte aligned.
template <typename T>
std::size_t Append(std::vector<unsigned char>& buffer, const std::vector<T>& values) {
  // The offset is the buffer's size before the copy, so successive calls lay blocks end to end:
  // after 300 position floats (1200 bytes), the next block starts at 1200.
  const std::size_t offset = buffer.size();
  buffer.resize(offset + values.size() * sizeof(T));
  std::memcpy(buffer.data() + offset, values.data(), values.size() * sizeof(T));
  return offset;
}

// A view of bytes of buffer 0 and one accessor of it; returns the accessor.
int AddAccessor(tinygltf::Model& model, std::size_t offset, std::size_t length, int target, int component_type,
                std::size_t count, int type) {
  // Each call adds exactly one view and one accessor, so the returned index is that of the last
  // accessor, and the new view is the last view.
  tinygltf::BufferView view;
  view.buffer = 0;
  view.byteOffset = offset;
  view.byteLength = length;
  view.target = target;
  model.bufferViews.push_back(std::move(view));
  tinygltf::Accessor accessor;
  accessor.bufferView = static_cast<int>(model.bufferViews.size() - 1);
  accessor.componentType = component_type;
  accessor.count = count;
  accessor.type = type;
  model.accessors.push_back(std::move(accessor));
  return static_cast<int>(model.accessors.size() - 1);
}

// The smallest and largest x, y and z of `positions`, which glTF requires of
// a POSITION accessor.
void SetBounds(tinygltf::Accessor& accessor, const std::vector<float>& positions) {
  // Both bounds start at the opposite infinity, so the first point sets them. The index modulo 3
  // picks the axis, because positions are x, y, z triples: index 4 is the y of the second vertex.
  accessor.minValues.assign(3, std::numeric_limits<double>::infinity());
  accessor.maxValues.assign(3, -std::numeric_limits<double>::infinity());
  for (std::size_t at = 0; at < positions.size(); ++at) {
    accessor.minValues[at % 3] = std::min<double>(accessor.minValues[at % 3], positions[at]);
    accessor.maxValues[at % 3] = std::max<double>(accessor.maxValues[at % 3], positions[at]);
  }
}

// glTF takes baseColorFactor in linear space, so the sRGB surface colour is converted channel by
// channel. Alpha is opaque, the material is non-metallic, and roughness is in the middle.
tinygltf::Material SurfaceMaterial() {
  tinygltf::Material material;
  material.name = "merovane surface";
  material.pbrMetallicRoughness.baseColorFactor = {LinearFromSrgb(SurfaceSrgb[0]), LinearFromSrgb(SurfaceSrgb[1]),
                                                   LinearFromSrgb(SurfaceSrgb[2]), 1.0};
  material.pbrMetallicRoughness.metallicFactor = 0.0;
  material.pbrMetallicRoughness.roughnessFactor = 0.5;
  return material;
}

// One scene of one node holding one mesh of one triangle primitive.
tinygltf::Model SurfaceModel(const SurfaceMesh& mesh, const std::string& name) {
  // Normals are turned along with the positions, so they stay outward after the z-up to y-up
  // change.
  FlatMesh flat = FlattenMesh(mesh, {NormalKind::Vertex, true});
  TurnZUpToYUp(flat.Positions);
  TurnZUpToYUp(flat.Normals);

  tinygltf::Model model;
  model.asset.version = "2.0";
  model.asset.generator = "merovane";
  tinygltf::Buffer buffer;
  // Every element is a 4-byte float or uint32, so the element count times 4 is the exact final
  // size, and the four appends do not reallocate.
  buffer.data.reserve((flat.Positions.size() + flat.Normals.size() + flat.TexCoords.size() + flat.Indices.size()) *
                      4);
  const std::size_t positions = Append(buffer.data, flat.Positions);
  const std::size_t normals = Append(buffer.data, flat.Normals);
  const std::size_t texcoords = Append(buffer.data, flat.TexCoords);
  const std::size_t indices = Append(buffer.data, flat.Indices);
  // A block's byte length is the next block's offset minus its own, and this end closes the last
  // block: with 1200 bytes each of positions and normals, the normals view spans 1200 to 2400.
  const std::size_t end = buffer.data.size();
  model.buffers.push_back(std::move(buffer));

  const std::size_t vertices = flat.VertexCount();
  tinygltf::Primitive primitive;
  primitive.mode = TINYGLTF_MODE_TRIANGLES;
  // Index 0 is the single material pushed further down.
  primitive.material = 0;
  primitive.attributes["POSITION"] = AddAccessor(model, positions, normals - positions, TINYGLTF_TARGET_ARRAY_BUFFER,
                                                 TINYGLTF_COMPONENT_TYPE_FLOAT, vertices, TINYGLTF_TYPE_VEC3);
  // The POSITION accessor was just added, so back() is the accessor that needs the bounds.
  SetBounds(model.accessors.back(), flat.Positions);
  primitive.attributes["NORMAL"] = AddAccessor(model, normals, texcoords - normals, TINYGLTF_TARGET_ARRAY_BUFFER,
                                               TINYGLTF_COMPONENT_TYPE_FLOAT, vertices, TINYGLTF_TYPE_VEC3);
  primitive.attributes["TEXCOORD_0"] = AddAccessor(model, texcoords, indices - texcoords, TINYGLTF_TARGET_ARRAY_BUFFER,
                                                   TINYGLTF_COMPONENT_TYPE_FLOAT, vertices, TINYGLTF_TYPE_VEC2);
  // The index accessor counts indices, three per triangle, not vertices.
  primitive.indices = AddAccessor(model, indices, end - indices, TINYGLTF_TARGET_ELEMENT_ARRAY_BUFFER,
                                  TINYGLTF_COMPONENT_TYPE_UNSIGNED_INT, flat.Indices.size(), TINYGLTF_TYPE_SCALAR);

  tinygltf::Mesh gltf_mesh;
  gltf_mesh.name = name;
  gltf_mesh.primitives.push_back(std::move(primitive));
  model.meshes.push_back(std::move(gltf_mesh));
  model.materials.push_back(SurfaceMaterial());
  tinygltf::Node node;
  node.name = name;
  // Node 0, mesh 0 and scene 0 are the only ones in the model, so these indices name them.
  node.mesh = 0;
  model.nodes.push_back(std::move(node));
  tinygltf::Scene scene;
  scene.nodes.push_back(0);
  model.scenes.push_back(std::move(scene));
  model.defaultScene = 0;
  return model;
}

// For text, tinygltf is asked for pretty-printed JSON and no binary container; for binary, the
// reverse. Both a false return and a failed stream throw HostError naming the path.
std::string Serialised(const tinygltf::Model& model, bool binary, const std::string& path) {
  std::ostringstream out;
  tinygltf::TinyGLTF writer;
  if (!writer.WriteGltfSceneToStream(&model, out, !binary, binary) || !out) {
    throw HostError("cannot write " + path + ": the glTF library could not write the model");
  }
  // Taking the string from an rvalue stream moves it out instead of copying it.
  return std::move(out).str();
}

}  // namespace

std::vector<FileContents> GltfFiles(const SurfaceMesh& mesh, GltfForm form, const std::string& path,
                                    const std::string& name) {
  // The check comes before the build, so no model is made with empty buffer views.
  if (mesh.Triangles.empty()) throw HostError("cannot write " + path + ": the surface has no triangle of nonzero area");
  const tinygltf::Model model = SurfaceModel(mesh, name);
  // In binary form the JSON and the buffer travel in one file.
  if (form == GltfForm::Binary) return {{path, Serialised(model, true, path)}};

  // tinygltf's text writer embeds the buffer in memory (its file writer
  // writes the buffer file itself, unchecked): the buffer goes to its own
  // file, and the reference to it replaces the embedded copy.
  const std::filesystem::path target(path);
  // The buffer file sits beside the .gltf with the same stem: "out/ring.gltf" gives
  // "out/ring.bin".
  const std::string buffer_path = (target.parent_path() / (target.stem().string() + ".bin")).string();
  // Only the file name goes into the JSON, so the reference is relative to the .gltf file.
  std::string json =
      WithBufferUri(Serialised(model, false, path), std::filesystem::path(buffer_path).filename().string(), path);
  // These are the same buffer bytes the model holds, written as the second file.
  const std::vector<unsigned char>& data = model.buffers.front().data;
  return {{path, std::move(json)}, {buffer_path, std::string(data.begin(), data.end())}};
}
