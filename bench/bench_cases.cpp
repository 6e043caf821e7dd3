/*
 * Writes the benchmark settings files. On the first call to Files(), a temporary folder is made
 * and each case's text is written there, followed by each of its variants for both kinds of
 * change; every file is read back once. VariantTexts builds variants by rewriting single key
 * lines, and VariantFile names each variant by its index in that list. VariantPaths rebuilds the
 * same list in the same order, so its names match the files the constructor wrote.
 */
#include "bench_cases.h"

#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <stdexcept>

namespace bench {

namespace {

// Writes `text` to `path` and reads it back, which leaves it in the page cache.
void WriteCached(const std::string& path, const std::string& text) {
  std::ofstream(path, std::ios::binary) << text;
  std::ifstream in(path, std::ios::binary);
  // Reading the file back checks that the bytes landed, and it leaves the file in the page cache
  // as well.
  const std::string back{std::istreambuf_iterator<char>(in), {}};
  if (back != text) throw std::runtime_error("cannot write " + path);
}

// `text` with its line "key=..." set to `value`.
std::string WithValue(std::string text, const std::string& key, int value) {
  // Searching for "\nKey=" matches only a whole key at the start of a line, so a key on the file's
  // first line is never found.
  const std::size_t start = text.find("\n" + key + "=");
  if (start == std::string::npos) throw std::runtime_error("a benchmark case lacks " + key);
  const std::size_t end = text.find('\n', start + 1);
  // Replaces the span from just after the newline to the line's end, so both newlines stay; for
  // example, "Count=2" with 3 becomes "Count=3".
  return text.replace(start + 1, end - start - 1, key + "=" + std::to_string(value));
}

}  // namespace

std::vector<std::string> VariantTexts(const SettingsCase& settings, Change change) {
  const std::string own(settings.Text);
  std::vector<std::string> texts;
  if (change == Change::TypeOrCount) {
    for (int type = 0; type <= 7; ++type) {
      for (int count = 1; count <= 4; ++count) texts.push_back(WithValue(WithValue(own, "Type", type), "Count", count));
    }
  } else {
    for (int twist = 2; twist <= 17; ++twist) {
      texts.push_back(WithValue(own, "Twsit", twist));
      texts.push_back(WithValue(own, "Twsit", -twist));
    }
  }
  // Drops any variant equal to the case itself. Every case has Type 0 and Count 2, so that pair
  // goes and 31 of 32 texts stay. Twsit values of ±2 to ±17 never equal a case's 0 or 1, so all 32
  // twist texts stay.
  std::erase(texts, own);
  return texts;
}

namespace {

// The file of variant k for `change`.
std::string VariantFile(const std::string& case_path, Change change, std::size_t k) {
  const char* kind = change == Change::TypeOrCount ? "-type-" : "-twist-";
  // Cuts the trailing ".ini" from the case file: ".../round-33x33.ini" with k 3 becomes
  // ".../round-33x33-type-3.ini".
  return case_path.substr(0, case_path.size() - 4) + kind + std::to_string(k) + ".ini";
}

}  // namespace

SettingsFiles::SettingsFiles() {
  std::string pattern = (std::filesystem::temp_directory_path() / "merovane-bench-XXXXXX").string();
  // mkdtemp fills in the XXXXXX of `pattern` in place, so `pattern` then holds the new folder's
  // name.
  if (mkdtemp(pattern.data()) == nullptr) throw std::runtime_error("cannot make a temporary folder for the benchmarks");
  folder_ = pattern;
  for (const SettingsCase& c : SettingsCases) {
    WriteCached(PathOf(c.Name), std::string(c.Text));
    for (const Change change : {Change::TypeOrCount, Change::Twist}) {
      const std::vector<std::string> texts = VariantTexts(c, change);
      for (std::size_t k = 0; k < texts.size(); ++k) WriteCached(VariantFile(PathOf(c.Name), change, k), texts[k]);
    }
  }
}

SettingsFiles::~SettingsFiles() {
  std::error_code ignored;
  std::filesystem::remove_all(folder_, ignored);
}

std::string SettingsFiles::PathOf(std::string_view name) const {
  std::string file(name);
  for (char& c : file) {
    // Case names contain a slash, so "round/33x33" becomes the flat file "round-33x33.ini" inside
    // the one folder.
    if (c == '/') c = '-';
  }
  return folder_ + "/" + file + ".ini";
}

std::vector<std::string> SettingsFiles::VariantPaths(std::string_view name, Change change) const {
  const SettingsCase* found = nullptr;
  for (const SettingsCase& c : SettingsCases) {
    if (c.Name == name) found = &c;
  }
  if (found == nullptr) throw std::runtime_error("no benchmark case " + std::string(name));
  std::vector<std::string> paths;
  // Counts by rebuilding the texts in the constructor's order, so index k names the file written
  // for variant k.
  for (std::size_t k = 0; k < VariantTexts(*found, change).size(); ++k) {
    paths.push_back(VariantFile(PathOf(name), change, k));
  }
  return paths;
}

const SettingsFiles& Files() {
  // Built on the first call and destroyed at program exit, and its destructor removes the folder.
  static const SettingsFiles files;
  return files;
}

}  // namespace bench
