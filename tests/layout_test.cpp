// The project's layout rules, read off the source tree:
// - no two units (a .cpp with its header) include each other in a circle;
// - the host sees the library only through include/merovane.h (and the
//   settings reader), never through the library's own sources in plugin/;
// - the INI reader in ini/ knows no key of the settings file: the key table
//   lives in settings/.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <functional>
#include <fstream>
#include <map>
#include <regex>
#include <set>
#include <sstream>
#include <string>
#include <vector>

namespace fs = std::filesystem;

namespace {

const fs::path Root = MEROVANE_SOURCE_DIR;

// The folders a quoted #include is looked up in, after the including file's
// own folder, as the build's include paths give them.
const std::vector<fs::path> IncludeRoots = {"include", "ini", "settings", "plugin", "host", "tests", "bench", "fuzz"};

std::string ReadText(const fs::path& path) {
  std::ifstream in(path, std::ios::binary);
  std::ostringstream text;
  text << in.rdbuf();
  return text.str();
}

std::vector<fs::path> SourceFiles(const fs::path& folder) {
  std::vector<fs::path> files;
  if (!fs::exists(Root / folder)) return files;
  for (const auto& entry : fs::recursive_directory_iterator(Root / folder)) {
    const std::string ext = entry.path().extension().string();
    if (entry.is_regular_file() && (ext == ".h" || ext == ".cpp" || ext == ".c")) {
      files.push_back(fs::relative(entry.path(), Root));
    }
  }
  return files;
}

// The project files `file` includes with #include "…", resolved.
std::vector<fs::path> QuotedIncludes(const fs::path& file) {
  static const std::regex include_line(R"re(^\s*#\s*include\s*"([^"]+)")re");
  std::vector<fs::path> found;
  std::istringstream lines(ReadText(Root / file));
  for (std::string line; std::getline(lines, line);) {
    std::smatch match;
    if (!std::regex_search(line, match, include_line)) continue;
    const fs::path name = match[1].str();
    std::vector<fs::path> candidates = {file.parent_path() / name};
    for (const fs::path& root : IncludeRoots) candidates.push_back(root / name);
    for (const fs::path& candidate : candidates) {
      if (fs::is_regular_file(Root / candidate)) {
        found.push_back(candidate.lexically_normal());
        break;
      }
    }
  }
  return found;
}

std::vector<fs::path> AllSources() {
  std::vector<fs::path> all;
  for (const fs::path& folder : IncludeRoots) {
    for (const fs::path& file : SourceFiles(folder)) all.push_back(file);
  }
  return all;
}

}  // namespace

// A unit: a source file and its header, named by their common path without
// the extension.
fs::path UnitOf(fs::path file) { return file.replace_extension(); }

bool HasSource(const fs::path& unit) {
  return fs::exists(Root / fs::path(unit.string() + ".cpp")) || fs::exists(Root / fs::path(unit.string() + ".c"));
}

TEST(Layout, NoIncludeCircle) {
  std::map<fs::path, std::vector<fs::path>> includes;
  for (const fs::path& file : AllSources()) includes[file] = QuotedIncludes(file);
  // Units that include each other. A header without a source of its own (a
  // unit's internal declarations, a header-only helper) is looked through:
  // its includes count as the includer's.
  std::map<fs::path, std::vector<fs::path>> edges;
  for (const auto& [file, direct] : includes) {
    std::vector<fs::path> pending = direct;
    std::set<fs::path> seen;
    while (!pending.empty()) {
      const fs::path included = pending.back();
      pending.pop_back();
      if (!seen.insert(included).second) continue;
      if (HasSource(UnitOf(included))) {
        if (UnitOf(included) != UnitOf(file)) edges[UnitOf(file)].push_back(UnitOf(included));
      } else {
        for (const fs::path& next : includes[included]) pending.push_back(next);
      }
    }
  }
  // Depth-first search; a file met again while still on the path closes a circle.
  std::map<fs::path, int> state;  // 0 unseen, 1 on the path, 2 done
  std::vector<fs::path> path;
  std::string circle;
  std::function<void(const fs::path&)> visit = [&](const fs::path& file) {
    state[file] = 1;
    path.push_back(file);
    for (const fs::path& next : edges[file]) {
      if (!circle.empty()) break;
      if (state[next] == 1) {
        for (auto it = std::find(path.begin(), path.end(), next); it != path.end(); ++it) circle += it->string() + " -> ";
        circle += next.string();
      } else if (state[next] == 0) {
        visit(next);
      }
    }
    path.pop_back();
    state[file] = 2;
  };
  for (const auto& [file, _] : edges) {
    if (state[file] == 0 && circle.empty()) visit(file);
  }
  EXPECT_EQ(circle, "") << "units that include each other in a circle";
}

TEST(Layout, HostSeesNothingOfThePluginsSources) {
  for (const fs::path& file : SourceFiles("host")) {
    for (const fs::path& included : QuotedIncludes(file)) {
      EXPECT_NE(*included.begin(), fs::path("plugin")) << file << " includes " << included;
    }
  }
}

TEST(Layout, IniReaderKnowsNoKeyName) {
  // The keys as a settings file spells them, in string literals.
  static const std::regex key_literal(R"re(u?8?"(Type|Aspect rate|Count|R1|R2|Columns|Twsit|Crystallized|Setup)")re",
                                      std::regex::icase);
  for (const fs::path& file : SourceFiles("ini")) {
    const std::string text = ReadText(Root / file);
    std::smatch match;
    EXPECT_FALSE(std::regex_search(text, match, key_literal)) << file << " names the key " << match.str();
  }
}
