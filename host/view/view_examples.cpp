/*
 * Serves the compiled-in example settings files to the page and applies one on request. Each
 * example is parsed with "." as its separator, and its eight values are then spelled again with
 * the view's locale separator. ExamplesJson shows those same texts, and StartFromExample writes
 * them. Starting from an example hands the texts to EditSettings, along with the caller's
 * fingerprint.
 */
#include "view/view_examples.h"

#include <nlohmann/json.hpp>

#include <vector>

#include "core/terminal_text.h"
#include "core/utf_text.h"
#include "diagnostics/diagnostics.h"
#include "diagnostics/diagnostics_format.h"
#include "view/view_page.h"

namespace {

const PageAsset* FindExample(std::string_view name) {
  for (const PageAsset& example : ExampleFiles()) {
    if (example.Name == name) return &example;
  }
  return nullptr;
}

// The example's eight values, spelled for the settings file in this locale.
// The examples are written with "." as their decimal separator.
std::vector<ValueText> ExampleValues(const ViewSource& source, const PageAsset& example) {
  const SettingsExplanation read = ExplainSettingsBytes(example.Bytes, u".", std::string(example.Name));
  // A separator that is not valid UTF-8 falls back to ".".
  const std::u16string separator = Utf16FromUtf8(source.DecimalSeparator).value_or(u".");
  std::vector<ValueText> values;
  for (const settings::SetupKey& key : settings::SetupKeys) {
    values.push_back({Printable(key.Name), SetupValueText(read.Values, key.Field, separator)});
  }
  return values;
}

// The comment lines the example opens with, as one sentence or two.
std::string About(std::string_view bytes) {
  std::string about;
  // Only the leading lines that start with ';' count, and the first other line ends the text. For
  // example, ";  A knot\r\n; twisted\n[x]" gives "A knot twisted".
  while (!bytes.empty() && bytes.front() == ';') {
    const std::size_t end = bytes.find('\n');
    // A last line with no newline is taken to the end of the bytes.
    std::string_view line = bytes.substr(1, end == std::string_view::npos ? std::string_view::npos : end - 1);
    while (!line.empty() && (line.back() == '\r' || line.back() == ' ')) line.remove_suffix(1);
    while (!line.empty() && line.front() == ' ') line.remove_prefix(1);
    if (!about.empty()) about += ' ';
    about.append(line);
    bytes = end == std::string_view::npos ? std::string_view() : bytes.substr(end + 1);
  }
  return about;
}

}  // namespace

std::string ExamplesJson(const ViewSource& source) {
  nlohmann::ordered_json examples = nlohmann::ordered_json::array();
  for (const PageAsset& example : ExampleFiles()) {
    // ordered_json keeps the keys in SetupKeys order instead of sorting them.
    nlohmann::ordered_json values = nlohmann::ordered_json::object();
    for (const ValueText& value : ExampleValues(source, example)) values[value.Key] = value.Text;
    examples.push_back({{"name", example.Name}, {"about", About(example.Bytes)}, {"values", values}});
  }
  return examples.dump();
}

SettingWrite StartFromExample(ViewSource& source, std::string_view name, std::string_view fingerprint) {
  const PageAsset* const example = FindExample(name);
  if (example == nullptr) throw EditRefused("\"" + PrintableText(name) + "\" is not one of the examples");
  std::string label = "the values of ";
  label.append(example->Name);
  return EditSettings(source, ExampleValues(source, *example), fingerprint, label);
}
