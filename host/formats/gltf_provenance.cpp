#include "formats/gltf_provenance.h"

#include <cstdint>
#include <cstring>
#include <nlohmann/json.hpp>

#include "core/file_names.h"
#include "core/host_error.h"
#include "formats/record_file.h"

namespace {

using nlohmann::json;

tinygltf::Value FromJson(const json& value) {
  switch (value.type()) {
    case json::value_t::object: {
      tinygltf::Value::Object object;
      for (const auto& [key, member] : value.items()) object.emplace(key, FromJson(member));
      return tinygltf::Value(std::move(object));
    }
    case json::value_t::array: {
      tinygltf::Value::Array array;
      for (const json& item : value) array.push_back(FromJson(item));
      return tinygltf::Value(std::move(array));
    }
    case json::value_t::string:
      return tinygltf::Value(value.get<std::string>());
    case json::value_t::boolean:
      return tinygltf::Value(value.get<bool>());
    case json::value_t::number_integer:
    case json::value_t::number_unsigned:
      return tinygltf::Value(value.get<int>());  // the record's integers are 32-bit
    case json::value_t::number_float:
      return tinygltf::Value(value.get<double>());
    default:
      return tinygltf::Value();  // null
  }
}

}  // namespace

tinygltf::Value ProvenanceValue(const Provenance& made) { return FromJson(ProvenanceRecord(made)); }

std::string GltfProvenanceJson(const std::string& path) {
  const RecordFile file(path);
  const bool binary = LowerCaseExtension(path) == ".glb";
  const std::string kind = binary ? "a binary glTF mesh file" : "a glTF mesh file";

  // Only the JSON is read, by hand rather than through tinygltf's loader:
  // the heavy module loads another copy of tinygltf (inside libdraco,
  // through Assimp) whose loader symbols can take the place of ours; and
  // the loader would read the whole file, buffers and all. A .glb is a
  // 12-byte header ("glTF", version 2, the file's length), then chunks of a
  // length, a type and the bytes, the JSON chunk first: its sizes are
  // checked against the file's before anything more is read.
  std::string text;
  if (binary) {
    const std::string header = file.ReadAt(0, 20);
    std::uint32_t magic = 0, version = 0, length = 0, chunk_length = 0, chunk_type = 0;
    if (header.size() == 20) {
      std::memcpy(&magic, header.data(), 4);
      std::memcpy(&version, header.data() + 4, 4);
      std::memcpy(&length, header.data() + 8, 4);
      std::memcpy(&chunk_length, header.data() + 12, 4);
      std::memcpy(&chunk_type, header.data() + 16, 4);
    }
    if (magic != 0x46546C67 || version != 2 || chunk_type != 0x4E4F534A) {
      throw HostError("cannot read " + path + ": not a binary glTF 2.0 file (no JSON chunk after its header)");
    }
    if (length != file.Size()) {
      throw HostError("cannot read " + path + ": its header gives its length as " + std::to_string(length) +
                      " bytes, but the file is " + std::to_string(file.Size()) + " bytes");
    }
    if (chunk_length > length - 20) {
      throw HostError("cannot read " + path + ": its JSON chunk of " + std::to_string(chunk_length) +
                      " bytes runs past the file's end");
    }
    if (chunk_length > RecordByteLimit) {
      throw HostError("cannot read " + path + ": its JSON chunk is " + std::to_string(chunk_length) +
                      " bytes, more than the " + RecordLimitText() + " read here");
    }
    text = file.ReadExactly(20, chunk_length);
  } else {
    if (file.Size() > RecordByteLimit) {
      throw HostError("cannot read " + path + ": it is " + std::to_string(file.Size()) + " bytes, more than the " +
                      RecordLimitText() + " of glTF JSON read here");
    }
    text = file.ReadExactly(0, static_cast<std::size_t>(file.Size()));
  }
  json document;
  try {
    document = ParseRecordJson(text);
  } catch (const HostError& error) {
    throw HostError("cannot read " + path + ": its glTF JSON does not parse (" + error.what() + ")");
  }
  if (!document.is_object()) throw HostError("cannot read " + path + ": its glTF JSON is not an object");
  const auto asset = document.find("asset");
  const bool has_record = asset != document.end() && asset->is_object() && asset->contains("extras") &&
                          (*asset)["extras"].is_object() && (*asset)["extras"].contains(ProvenanceMember);
  if (!has_record) RefuseWithoutRecord(path, kind, std::string("it has no asset.extras.") + ProvenanceMember);
  return (*asset)["extras"][ProvenanceMember].dump();
}
