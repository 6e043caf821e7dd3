// What the host's files say about themselves, run as a user runs it: the
// real size (`--size`), read back from each format; what made a file, read
// back and regenerated from; --version and the man page.
#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <cstring>
#include <filesystem>
#include <limits>
#include <nlohmann/json.hpp>
#include <string>
#include <vector>

#include "support/host_command_runner.h"
#include "support/plugin_fixture.h"
#include "support/three_mf_read.h"

namespace {

namespace fs = std::filesystem;
using host_testing::CommandResult;
using host_testing::ReadFile;
using host_testing::RunMerovane;
using host_testing::RunProgram;
using testing_support::TempDir;

const std::string Examples = std::string(MEROVANE_SOURCE_DIR) + "/examples";

using Extents = std::array<double, 3>;

template <typename Points>
Extents ExtentsOf(const Points& points) {
  Extents low, high;
  low.fill(std::numeric_limits<double>::infinity());
  high.fill(-std::numeric_limits<double>::infinity());
  for (const auto& point : points) {
    for (int axis = 0; axis < 3; ++axis) {
      low[axis] = std::min(low[axis], static_cast<double>(point[axis]));
      high[axis] = std::max(high[axis], static_cast<double>(point[axis]));
    }
  }
  return {high[0] - low[0], high[1] - low[1], high[2] - low[2]};
}

double Largest(const Extents& extents) { return *std::max_element(extents.begin(), extents.end()); }

// The corners of a binary STL's facets.
std::vector<std::array<float, 3>> StlCorners(const std::string& bytes) {
  std::uint32_t count = 0;
  std::memcpy(&count, bytes.data() + 80, 4);
  std::vector<std::array<float, 3>> corners;
  for (std::uint32_t f = 0; f < count; ++f) {
    for (int corner = 0; corner < 3; ++corner) {
      std::array<float, 3> point;
      std::memcpy(point.data(), bytes.data() + 84 + 50 * f + 12 + 12 * corner, 12);
      corners.push_back(point);
    }
  }
  return corners;
}

// The JSON chunk of a .glb.
nlohmann::json GlbJson(const std::string& bytes) {
  std::uint32_t length = 0;
  std::memcpy(&length, bytes.data() + 12, 4);
  return nlohmann::json::parse(bytes.substr(20, length));
}

// The extents of a .glb's points, from its position accessor's bounds.
Extents GlbExtents(const std::string& bytes) {
  const nlohmann::json accessor = GlbJson(bytes)["accessors"][0];
  Extents extents;
  for (int axis = 0; axis < 3; ++axis) {
    extents[axis] = accessor["max"][axis].get<double>() - accessor["min"][axis].get<double>();
  }
  return extents;
}

struct SizeCase {
  const char* Name;
  const char* Size;           // nullptr: no --size
  double Millimetres;         // the largest extent asked for; 0: grid units
  const char* SummaryWords;   // in the summary's size line
};

class RealSize : public testing::TestWithParam<SizeCase> {};

TEST_P(RealSize, LargestExtentInEachFormatsUnit) {
  const SizeCase& c = GetParam();
  TempDir dir;
  std::vector<std::string> arguments{"generate", Examples + "/trefoil.ini", "-o", "m.3mf",
                                     "-o",       "m.stl",                   "-o", "m.glb"};
  if (c.Size != nullptr) arguments.insert(arguments.end(), {"--size", c.Size});
  const CommandResult run = RunMerovane(arguments, dir.Path);
  ASSERT_EQ(run.ExitCode, 0) << run.Err;

  // The trefoil's grid is 1.87454 units across in x, its largest extent.
  const double grid_largest = 1.87454009;
  const double millimetres = c.Size != nullptr ? c.Millimetres : grid_largest;
  const three_mf_testing::ThreeMfContents three_mf = three_mf_testing::ReadThreeMf((dir.Path / "m.3mf").string());
  ASSERT_EQ(three_mf.Error, "");
  EXPECT_EQ(three_mf.Unit, static_cast<DWORD>(NMR::MODELUNIT_MILLIMETER));
  // lib3mf writes 6 decimals: within a micrometre.
  EXPECT_NEAR(Largest(ExtentsOf(three_mf.Vertices)), millimetres, 2e-6);
  EXPECT_NEAR(Largest(ExtentsOf(StlCorners(ReadFile(dir.Path / "m.stl")))), millimetres, millimetres * 1e-6);
  const double metres = c.Size != nullptr ? c.Millimetres / 1000 : grid_largest;
  EXPECT_NEAR(Largest(GlbExtents(ReadFile(dir.Path / "m.glb"))), metres, metres * 1e-6);

  // The command without a name writes the .glb and states the size.
  std::vector<std::string> summary_arguments{Examples + "/trefoil.ini", "--out", "o"};
  if (c.Size != nullptr) summary_arguments.insert(summary_arguments.end(), {"--size", c.Size});
  const CommandResult summary = RunMerovane(summary_arguments, dir.Path);
  ASSERT_EQ(summary.ExitCode, 0) << summary.Err;
  EXPECT_NE(summary.Out.find(std::string("\nsize      ") + c.SummaryWords), std::string::npos) << summary.Out;
  EXPECT_NEAR(Largest(GlbExtents(ReadFile(dir.Path / "o" / "trefoil.glb"))), metres, metres * 1e-6);
}

INSTANTIATE_TEST_SUITE_P(
    Size, RealSize,
    testing::Values(SizeCase{"millimetres", "60mm", 60, "60 mm largest extent (x 60 mm, y 58.6 mm, z 16 mm)"},
                    SizeCase{"centimetres", "2.5cm", 25, "25 mm largest extent (x 25 mm,"},
                    SizeCase{"inches", "1in", 25.4, "25.4 mm largest extent (x 25.4 mm,"},
                    SizeCase{"fraction_without_integer_part", "0.5mm", 0.5, "0.5 mm largest extent"},
                    SizeCase{"grid_units", nullptr, 0, "grid units, largest extent 1.87 (x 1.87, y 1.83, z 0.5)"}),
    [](const testing::TestParamInfo<SizeCase>& info) { return std::string(info.param.Name); });

TEST(Size, AnythingButANumberWithItsUnitIsRefused) {
  TempDir dir;
  for (const char* size : {"60", "60 mm", "-1mm", "0mm", "0.0cm", "1e2mm", "60MM", "1m", "mm", "1.2.3mm", "+5mm",
                           "inf mm", "1in ", ""}) {
    const CommandResult run = RunMerovane({"generate", "-o", "m.glb", "--size", size}, dir.Path);
    EXPECT_NE(run.ExitCode, 0) << size;
    EXPECT_EQ(run.Err.rfind(std::string("merovane: --size ") + size + ": ", 0), 0u) << run.Err;
    EXPECT_EQ(std::count(run.Err.begin(), run.Err.end(), '\n'), 1) << run.Err;
    EXPECT_FALSE(fs::exists(dir.Path / "m.glb")) << size;
  }
}

// Runs merovane with LC_ALL set to `locale` (compiled into the build tree).
CommandResult RunMerovaneIn(const std::string& locale, std::vector<std::string> arguments, const fs::path& folder) {
  arguments.insert(arguments.begin(), {"env", "LC_ALL=" + locale, std::string("LOCPATH=") + MEROVANE_TEST_LOCALE_DIR,
                                       MEROVANE_HOST_PATH});
  return RunProgram(std::move(arguments), folder);
}

// Every example and the built-in defaults: generated again from the
// settings a .glb and a .3mf carry, the exact points and every file come out
// byte for byte as the first time, which the private copy of the settings
// does not outlive.
TEST(Provenance, GeneratingAgainFromGlbOr3mfGivesTheSameBytes) {
  std::vector<std::string> sources{""};
  for (const fs::directory_entry& entry : fs::directory_iterator(Examples)) sources.push_back(entry.path().string());
  for (const std::string& source : sources) {
    SCOPED_TRACE(source.empty() ? "the built-in defaults" : source);
    TempDir dir;
    fs::create_directory(dir.Path / "tmp");
    const std::vector<std::string> outputs{"-o", "m.txt", "-o", "m.stl", "-o", "m.ply", "-o", "m.obj"};
    std::vector<std::string> first{"generate", "-o", "m.glb", "-o", "m.3mf"};
    if (!source.empty()) first.push_back(source);
    first.insert(first.end(), outputs.begin(), outputs.end());
    const CommandResult made = RunMerovane(first, dir.Path);
    ASSERT_EQ(made.ExitCode, 0) << made.Err;
    for (const char* from : {"m.glb", "m.3mf"}) {
      const fs::path again = dir.Path / (std::string("again-") + from);
      fs::create_directory(again);
      const CommandResult run = RunProgram({"env", "TMPDIR=" + (dir.Path / "tmp").string(), MEROVANE_HOST_PATH,
                                            "generate", "-q", "../" + std::string(from), "-o", "m.glb", "-o", "m.3mf",
                                            "-o", "m.txt", "-o", "m.stl", "-o", "m.ply", "-o", "m.obj"},
                                           again);
      ASSERT_EQ(run.ExitCode, 0) << from << ": " << run.Err;
      for (const char* file : {"m.txt", "m.glb", "m.3mf", "m.stl", "m.ply", "m.obj", "m.mtl"}) {
        EXPECT_TRUE(ReadFile(dir.Path / file) == ReadFile(again / file)) << file << " generated again from " << from;
      }
    }
    EXPECT_TRUE(fs::is_empty(dir.Path / "tmp")) << "a private copy of the settings was left behind";
  }
}

// What `explain` shows of a record: the values, the file's name, the
// separator, the library and this program's version; then the recorded
// settings, explained.
TEST(Provenance, ExplainShowsTheRecordAndTheRecordedSettings) {
  TempDir dir;
  const std::string settings = dir.Write("odd name.ini", "[Setup]\nR1=12.5\nColumns=4\nTwist=1\n");
  ASSERT_EQ(RunMerovane({"generate", settings, "-o", "m.glb", "-o", "m.3mf", "--size", "1in"}, dir.Path).ExitCode, 0);
  for (const char* file : {"m.glb", "m.3mf"}) {
    const CommandResult run = RunMerovane({"explain", file}, dir.Path);
    ASSERT_EQ(run.ExitCode, 0) << run.Err;
    const std::vector<std::string> expected_lines{std::string("what made ") + file,
                                                  std::string("merovane ") + MEROVANE_VERSION,
                                                  "\"Merovane\",9, dated 2026-",
                                                  "odd name.ini, 34 bytes",
                                                  "decimal separator \".\"",
                                                  "R1 12.5",
                                                  "Columns 4",
                                                  "1in largest extent",
                                                  std::string("settings file odd name.ini (in ") + file + ")",
                                                  "R1            12.5  from line 2",
                                                  "\"Twist\" is not a key the library reads",
                                                  // what the recorded settings draw, generated again
                                                  "shape\n  unknot T(1,1)"};
    for (const std::string& expected : expected_lines) {
      EXPECT_NE(run.Out.find(expected), std::string::npos) << expected << "\n" << run.Out;
    }
    const CommandResult json = RunMerovane({"explain", "--json", file}, dir.Path);
    ASSERT_EQ(json.ExitCode, 0) << json.Err;
    const nlohmann::json document = nlohmann::json::parse(json.Out);
    EXPECT_EQ(document["madeBy"]["settings"]["file"], "odd name.ini");
    EXPECT_EQ(document["madeBy"]["settings"]["values"]["R1"], 12.5);
    EXPECT_EQ(document["settings"]["keys"][3]["value"], 12.5) << document["settings"]["keys"][3];
    EXPECT_EQ(document["settings"]["shape"]["knot"]["name"], "unknot") << document["settings"]["shape"];
  }
}

// Every format carries the record: the STL header its short form; OBJ and
// PLY's header comment lines, 3MF a part of its package (with a content
// type, as every part needs), the same record as the glTF's.
TEST(Provenance, EveryFormatCarriesTheRecord) {
  TempDir dir;
  const CommandResult run = RunMerovane({"generate", Examples + "/trefoil.ini", "-o", "m.glb", "-o", "m.stl", "-o",
                                         "m.obj", "-o", "m.ply", "-o", "m.3mf"},
                                        dir.Path);
  ASSERT_EQ(run.ExitCode, 0) << run.Err;
  const std::string stl = ReadFile(dir.Path / "m.stl");
  EXPECT_EQ(stl.substr(0, 80).c_str(),
            std::string("merovane ") + MEROVANE_VERSION + " 1 0 2 24 8 0 0 1 sep . size grid trefoil.ini");
  const nlohmann::json glb = GlbJson(ReadFile(dir.Path / "m.glb"))["asset"]["extras"]["merovane"];
  EXPECT_EQ(glb["settings"]["file"], "trefoil.ini");
  for (const auto& [file, prefix] : {std::pair{"m.obj", "\n# made by: "}, std::pair{"m.ply", "\ncomment made by: "}}) {
    // The record's lines, joined in order; none longer than a fixed-buffer reader takes.
    const std::string text = ReadFile(dir.Path / file);
    std::string joined;
    for (std::size_t at = text.find(prefix); at != std::string::npos; at = text.find(prefix, at + 1)) {
      const std::size_t start = at + std::strlen(prefix);
      const std::size_t end = text.find('\n', start);
      EXPECT_LE(end - (at + 1), 200u) << file;
      joined += text.substr(start, end - start);
    }
    ASSERT_FALSE(joined.empty()) << file;
    nlohmann::json record = nlohmann::json::parse(joined);
    record.erase("size");  // glTF leaves a null member out
    EXPECT_EQ(record, glb) << file;
  }
  const CommandResult part = RunProgram({"unzip", "-p", "m.3mf", "Metadata/merovane-provenance.json"}, dir.Path);
  ASSERT_EQ(part.ExitCode, 0) << part.Err;
  nlohmann::json record = nlohmann::json::parse(part.Out);
  record.erase("size");
  EXPECT_EQ(record, glb);
  const CommandResult types = RunProgram({"unzip", "-p", "m.3mf", "[[]Content_Types].xml"}, dir.Path);
  EXPECT_NE(types.Out.find("<Default Extension=\"json\" ContentType=\"application/json\" />"), std::string::npos)
      << types.Out;
}

// Regenerating where the decimal separator differs: refused, naming each
// value that would read differently, when the settings hold a fraction;
// done, byte for byte, when no value changes.
TEST(Provenance, AnotherDecimalSeparatorIsRefusedWhenAValueWouldChange) {
  TempDir dir;
  dir.Write("fraction.ini", "[Setup]\nR1=12.5\nR2=7\n");
  dir.Write("whole.ini", "[Setup]\nR1=24\nType=1\n");
  dir.Write("komma.ini", "[Setup]\nR1=12,5\n");
  ASSERT_EQ(RunMerovane({"generate", "fraction.ini", "-o", "fraction.glb"}, dir.Path).ExitCode, 0);
  ASSERT_EQ(RunMerovane({"generate", "whole.ini", "-o", "whole.glb", "-o", "whole.txt"}, dir.Path).ExitCode, 0);
  ASSERT_EQ(RunMerovaneIn("de_DE.UTF-8", {"generate", "komma.ini", "-o", "komma.glb"}, dir.Path).ExitCode, 0);

  const CommandResult refused = RunMerovaneIn("de_DE.UTF-8", {"generate", "fraction.glb", "-o", "a.stl"}, dir.Path);
  EXPECT_EQ(refused.ExitCode, 1);
  EXPECT_NE(refused.Err.find("R1 would read 20 (its value does not convert) instead of 12.5"), std::string::npos)
      << refused.Err;
  EXPECT_EQ(refused.Err.find("R2"), std::string::npos) << "R2 = 7 reads the same: " << refused.Err;
  EXPECT_NE(refused.Err.find("decimal separator \".\" and this locale's is \",\""), std::string::npos) << refused.Err;
  EXPECT_EQ(std::count(refused.Err.begin(), refused.Err.end(), '\n'), 1) << refused.Err;
  EXPECT_FALSE(fs::exists(dir.Path / "a.stl"));
  const CommandResult back = RunMerovaneIn("C.UTF-8", {"generate", "komma.glb", "-o", "b.stl"}, dir.Path);
  EXPECT_NE(back.Err.find("R1 would read 20 (its value does not convert) instead of 12,5"), std::string::npos)
      << back.Err;
  const CommandResult explained = RunMerovaneIn("de_DE.UTF-8", {"explain", "fraction.glb"}, dir.Path);
  EXPECT_NE(explained.Out.find("would change values:\n             R1 would read 20"), std::string::npos)
      << explained.Out;

  const CommandResult same = RunMerovaneIn("de_DE.UTF-8", {"generate", "whole.glb", "-o", "again.txt"}, dir.Path);
  ASSERT_EQ(same.ExitCode, 0) << same.Err;
  EXPECT_TRUE(ReadFile(dir.Path / "whole.txt") == ReadFile(dir.Path / "again.txt"));
}

struct BrokenCase {
  const char* Name;
  const char* From;  // replaced in the .gltf's text, once
  const char* To;
  const char* Message;
};

class BrokenRecords : public testing::TestWithParam<BrokenCase> {};

// A file without a record, or with a broken one: one message naming the
// file and the reason, from explain and from generate, and nothing written.
TEST_P(BrokenRecords, GiveOneMessageNamingTheFile) {
  const BrokenCase& c = GetParam();
  TempDir dir;
  dir.Write("half.ini", "[Setup]\nR1=12.5\n");
  ASSERT_EQ(RunMerovane({"generate", "half.ini", "-o", "m.gltf"}, dir.Path).ExitCode, 0);
  std::string text = ReadFile(dir.Path / "m.gltf");
  const std::size_t at = text.find(c.From);
  ASSERT_NE(at, std::string::npos) << c.From << " in " << text.substr(0, 600);
  text.replace(at, std::strlen(c.From), c.To);
  dir.Write("m.gltf", text);
  for (const std::vector<std::string>& arguments :
       {std::vector<std::string>{"explain", "m.gltf"}, std::vector<std::string>{"generate", "m.gltf", "-o", "x.stl"}}) {
    const CommandResult run = RunMerovane(arguments, dir.Path);
    EXPECT_EQ(run.ExitCode, 1) << arguments[0];
    EXPECT_EQ(run.Err.rfind("merovane: cannot read ", 0), 0u) << run.Err;
    EXPECT_NE(run.Err.find("m.gltf"), std::string::npos) << run.Err;
    EXPECT_NE(run.Err.find(c.Message), std::string::npos) << run.Err;
    EXPECT_EQ(std::count(run.Err.begin(), run.Err.end(), '\n'), 1) << run.Err;
    EXPECT_EQ(run.Out, "") << arguments[0];
    EXPECT_FALSE(fs::exists(dir.Path / "x.stl"));
  }
}

INSTANTIATE_TEST_SUITE_P(
    Provenance, BrokenRecords,
    testing::Values(
        BrokenCase{"no_record", "\"merovane\"", "\"someone\"", "holds no record of it (no asset.extras.merovane)"},
        BrokenCase{"not_gltf", "{", "[", "cannot read m.gltf: "},
        BrokenCase{"later_record_version", "\"record\": 1", "\"record\": 2", "record version 2"},
        BrokenCase{"value_missing", "\"Twsit\"", "\"Twist\"", "\"Twsit\" is missing"},
        BrokenCase{"integer_out_of_range", "\"Count\": 2", "\"Count\": 4294967296", "out of the 32-bit range"},
        BrokenCase{"fraction_for_an_integer", "\"Count\": 2", "\"Count\": 2.5", "\"Count\" is not an integer"},
        BrokenCase{"value_of_another_type", "\"Crystallized\": true", "\"Crystallized\": 1", "not true or false"},
        BrokenCase{"character_that_is_no_byte", "[Setup]", "[\u0100Setup]", "above U+00FF"},
        BrokenCase{"values_not_what_the_bytes_read", "\"R1\": 12.5", "\"R1\": 12.25",
                   "the recorded values are not what its settings bytes read"},
        BrokenCase{"bad_size", "\"version\": \"", "\"size\": \"60\", \"version\": \"", "\"size\": --size 60"}),
    [](const testing::TestParamInfo<BrokenCase>& info) { return std::string(info.param.Name); });

// --version, on the program and on every command, before any required
// argument is missed: this program's version, and the library's when it
// loads.
TEST(Version, ProgramAndEveryCommandTellTheirVersionAndTheLibrarys) {
  TempDir dir;
  const std::string program = std::string("merovane ") + MEROVANE_VERSION + "\n";
  for (const char* command : {"", "generate", "preview", "gallery", "explain", "info"}) {
    std::vector<std::string> arguments;
    if (*command != 0) arguments.push_back(command);
    arguments.push_back("--version");
    const CommandResult run = RunMerovane(arguments, dir.Path);
    EXPECT_EQ(run.ExitCode, 0) << command << ": " << run.Err;
    EXPECT_EQ(run.Out.rfind(program + "library  \"Merovane\",9, dated 2026-12-14T09:30:00.000 (", 0), 0u)
        << command << ": " << run.Out;
  }
  const CommandResult without = RunMerovane({"--library", "missing.so", "generate", "--version"}, dir.Path);
  EXPECT_EQ(without.ExitCode, 0) << without.Err;
  EXPECT_EQ(without.Out.rfind(program + "library  not loaded: cannot load library missing.so", 0), 0u) << without.Out;
}

}  // namespace
