#include "formats/gltf_export.h"

#include <tiny_gltf.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <cstring>
#include <filesystem>
#include <ostream>
#include <streambuf>

#include "core/host_error.h"
#include "formats/gltf_provenance.h"
#include "formats/gltf_uri.h"
#include "mesh/surface_look.h"

namespace {

// A point or normal stood up for y-up (see TurnZUpToYUp).
std::array<float, 3> YUp(const Float3& value) { return {value[0], value[2], -value[1]}; }

// An output stream's buffer that appends to a string of ours, reserved
// beforehand: the .glb is made in one piece instead of regrowing.
class StringSink : public std::streambuf {
 public:
  explicit StringSink(std::size_t expected) { text_.reserve(expected); }
  std::string Take() { return std::move(text_); }

 protected:
  std::streamsize xsputn(const char* bytes, std::streamsize count) override {
    text_.append(bytes, static_cast<std::size_t>(count));
    return count;
  }
  int_type overflow(int_type ch) override {
    if (!traits_type::eq_int_type(ch, traits_type::eof())) text_.push_back(traits_type::to_char_type(ch));
    return traits_type::not_eof(ch);
  }

 private:
  std::string text_;
};

// A view of bytes of buffer 0 and one accessor of it; returns the accessor.
int AddAccessor(tinygltf::Model& model, std::size_t offset, std::size_t length, int target, int component_type,
                std::size_t count, int type) {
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

tinygltf::Material SurfaceMaterial() {
  tinygltf::Material material;
  material.name = "merovane surface";
  material.pbrMetallicRoughness.baseColorFactor = {LinearFromSrgb(SurfaceSrgb[0]), LinearFromSrgb(SurfaceSrgb[1]),
                                                   LinearFromSrgb(SurfaceSrgb[2]), 1.0};
  material.pbrMetallicRoughness.metallicFactor = 0.0;
  material.pbrMetallicRoughness.roughnessFactor = 0.5;
  return material;
}

// One scene of one node holding one mesh of one triangle primitive: the
// mesh's own vertices (each a distinct point, normal and texture
// coordinates), stood up for y-up.
tinygltf::Model SurfaceModel(const SurfaceMesh& mesh, const std::string& name, const Provenance& made) {
  tinygltf::Model model;
  model.asset.version = "2.0";
  model.asset.generator = "merovane";
  model.asset.extras = tinygltf::Value(tinygltf::Value::Object{{ProvenanceMember, ProvenanceValue(made)}});
  const std::size_t vertices = mesh.Vertices.size();
  const std::size_t positions = 0, normals = vertices * 12, texcoords = normals + vertices * 12,
                    indices = texcoords + vertices * 8, end = indices + mesh.Triangles.size() * 4;
  tinygltf::Buffer buffer;
  buffer.data.resize(end);
  unsigned char* const bytes = buffer.data.data();
  // glTF requires the smallest and largest x, y and z of the points.
  float low[3] = {INFINITY, INFINITY, INFINITY}, high[3] = {-INFINITY, -INFINITY, -INFINITY};
  for (std::size_t v = 0; v < vertices; ++v) {
    const MeshVertex& vertex = mesh.Vertices[v];
    const std::array<float, 3> point = YUp(mesh.Points[vertex.Point]);
    const std::array<float, 3> normal = YUp(mesh.Normals[vertex.Normal]);
    const float texcoord[2] = {vertex.U, vertex.V};
    std::memcpy(bytes + positions + 12 * v, point.data(), 12);
    std::memcpy(bytes + normals + 12 * v, normal.data(), 12);
    std::memcpy(bytes + texcoords + 8 * v, texcoord, 8);
    for (int axis = 0; axis < 3; ++axis) {
      low[axis] = std::min(low[axis], point[axis]);
      high[axis] = std::max(high[axis], point[axis]);
    }
  }
  std::memcpy(bytes + indices, mesh.Triangles.data(), mesh.Triangles.size() * 4);
  model.buffers.push_back(std::move(buffer));

  tinygltf::Primitive primitive;
  primitive.mode = TINYGLTF_MODE_TRIANGLES;
  primitive.material = 0;
  primitive.attributes["POSITION"] = AddAccessor(model, positions, normals - positions, TINYGLTF_TARGET_ARRAY_BUFFER,
                                                 TINYGLTF_COMPONENT_TYPE_FLOAT, vertices, TINYGLTF_TYPE_VEC3);
  model.accessors.back().minValues.assign(low, low + 3);
  model.accessors.back().maxValues.assign(high, high + 3);
  primitive.attributes["NORMAL"] = AddAccessor(model, normals, texcoords - normals, TINYGLTF_TARGET_ARRAY_BUFFER,
                                               TINYGLTF_COMPONENT_TYPE_FLOAT, vertices, TINYGLTF_TYPE_VEC3);
  primitive.attributes["TEXCOORD_0"] = AddAccessor(model, texcoords, indices - texcoords, TINYGLTF_TARGET_ARRAY_BUFFER,
                                                   TINYGLTF_COMPONENT_TYPE_FLOAT, vertices, TINYGLTF_TYPE_VEC2);
  primitive.indices = AddAccessor(model, indices, end - indices, TINYGLTF_TARGET_ELEMENT_ARRAY_BUFFER,
                                  TINYGLTF_COMPONENT_TYPE_UNSIGNED_INT, mesh.Triangles.size(), TINYGLTF_TYPE_SCALAR);

  tinygltf::Mesh gltf_mesh;
  gltf_mesh.name = name;
  gltf_mesh.primitives.push_back(std::move(primitive));
  model.meshes.push_back(std::move(gltf_mesh));
  model.materials.push_back(SurfaceMaterial());
  tinygltf::Node node;
  node.name = name;
  node.mesh = 0;
  model.nodes.push_back(std::move(node));
  tinygltf::Scene scene;
  scene.nodes.push_back(0);
  model.scenes.push_back(std::move(scene));
  model.defaultScene = 0;
  return model;
}

std::string Serialised(const tinygltf::Model& model, bool binary, const std::string& path) {
  // The buffer, and room for the JSON (a glTF text form holds it in base64).
  const std::size_t buffer_size = model.buffers.front().data.size();
  StringSink sink((binary ? buffer_size : buffer_size / 3 * 4) + 4096);
  std::ostream out(&sink);
  tinygltf::TinyGLTF writer;
  if (!writer.WriteGltfSceneToStream(&model, out, !binary, binary) || !out) {
    throw HostError("cannot write " + path + ": the glTF library could not write the model");
  }
  return sink.Take();
}

}  // namespace

std::vector<FileContents> GltfFiles(const SurfaceMesh& mesh, GltfForm form, const std::string& path,
                                    const std::string& name, const Provenance& made) {
  if (mesh.Triangles.empty()) throw HostError("cannot write " + path + ": the surface has no triangle of nonzero area");
  const tinygltf::Model model = SurfaceModel(mesh, name, made);
  // Each file is moved in: a braced list would copy the bytes once more.
  std::vector<FileContents> files;
  if (form == GltfForm::Binary) {
    files.push_back({path, Serialised(model, true, path)});
    return files;
  }

  // tinygltf's text writer embeds the buffer in memory (its file writer
  // writes the buffer file itself, unchecked): the buffer goes to its own
  // file, and the reference to it replaces the embedded copy.
  const std::string buffer_path = BufferFilePath(path);
  const std::string buffer_name = std::filesystem::path(buffer_path).filename().string();
  files.push_back({path, WithBufferUri(Serialised(model, false, path), buffer_name, path)});
  const std::vector<unsigned char>& data = model.buffers.front().data;
  files.push_back({buffer_path, std::string(data.begin(), data.end())});
  return files;
}
