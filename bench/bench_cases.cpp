#include "bench_cases.h"

#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <stdexcept>

namespace bench {

SettingsFiles::SettingsFiles() {
  std::string pattern = (std::filesystem::temp_directory_path() / "merovane-bench-XXXXXX").string();
  if (mkdtemp(pattern.data()) == nullptr) throw std::runtime_error("cannot make a temporary folder for the benchmarks");
  folder_ = pattern;
  for (const SettingsCase& c : SettingsCases) {
    const std::string path = PathOf(c.Name);
    std::ofstream(path, std::ios::binary) << c.Text;
    std::ifstream in(path, std::ios::binary);  // into the page cache
    const std::string back{std::istreambuf_iterator<char>(in), {}};
    if (back != c.Text) throw std::runtime_error("cannot write " + path);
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

const SettingsFiles& Files() {
  static const SettingsFiles files;
  return files;
}

}  // namespace bench
