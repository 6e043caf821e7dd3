// The decimal separator of the user's locale, for float values.
#pragma once

#include <string>

namespace ini {

// The LC_NUMERIC decimal separator of the locale the environment selects
// (LC_ALL, LC_NUMERIC, LANG), as UTF-16: "." in an English locale, "," in a
// German one, possibly a non-ASCII character. "." when the environment names
// no usable locale.
std::u16string ReadLocaleDecimalSeparator();

}  // namespace ini
