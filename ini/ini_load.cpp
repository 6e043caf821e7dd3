/*
 * Builds a Model from a settings file's bytes, keeping only what a query can reach. LoadModel
 * turns the UTF-16 path into UTF-8, reads the file and hands the bytes to ModelFromBytes.
 * ModelFromBytes places the text, walks every line once with QueriedLines and stores the line
 * totals and the found section. QueriedLines moves from seeking the first header matching the
 * query's section, to inside it, to past it at the next header.
 */
#include "ini_load.h"

#include "ini_parse.h"
#include "ini_text.h"

namespace ini {
namespace {

// Walks every line once: the first section `query` names and, in it, the
// first pair of each of its keys are kept; every other line is only passed.
class QueriedLines {
 public:
  QueriedLines(const Text& text, const Query& query) : text_(text), query_(query) {}

  void operator()(const Line& line) {
    if (line.Kind == LineKind::Header) {
      // Only the Seeking state starts a match, so a later header with the same name is never read.
      if (state_ == State::Seeking && NameIs(line.Name, query_.Section)) {
        found_ = Section{line.Name, line.Number, std::vector<std::optional<Entry>>(query_.Keys.size())};
        missing_ = query_.Keys.size();
        state_ = State::Inside;
      } else if (state_ == State::Inside) {
        state_ = State::Past;
      }
      return;
    }
    // Once missing_ reaches zero, later pairs are skipped without being upper-cased.
    if (state_ != State::Inside || line.Kind != LineKind::Pair || missing_ == 0) return;
    // Null means the name is too long to equal any queried name, so no case mapping is spent on
    // it.
    const std::u16string* upper = upper_caser_.Upper(text_, line.Name, query_.Longest);
    if (upper == nullptr) return;
    // The loop does not stop at a match: duplicate queried keys each get the same pair, and
    // missing_, which started at Keys.size(), drops once for each.
    for (std::size_t k = 0; k < query_.Keys.size(); ++k) {
      if (!found_->Keys[k] && *upper == query_.Keys[k]) {
        found_->Keys[k] = Entry{line.Name, line.Value, line.Number};
        --missing_;
      }
    }
  }

  std::optional<Section> Found() && { return std::move(found_); }

 private:
  enum class State { Seeking, Inside, Past };

  bool NameIs(Span name, const std::u16string& upper_wanted) {
    const std::u16string* upper = upper_caser_.Upper(text_, name, upper_wanted.size());
    return upper != nullptr && *upper == upper_wanted;
  }

  const Text& text_;
  const Query& query_;
  NameUpperCaser upper_caser_;
  State state_ = State::Seeking;
  std::optional<Section> found_;
  std::size_t missing_ = 0;  // keys of the found section without a pair yet
};

}  // namespace

Model ModelFromBytes(std::string bytes, const Query& query) {
  Model model;
  model.Bytes = std::move(bytes);
  model.Info.FileRead = true;
  const TextPlace place = PlaceText(model.Bytes, model.Info);
  model.TextBegin = place.Begin;
  model.TextEnd = place.End;

  const Text text = TextOf(model);
  QueriedLines lines(text, query);
  const LineTotals totals = ForEachLine(text, lines);
  model.Info.LineCount = totals.LineCount;
  // NulLine is recorded only when PlaceText found the text ending at a NUL.
  if (place.EndsAtNul) model.Info.NulLine = totals.EndLine;
  model.Found = std::move(lines).Found();
  return model;
}

Model LoadModel(std::u16string_view path, const Query& query) {
  if (path.empty()) return {};
  const std::optional<std::string> utf8 = ToUtf8(path);
  if (!utf8) return {};
  std::optional<std::string> bytes = ReadSettingsFile(*utf8);
  if (!bytes) return {};
  return ModelFromBytes(std::move(*bytes), query);
}

}  // namespace ini
