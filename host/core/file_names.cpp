/*
 * Reads a path's extension in lower case or as an error's words, and rewrites names into
 * URI-unreserved characters.
 */
#include "core/file_names.h"

#include <algorithm>
#include <filesystem>

std::string LowerCaseExtension(std::string_view path) {
  std::string extension = std::filesystem::path(path).extension().string();
  std::transform(extension.begin(), extension.end(), extension.begin(), [](unsigned char c) {
    // Only ASCII letters change; other bytes, such as those of UTF-8 characters, pass as they are,
    // and no locale plays a part.
    return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : static_cast<char>(c);
  });
  return extension;
}

std::string UnknownExtension(std::string_view path) {
  const std::string extension = std::filesystem::path(path).extension().string();
  if (extension.empty()) return "the name has no extension to choose the format by";
  return "unknown extension \"" + extension + "\"";
}

std::string UnreservedName(std::string_view name) {
  std::string plain;
  bool after_non_ascii = false;
  for (const char ch : name) {
    const auto c = static_cast<unsigned char>(ch);
    const bool unreserved = (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') ||
                            c == '-' || c == '.' || c == '_' || c == '~';
    // A UTF-8 character's continuation bytes add nothing to its '_'.
    const bool continues = after_non_ascii && (c & 0xC0) == 0x80;
    if (unreserved) {
      plain += ch;
    } else if (!continues) {
      plain += '_';
    }
    // A byte at or above 0x80 lets the continuation bytes after it be skipped: "é", two bytes,
    // gives one '_', while a lone 0x80 after a space gives its own.
    after_non_ascii = c >= 0x80;
  }
  return plain;
}
