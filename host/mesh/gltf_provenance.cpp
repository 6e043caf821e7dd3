/*
 * Reads the provenance record stored under asset.extras in a .gltf or .glb file, and converts a
 * record to a tinygltf Value for writing. FromJson walks a nlohmann JSON tree recursively into
 * tinygltf values. GltfProvenanceJson reads the whole file, cuts out the first chunk of a .glb,
 * and parses the JSON without exceptions. It returns the record as compact JSON text, and each
 * failure becomes a HostError naming the path.
 */
#include "mesh/gltf_provenance.h"

#include <cerrno>
#include <cstdint>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <nlohmann/json.hpp>

#include "core/file_names.h"
#include "core/host_error.h"

namespace {

using nlohmann::json;

// Objects keep their keys and arrays their order; null and any other JSON type become an empty
// Value.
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
      // Signed and unsigned integers are both read as int.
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
  std::error_code missing;
  // The error_code overloads report failure as false instead of throwing. exists() then tells a
  // directory or other non-file from a missing path.
  if (!std::filesystem::is_regular_file(path, missing)) {
    throw HostError("cannot read " + path + ": " +
                    (std::filesystem::exists(path, missing) ? "not a regular file" : "no such file"));
  }
  std::ifstream in(path, std::ios::binary);
  std::string bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  // Reaching the end sets eof, so only a failure without eof counts as a read error.
  if (!in && !in.eof()) throw HostError("cannot read " + path + ": " + std::strerror(errno));

  // Only the JSON is read, by hand rather than through tinygltf's loader:
  // merovane-full also loads another copy of tinygltf (inside libdraco,
  // through Assimp) whose loader symbols can take the place of ours. A .glb
  // is a 12-byte header ("glTF", version 2, length), then chunks of a
  // length, a type and the bytes, the JSON chunk first.
  std::string_view text = bytes;
  if (LowerCaseExtension(path) == ".glb") {
    std::uint32_t magic = 0, version = 0, chunk_length = 0, chunk_type = 0;
    // The header's magic and version, and the first chunk's length and type, are read only if 20
    // bytes exist; a shorter file leaves zeros and fails the check below. memcpy reads them in the
    // host's byte order without unaligned access.
    if (bytes.size() >= 20) {
      std::memcpy(&magic, bytes.data(), 4);
      std::memcpy(&version, bytes.data() + 4, 4);
      std::memcpy(&chunk_length, bytes.data() + 12, 4);
      std::memcpy(&chunk_type, bytes.data() + 16, 4);
    }
    // The chunk length is bounded by the bytes after the 20-byte prefix, so substr stays in range:
    // a 100-byte file allows at most 80.
    if (magic != 0x46546C67 || version != 2 || chunk_type != 0x4E4F534A || chunk_length > bytes.size() - 20) {
      throw HostError("cannot read " + path + ": not a binary glTF 2.0 file (no JSON chunk after its header)");
    }
    text = text.substr(20, chunk_length);
  }
  // With exceptions off, malformed JSON gives a discarded value instead of throwing.
  const json document = json::parse(text, nullptr, false);
  if (document.is_discarded() || !document.is_object()) {
    throw HostError("cannot read " + path + ": its glTF JSON does not parse");
  }
  const auto asset = document.find("asset");
  // Presence and type are checked before each lookup, so the const lookups only reach members that
  // exist.
  const bool has_record = asset != document.end() && asset->is_object() && asset->contains("extras") &&
                          (*asset)["extras"].is_object() && (*asset)["extras"].contains(ProvenanceMember);
  if (!has_record) {
    throw HostError("cannot read what made " + path + ": the file holds no record of it (no asset.extras." +
                    ProvenanceMember + ")");
  }
  // Only the record is returned, as compact JSON text.
  return (*asset)["extras"][ProvenanceMember].dump();
}
