// The project's layout rules, read off the source tree:
// - no two units (a .cpp with its header) include each other in a circle;
// - each top folder uses only what it may: include/ nothing, ini/ itself,
//   settings/ ini/, plugin/ settings/ and include/, host/ include/ and
//   settings/ (and through it ini/), never the library's sources in plugin/;
// - the host's rooms use only the rooms before them, in the one order
//   host/CMakeLists.txt adds them in: by their includes and by the
//   libraries their CMakeLists.txt link;
// - the INI reader in ini/ knows no key of the settings file: the key table
//   lives in settings/.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <functional>
#include <fstream>
#include <map>
#include <optional>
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

namespace {

// The host's rooms in the order host/CMakeLists.txt adds them: the one list
// of that order, which the build follows too.
std::vector<std::string> HostRooms() {
  static const std::regex add_subdirectory(R"re(^\s*add_subdirectory\(\s*(\w+)\s*\))re");
  std::vector<std::string> rooms;
  std::istringstream lines(ReadText(Root / "host" / "CMakeLists.txt"));
  for (std::string line; std::getline(lines, line);) {
    std::smatch match;
    if (std::regex_search(line, match, add_subdirectory)) rooms.push_back(match[1].str());
  }
  return rooms;
}

// The room of a file under host/ ("mesh" for host/mesh/mesh_build.h), or
// nothing for a file elsewhere.
std::optional<std::string> RoomOf(const fs::path& file) {
  auto part = file.begin();
  if (part == file.end() || *part != "host" || ++part == file.end() || std::next(part) == file.end()) {
    return std::nullopt;
  }
  return part->string();
}

std::size_t IndexOf(const std::vector<std::string>& rooms, const std::string& room) {
  return static_cast<std::size_t>(std::find(rooms.begin(), rooms.end(), room) - rooms.begin());
}

}  // namespace

TEST(Layout, EveryHostRoomIsListedOnce) {
  const std::vector<std::string> rooms = HostRooms();
  ASSERT_FALSE(rooms.empty()) << "host/CMakeLists.txt adds no room";
  std::set<std::string> folders;
  for (const auto& entry : fs::directory_iterator(Root / "host")) {
    if (entry.is_directory()) folders.insert(entry.path().filename().string());
  }
  EXPECT_EQ(std::set<std::string>(rooms.begin(), rooms.end()), folders)
      << "the rooms host/CMakeLists.txt adds are not host/'s folders";
  EXPECT_EQ(std::set<std::string>(rooms.begin(), rooms.end()).size(), rooms.size()) << "a room is added twice";
}

TEST(Layout, EachTopFolderIncludesOnlyWhatItMay) {
  const std::map<std::string, std::set<std::string>> allowed = {
      {"include", {"include"}},
      {"ini", {"ini"}},
      {"settings", {"settings", "ini"}},
      {"plugin", {"plugin", "settings", "ini", "include"}},
      {"host", {"host", "settings", "ini", "include"}},
  };
  for (const auto& [folder, may_use] : allowed) {
    for (const fs::path& file : SourceFiles(folder)) {
      for (const fs::path& included : QuotedIncludes(file)) {
        EXPECT_TRUE(may_use.contains(included.begin()->string())) << file << " includes " << included;
      }
    }
  }
}

// A file in a room includes from the rooms before it and its own; mesh/,
// the geometry, knows nothing of the settings diagnostics, the formats or
// one generation.
TEST(Layout, HostIncludesGoDownTheRooms) {
  const std::vector<std::string> rooms = HostRooms();
  for (const fs::path& file : SourceFiles("host")) {
    const std::optional<std::string> room = RoomOf(file);
    ASSERT_TRUE(room) << file << " is in no room";
    const std::size_t own = IndexOf(rooms, *room);
    for (const fs::path& included : QuotedIncludes(file)) {
      const std::optional<std::string> used = RoomOf(included);
      if (!used) continue;  // include/, settings/, ini/: see above
      EXPECT_LE(IndexOf(rooms, *used), own) << file << " (room " << *room << ") includes " << included
                                            << ", from a room after its own in host/CMakeLists.txt";
    }
  }
}

// The libraries a room's CMakeLists.txt links are its own and those of the
// rooms before it, so that no room links one after it (mesh/ no longer
// links the diagnostics).
TEST(Layout, HostLibrariesLinkDownTheRooms) {
  static const std::regex defines(R"re(add_(?:library|executable)\(\s*([\w-]+))re");
  static const std::regex links(R"re(target_link_libraries\(([^)]*)\))re");
  static const std::regex project_library(R"re(\bmerovane[\w-]*)re");
  const std::vector<std::string> rooms = HostRooms();
  std::map<std::string, std::size_t> room_of_target;
  std::vector<std::string> texts;
  for (std::size_t r = 0; r < rooms.size(); ++r) {
    texts.push_back(ReadText(Root / "host" / rooms[r] / "CMakeLists.txt"));
    for (std::sregex_iterator it(texts[r].begin(), texts[r].end(), defines), end; it != end; ++it) {
      room_of_target[(*it)[1].str()] = r;
    }
  }
  for (std::size_t r = 0; r < rooms.size(); ++r) {
    for (std::sregex_iterator call(texts[r].begin(), texts[r].end(), links), end; call != end; ++call) {
      const std::string arguments = (*call)[1].str();
      for (std::sregex_iterator name(arguments.begin(), arguments.end(), project_library); name != end; ++name) {
        const auto found = room_of_target.find(name->str());
        if (found == room_of_target.end()) continue;  // settings/, ini/ or a target of its own call
        EXPECT_LE(found->second, r) << "host/" << rooms[r] << "/CMakeLists.txt links " << name->str() << " of host/"
                                    << rooms[found->second] << "/, a room after its own";
      }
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
