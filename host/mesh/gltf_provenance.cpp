#include "mesh/gltf_provenance.h"

#include <filesystem>
#include <nlohmann/json.hpp>

#include "core/file_names.h"
#include "core/host_error.h"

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

json ToJson(const tinygltf::Value& value) {
  switch (value.Type()) {
    case tinygltf::OBJECT_TYPE: {
      json object = json::object();
      for (const std::string& key : value.Keys()) object[key] = ToJson(value.Get(key));
      return object;
    }
    case tinygltf::ARRAY_TYPE: {
      json array = json::array();
      for (std::size_t i = 0; i < value.ArrayLen(); ++i) array.push_back(ToJson(value.Get(static_cast<int>(i))));
      return array;
    }
    case tinygltf::STRING_TYPE:
      return value.Get<std::string>();
    case tinygltf::BOOL_TYPE:
      return value.Get<bool>();
    case tinygltf::INT_TYPE:
      return value.Get<int>();
    case tinygltf::REAL_TYPE:
      return value.Get<double>();
    default:
      return nullptr;
  }
}

}  // namespace

tinygltf::Value ProvenanceValue(const Provenance& made) { return FromJson(json::parse(EncodeProvenance(made))); }

std::string GltfProvenanceJson(const std::string& path) {
  std::error_code missing;
  if (!std::filesystem::is_regular_file(path, missing)) {
    throw HostError("cannot read " + path + ": " +
                    (std::filesystem::exists(path, missing) ? "not a regular file" : "no such file"));
  }
  tinygltf::TinyGLTF loader;
  tinygltf::Model model;
  std::string error, warning;
  const bool binary = LowerCaseExtension(path) == ".glb";
  const bool loaded = binary ? loader.LoadBinaryFromFile(&model, &error, &warning, path)
                             : loader.LoadASCIIFromFile(&model, &error, &warning, path);
  if (!loaded) {
    while (!error.empty() && (error.back() == '\n' || error.back() == ' ')) error.pop_back();
    throw HostError("cannot read " + path + ": " + (error.empty() ? "not a glTF file" : error));
  }
  if (!model.asset.extras.IsObject() || !model.asset.extras.Has(ProvenanceMember)) {
    throw HostError("cannot read what made " + path + ": the file holds no record of it (no asset.extras." +
                    ProvenanceMember + ")");
  }
  return ToJson(model.asset.extras.Get(ProvenanceMember)).dump();
}
