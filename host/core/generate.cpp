#include "core/generate.h"

#include <unicode/ustring.h>

#include "core/host_error.h"

std::optional<std::u16string> Utf16FromUtf8(std::string_view utf8) {
  std::u16string units(utf8.size(), u'\0');  // never more units than bytes
  int32_t length = 0;
  UErrorCode status = U_ZERO_ERROR;
  u_strFromUTF8(units.data(), static_cast<int32_t>(units.size()), &length, utf8.data(),
                static_cast<int32_t>(utf8.size()), &status);
  if (U_FAILURE(status)) return std::nullopt;
  units.resize(static_cast<std::size_t>(length));
  return units;
}

std::u16string Utf8ToUtf16(const std::string& utf8) {
  std::optional<std::u16string> units = Utf16FromUtf8(utf8);
  if (!units) throw HostError("settings path " + utf8 + " is not valid UTF-8");
  return std::move(*units);
}

std::string Utf16ToUtf8(const MerovaneUnit* units) {
  if (units == nullptr) return {};
  const auto* text = reinterpret_cast<const UChar*>(units);
  std::string utf8(u_strlen(text) * 3 + 1, '\0');
  int32_t length = 0;
  UErrorCode status = U_ZERO_ERROR;
  u_strToUTF8WithSub(utf8.data(), static_cast<int32_t>(utf8.size()), &length, text, -1, 0xFFFD, nullptr, &status);
  utf8.resize(U_SUCCESS(status) ? static_cast<std::size_t>(length) : 0);
  return utf8;
}

void Generate(const PluginLibrary& library, const std::optional<std::string>& settings_path, GridRecord& grid) {
  std::u16string path;  // empty: the library uses its defaults
  if (settings_path) path = Utf8ToUtf16(*settings_path);
  const char16_t* path_pointer = path.c_str();
  library.Exec(&path_pointer, grid.Bytes.data());
  if (const MerovaneUnit* message = library.Err()) throw HostError(Utf16ToUtf8(message));
}
