// Finding sections and keys: first match in file order, letter case
// disregarded by the full Unicode upper-case mapping of US English.
#pragma once

#include <cstddef>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "ini_model.h"
#include "ini_text.h"

namespace ini {

// `name` upper-cased with the Unicode case mapping of the "en_US" locale
// ("ſ" gives "S", "ı" gives "I", "ﬆ" gives "ST", "ß" gives "SS").
std::u16string UpperCase(std::u16string_view name);

// True when both names are equal after upper-casing each with UpperCase,
// compared code unit by code unit.
bool NamesEqual(std::u16string_view a, std::u16string_view b);

// The section and the keys a caller will ask for, upper-cased once.
struct Query {
  std::u16string Section;
  std::vector<std::u16string> Keys;
  std::size_t Longest = 0;  // code units of the longest of them
};
Query MakeQuery(std::u16string_view section, std::span<const std::u16string_view> keys);

// Upper-cases the names of a text one at a time, for comparison with names
// upper-cased by UpperCase, reusing its buffers from one name to the next.
class NameUpperCaser {
 public:
  // The name at `span` upper-cased, or null when the name is too long to
  // equal any name of at most `longest` code units once upper-cased. The
  // result stays valid until the next call.
  const std::u16string* Upper(const Text& text, Span span, std::size_t longest);

 private:
  std::u16string decoded_;
  std::u16string upper_;
};

}  // namespace ini
