// Plain-words reasons for the settings diagnostics: why a value did not
// convert, and which known key a misspelt one was probably meant to be.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>

#include "ini_convert.h"
#include "setup.h"

// Why `raw`, the value of `key`'s pair, did not convert, as the reader's
// conversion reported it (`failure` at code unit `position`). `separator` is
// the locale's decimal separator. Names the offending part of the value and
// what the reader expects instead.
std::string ConversionReason(const settings::SetupKey& key, std::u16string_view raw, ini::ConvertFailure failure,
                             std::size_t position, std::u16string_view separator);

// The known key that `name` was most likely meant to be ("Twist" gives
// "Twsit", "AspectRate" gives "Aspect rate"), or an empty view when none is
// close. Letter case is disregarded.
std::u16string_view ClosestSetupKey(std::u16string_view name);

// Edits between two names, letter case disregarded, an adjacent
// transposition counting as one edit.
std::size_t NameDistance(std::u16string_view a, std::u16string_view b);

// True when a float value that converted ends with an exponent letter
// without digits ("5e", "5e+"), which the reader takes as exponent 0.
bool HasDigitlessExponent(std::u16string_view raw);

// `text` in double quotes, for messages.
std::string Quoted(std::string_view text);
