/*
 * Percent-encodes a file name as one URI path segment and writes it into glTF JSON in place of a
 * quoted placeholder string.
 */
#include "mesh/gltf_uri.h"

#include "core/host_error.h"

namespace {

// Letters, digits and the listed marks stay as they are; '/', '%', space, quotes, backslash and
// every non-ASCII byte are encoded.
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
      // The byte becomes '%' and two uppercase hex digits, so "a b.bin" becomes "a%20b.bin", and
      // each byte of a multibyte character is encoded on its own.
      encoded += {'%', Hex[c >> 4], Hex[c & 0xF]};
    }
  }
  return encoded;
}

std::string WithBufferUri(const std::string& gltf, std::string_view placeholder, std::string_view buffer_file_name,
                          const std::string& path) {
  // The encoded name is plain ASCII without quotes or backslashes, so it
  // needs no JSON escaping.
  std::string quoted(1, '"');
  quoted.append(placeholder).push_back('"');
  const std::size_t at = gltf.find(quoted);
  // The quoted placeholder must appear exactly once; a missing or repeated match throws, so no
  // other string is replaced.
  if (at == std::string::npos || gltf.find(quoted, at + 1) != std::string::npos) {
    throw HostError("cannot write " + path + ": the glTF exporter's reference to its buffer was not found");
  }
  // The result is the text before the match, the encoded name in quotes, then the text after the
  // quoted placeholder.
  std::string result = gltf.substr(0, at);
  result.append(1, '"').append(PercentEncodeSegment(buffer_file_name)).append(1, '"');
  result.append(gltf, at + quoted.size());
  return result;
}
