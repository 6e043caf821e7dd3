/*
 * Trims a UTF-16 view with the same span trimming the line parser uses.
 */
#include "ini_parse.h"

namespace ini {

std::u16string_view Trim(std::u16string_view s) {
  // An all-blank view gives Begin == End == size, so substr returns an empty view.
  const Span span = parse_detail::TrimSpan(s, Span{0, s.size()});
  return s.substr(span.Begin, span.Size());
}

}  // namespace ini
