/*
 * Hands the library a UTF-16 settings path and the grid record's bytes, then throws HostError with
 * any message the library reports after the call.
 */
#include "core/generate.h"

#include "core/host_error.h"
#include "core/utf_text.h"

void Generate(const PluginLibrary& library, const std::optional<std::string>& settings_path, GridRecord& grid) {
  std::u16string path;  // empty: the library uses its defaults
  if (settings_path) path = Utf16FromUtf8(*settings_path, "settings path " + *settings_path);
  const char16_t* path_pointer = path.c_str();
  library.Exec(&path_pointer, grid.Bytes.data());
  if (const MerovaneUnit* message = library.Err()) throw HostError(Utf8FromUtf16(message));
}
