#include "ini_locale.h"

#include <langinfo.h>
#include <locale.h>
#include <unicode/ustring.h>

#include <cstring>

namespace ini {

std::u16string ReadLocaleDecimalSeparator() {
  // A locale object of our own: the process's global locale (setlocale) is
  // the host's business and stays as it is.
  const locale_t locale = newlocale(LC_NUMERIC_MASK, "", static_cast<locale_t>(nullptr));
  if (locale == static_cast<locale_t>(nullptr)) return u".";
  const char* radix = nl_langinfo_l(RADIXCHAR, locale);
  std::u16string separator(8, u'\0');
  int32_t length = 0;
  UErrorCode status = U_ZERO_ERROR;
  if (radix != nullptr) {
    u_strFromUTF8(separator.data(), static_cast<int32_t>(separator.size()), &length, radix,
                  static_cast<int32_t>(std::strlen(radix)), &status);
  }
  freelocale(locale);  // radix points into the locale: not used past here
  if (radix == nullptr || U_FAILURE(status) || length <= 0) return u".";
  separator.resize(static_cast<std::size_t>(length));
  return separator;
}

}  // namespace ini
