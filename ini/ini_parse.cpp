#include "ini_parse.h"

namespace ini {

std::u16string_view Trim(std::u16string_view s) {
  std::size_t begin = 0, end = s.size();
  while (begin < end && s[begin] <= u' ') ++begin;
  while (end > begin && s[end - 1] <= u' ') --end;
  return s.substr(begin, end - begin);
}

namespace {

void ParseLine(std::u16string_view raw, std::uint32_t line_number, Model& model) {
  const std::u16string_view line = Trim(raw);
  if (line.empty() || line.front() == u';') return;
  if (line.size() >= 2 && line.front() == u'[' && line.back() == u']') {
    model.Sections.push_back(Section{std::u16string(Trim(line.substr(1, line.size() - 2))), line_number, {}});
    return;
  }
  if (model.Sections.empty()) {
    model.Orphans.push_back(OrphanLine{line_number, std::u16string(line)});
    return;
  }
  auto& entries = model.Sections.back().Entries;
  const std::size_t equals = line.find(u'=');
  if (equals == std::u16string_view::npos) {
    entries.push_back(Entry{EntryKind::Bare, std::u16string(line), {}, line_number});
  } else {
    entries.push_back(Entry{EntryKind::Pair, std::u16string(Trim(line.substr(0, equals))),
                            std::u16string(Trim(line.substr(equals + 1))), line_number});
  }
}

}  // namespace

void ParseText(std::u16string_view text, Model& model) {
  std::uint32_t line_number = 1;
  std::size_t start = 0;
  for (std::size_t i = 0;; ++i) {
    if (i == text.size() || text[i] == u'\0') {
      if (i < text.size()) model.Info.NulLine = line_number;
      // A text that ends with a line break has no further line.
      if (i > start) ParseLine(text.substr(start, i - start), line_number, model);
      model.Info.LineCount = i > start ? line_number : line_number - 1;
      return;
    }
    if (text[i] == u'\r' || text[i] == u'\n') {
      ParseLine(text.substr(start, i - start), line_number, model);
      if (text[i] == u'\r' && i + 1 < text.size() && text[i + 1] == u'\n') ++i;
      ++line_number;
      start = i + 1;
    }
  }
}

}  // namespace ini
