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
  const std::string back{std::istreambuf_iterator<char>(in), {}};
  if (back != text) throw std::runtime_error("cannot write " + path);
}

// `text` with its line "key=..." set to `value`.
std::string WithValue(std::string text, const std::string& key, int value) {
  const std::size_t start = text.find("\n" + key + "=");
  if (start == std::string::npos) throw std::runtime_error("a benchmark case lacks " + key);
  const std::size_t end = text.find('\n', start + 1);
  return text.replace(start + 1, end - start - 1, key + "=" + std::to_string(value));
}

}  // namespace

std::string VariantText(const SettingsCase& settings, int k) {
  std::string text = WithValue(std::string(settings.Text), "Type", k);
  if (!settings.Name.starts_with("round/")) text = WithValue(text, "Twsit", k);
  return text;
}

SettingsFiles::SettingsFiles() {
  std::string pattern = (std::filesystem::temp_directory_path() / "merovane-bench-XXXXXX").string();
  if (mkdtemp(pattern.data()) == nullptr) throw std::runtime_error("cannot make a temporary folder for the benchmarks");
  folder_ = pattern;
  for (const SettingsCase& c : SettingsCases) {
    WriteCached(PathOf(c.Name), std::string(c.Text));
    for (int k = 1; k <= NewSettingsVariants; ++k) WriteCached(PathOf(c.Name, k), VariantText(c, k));
  }
}

SettingsFiles::~SettingsFiles() {
  std::error_code ignored;
  std::filesystem::remove_all(folder_, ignored);
}

std::string SettingsFiles::PathOf(std::string_view name) const {
  std::string file(name);
  for (char& c : file) {
    if (c == '/') c = '-';
  }
  return folder_ + "/" + file + ".ini";
}

std::string SettingsFiles::PathOf(std::string_view name, int variant) const {
  const std::string path = PathOf(name);
  return path.substr(0, path.size() - 4) + "-" + std::to_string(variant) + ".ini";
}

const SettingsFiles& Files() {
  static const SettingsFiles files;
  return files;
}

}  // namespace bench
