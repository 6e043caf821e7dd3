/*
 * Reads the loaded library's display string and date stamp, and turns a date stamp into ISO 8601
 * text.
 */
#include "core/library_identity.h"

#include "core/date_text.h"
#include "core/utf_text.h"

LibraryIdentity ReadLibraryIdentity(const PluginLibrary& library) {
  // Only the date reaches the result; the other values the registration call fills in are dropped.
  const MerovaneUnit* tag = nullptr;
  const MerovaneUnit* code = nullptr;
  const MerovaneUnit* key = nullptr;
  const MerovaneUnit* ident = nullptr;
  std::int32_t value = 0;
  LibraryIdentity identity;
  library.Rgst(&tag, &code, &key, &ident, &value, &identity.Date);
  identity.Display = Utf8FromUtf16(library.Name());
  return identity;
}

std::string DateStampText(double date) {
  const std::optional<settings::DateTimeFields> decoded = settings::DecodeDateStamp(date);
  return decoded ? FormatIso8601(*decoded) : "not a valid date";
}
