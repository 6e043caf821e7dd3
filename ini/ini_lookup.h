// Finding sections and keys: first match in file order, letter case
// disregarded by the full Unicode upper-case mapping of US English.
#pragma once

#include <string_view>

#include "ini_model.h"

namespace ini {

// True when both names are equal after upper-casing each with the Unicode
// case mapping of the "en_US" locale (so "ſ" matches "S", "ı" matches "I" and
// "ﬆ" matches "ST"), compared code unit by code unit.
bool NamesEqual(std::u16string_view a, std::u16string_view b);

// The first section whose name equals `name`, or null.
const Section* FindSection(const Model& model, std::u16string_view name);

// The first pair of `section` whose name equals `key`, or null. Bare lines
// never match.
const Entry* FindPair(const Section& section, std::u16string_view key);

}  // namespace ini
