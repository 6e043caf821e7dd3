/*
 * Turns a file name into one percent-encoded URI path segment, names the ".bin" buffer file beside
 * a text glTF file, and rewrites the single buffer's "uri" in glTF JSON text to point at that
 * file.
 */
#include "formats/gltf_uri.h"

#include <nlohmann/json.hpp>

#include <filesystem>

#include "core/file_names.h"
#include "core/host_error.h"

namespace {

// Letters, digits and the marks listed here stay as they are; ':', '@', '%' and every byte from
// 0x80 up are not in the list, so they get encoded.
bool StaysInSegment(unsigned char c) {
  if ((c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9')) return true;
  return std::string_view("-._~!$&'()*+,;=").find(static_cast<char>(c)) != std::string_view::npos;
}

}  // namespace

std::string PercentEncodeSegment(std::string_view name) {
  static constexpr char Hex[] = "0123456789ABCDEF";
  std::string encoded;
  for (const char ch : name) {
    const auto c = static_cast<unsigned char>(ch);
    if (StaysInSegment(c)) {
      encoded += ch;
    } else {
      // Encoding works per byte, not per character: '%' (0x25) gives "%25", and a two-byte UTF-8
      // character 0xC3 0xA9 gives "%C3%A9".
      encoded += {'%', Hex[c >> 4], Hex[c & 0xF]};
    }
  }
  return encoded;
}

std::string BufferFilePath(const std::string& gltf_path) {
  const std::filesystem::path target(gltf_path);
  return (target.parent_path() / (UnreservedName(target.stem().string()) + ".bin")).string();
}

std::string WithBufferUri(const std::string& gltf, std::string_view buffer_file_name, const std::string& path) {
  // The parse throws no exception; bad text comes back as a discarded value and is reported below
  // with the other shape checks.
  nlohmann::ordered_json document = nlohmann::ordered_json::parse(gltf, nullptr, false);
  if (document.is_discarded() || !document.contains("buffers") || !document["buffers"].is_array() ||
      document["buffers"].size() != 1 || !document["buffers"][0].is_object()) {
    throw HostError("cannot write " + path + ": the glTF library did not write one buffer");
  }
  document["buffers"][0]["uri"] = PercentEncodeSegment(buffer_file_name);
  // ordered_json keeps the members in the library's order, written with two-space indent and a
  // final newline.
  return document.dump(2) + "\n";
}
