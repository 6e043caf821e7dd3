#include "core/file_names.h"

#include <algorithm>
#include <filesystem>

std::string LowerCaseExtension(std::string_view path) {
  std::string extension = std::filesystem::path(path).extension().string();
  std::transform(extension.begin(), extension.end(), extension.begin(), [](unsigned char c) {
    return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : static_cast<char>(c);
  });
  return extension;
}

std::string UnknownExtension(std::string_view path) {
  const std::string extension = std::filesystem::path(path).extension().string();
  if (extension.empty()) return "the name has no extension to choose the format by";
  return "unknown extension \"" + extension + "\"";
}
