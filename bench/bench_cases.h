// The settings files the benchmarks generate from: the round tube and a
// twisted hexagon with straight sides on each of the three grid shapes, all
// eight keys written out as a host writes them.
#pragma once

#include <array>
#include <string>
#include <string_view>
#include <vector>

namespace bench {

struct SettingsCase {
  std::string_view Name;  // "round/33x33", "hexagon/65x17", …
  std::string_view Text;  // the file's bytes
};

inline constexpr std::array<SettingsCase, 6> SettingsCases{{
    {"round/33x33",
     "[Setup]\nType=0\nAspect rate=0\nCount=2\nR1=20\nR2=10\nColumns=0\nTwsit=0\nCrystallized=1\n"},
    {"round/65x17",
     "[Setup]\nType=0\nAspect rate=1\nCount=2\nR1=20\nR2=10\nColumns=0\nTwsit=0\nCrystallized=1\n"},
    {"round/129x9",
     "[Setup]\nType=0\nAspect rate=2\nCount=2\nR1=20\nR2=10\nColumns=0\nTwsit=0\nCrystallized=1\n"},
    {"hexagon/33x33",
     "[Setup]\nType=0\nAspect rate=0\nCount=2\nR1=20\nR2=14\nColumns=6\nTwsit=1\nCrystallized=0\n"},
    {"hexagon/65x17",
     "[Setup]\nType=0\nAspect rate=1\nCount=2\nR1=20\nR2=14\nColumns=6\nTwsit=1\nCrystallized=0\n"},
    {"hexagon/129x9",
     "[Setup]\nType=0\nAspect rate=2\nCount=2\nR1=20\nR2=14\nColumns=6\nTwsit=1\nCrystallized=0\n"},
}};

// The case the floor, the host and the peer comparison are measured on: the
// default ring.
inline constexpr std::string_view DefaultCase = "round/33x33";

// Changes of a case's settings that a user makes and whose angles are new:
// Type 0 to 7 with Count 1 to 4 (new sweep and winding steps: new row
// angles), or Twsit -17 to -2 and 2 to 17 (new polygon vertex angles, the
// row angles kept). Each gives some thirty variants; taken in turn, every
// variant's table has been pushed out of the four kept slots of its kind by
// the others before it comes round again.
enum class Change { TypeOrCount, Twist };

// The file texts of the case's variants for `change`, the case's own
// settings left out.
std::vector<std::string> VariantTexts(const SettingsCase& settings, Change change);

// A folder of its own under the system's temporary directory holding one
// settings file per case and per variant, read once so that its pages are cached; removed
// when the program ends.
class SettingsFiles {
 public:
  SettingsFiles();
  ~SettingsFiles();
  SettingsFiles(const SettingsFiles&) = delete;
  SettingsFiles& operator=(const SettingsFiles&) = delete;

  const std::string& Folder() const { return folder_; }
  // The file of the case named `name`, and those of its variants for `change`.
  std::string PathOf(std::string_view name) const;
  std::vector<std::string> VariantPaths(std::string_view name, Change change) const;

 private:
  std::string folder_;
};

// The one set of files of this program run.
const SettingsFiles& Files();

}  // namespace bench
