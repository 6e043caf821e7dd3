#include "ini_load.h"

#include <unicode/ustring.h>

#include "ini_parse.h"
#include "ini_text.h"

namespace ini {

std::optional<std::string> PathToUtf8(std::u16string_view path) {
  std::string utf8(path.size() * 3, '\0');
  int32_t length = 0;
  UErrorCode status = U_ZERO_ERROR;
  u_strToUTF8(utf8.data(), static_cast<int32_t>(utf8.size()), &length, path.data(), static_cast<int32_t>(path.size()),
              &status);
  if (U_FAILURE(status)) return std::nullopt;  // U_INVALID_CHAR_FOUND: an unpaired surrogate
  utf8.resize(static_cast<std::size_t>(length));
  return utf8;
}

Model ModelFromBytes(std::string_view bytes) {
  Model model;
  model.Info.FileRead = true;
  const std::u16string text = DecodeText(bytes, model.Info);
  ParseText(text, model);
  return model;
}

Model LoadModel(std::u16string_view path) {
  if (path.empty()) return {};
  const std::optional<std::string> utf8 = PathToUtf8(path);
  if (!utf8) return {};
  const std::optional<std::string> bytes = ReadSettingsFile(*utf8);
  if (!bytes) return {};
  return ModelFromBytes(*bytes);
}

}  // namespace ini
