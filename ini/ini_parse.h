// Splits a text into lines and tells what each line is, without copying any
// of it: the one parser of the reader, the diagnostics and the tests.
#pragma once

#include <cstdint>
#include <string_view>

#include "ini_model.h"
#include "ini_text.h"

namespace ini {

enum class LineKind : std::uint8_t {
  Header,  // "[name]"
  Pair,    // "name = value" in a section
  Bare,    // a line without "=" in a section
  Orphan,  // a line before the first header, which the reader skips
};

struct Line {
  LineKind Kind;
  std::uint32_t Number;  // 1-based
  Span Whole;            // the trimmed line
  Span Name;   // Header: the text between the brackets, trimmed; Pair: the text before the first "=", trimmed;
               // Bare, Orphan: the trimmed line
  Span Value;  // Pair: the text after the first "=", trimmed; otherwise empty
};

struct LineTotals {
  std::uint32_t LineCount = 0;  // lines of the text
  std::uint32_t EndLine = 0;    // the line on which the text ends (where a U+0000 ended it)
};

// Calls `visit(const Line&)` for each line of `text` in order, skipping empty
// lines and comments. Lines end at CR LF, lone CR or lone LF; a text that
// ends with a line break has no further line. Each line is trimmed of every
// code unit <= U+0020 at both ends; a trimmed line that is empty or starts
// with ";" is skipped; "[name]" (first "[" and last "]", at least two
// characters) is a header, even a repeated one; a line before the first
// header is an orphan; otherwise a line splits at its first "=" into a
// trimmed name and value, or is a bare line. There is no quoting, escaping,
// inline comment or continuation.
template <class Visit>
LineTotals ForEachLine(const Text& text, Visit&& visit);

// Removes every code unit <= U+0020 from both ends.
std::u16string_view Trim(std::u16string_view s);

namespace parse_detail {

template <class Units>
Span TrimSpan(const Units& units, Span span) {
  while (span.Begin < span.End && units[span.Begin] <= u' ') ++span.Begin;
  while (span.End > span.Begin && units[span.End - 1] <= u' ') --span.End;
  return span;
}

template <class Units, class Visit>
void ParseLine(const Units& units, Span raw, std::uint32_t number, bool& in_section, Visit& visit) {
  const Span line = TrimSpan(units, raw);
  if (line.Empty() || units[line.Begin] == u';') return;
  if (line.Size() >= 2 && units[line.Begin] == u'[' && units[line.End - 1] == u']') {
    in_section = true;
    visit(Line{LineKind::Header, number, line, TrimSpan(units, Span{line.Begin + 1, line.End - 1}), {}});
    return;
  }
  if (!in_section) {
    visit(Line{LineKind::Orphan, number, line, line, {}});
    return;
  }
  for (std::size_t k = line.Begin; k < line.End; ++k) {
    if (units[k] == u'=') {
      visit(Line{LineKind::Pair, number, line, TrimSpan(units, Span{line.Begin, k}),
                 TrimSpan(units, Span{k + 1, line.End})});
      return;
    }
  }
  visit(Line{LineKind::Bare, number, line, line, {}});
}

template <class Units, class Visit>
LineTotals WalkLines(const Units& units, Visit& visit) {
  const std::size_t size = units.size();
  std::uint32_t number = 1;
  std::size_t start = 0;
  bool in_section = false;
  for (std::size_t i = 0;; ++i) {
    if (i == size) {
      if (i > start) ParseLine(units, Span{start, i}, number, in_section, visit);
      return LineTotals{i > start ? number : number - 1, number};
    }
    const char16_t unit = units[i];
    if (unit == u'\r' || unit == u'\n') {
      ParseLine(units, Span{start, i}, number, in_section, visit);
      if (unit == u'\r' && i + 1 < size && units[i + 1] == u'\n') ++i;
      ++number;
      start = i + 1;
    }
  }
}

}  // namespace parse_detail

template <class Visit>
LineTotals ForEachLine(const Text& text, Visit&& visit) {
  return WithUnits(text, [&](const auto& units) { return parse_detail::WalkLines(units, visit); });
}

}  // namespace ini
