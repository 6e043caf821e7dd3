// What the host's files say about themselves, run as a user runs it: the
// real size (`--size`), read back from each format; what made a file, read
// back and regenerated from; --version and the man page.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>
#include <zlib.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <csignal>
#include <cstdint>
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
  double Millimetres;         // the largest extent the files get; 0: grid units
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
  const double millimetres = c.Millimetres != 0 ? c.Millimetres : grid_largest;
  const three_mf_testing::ThreeMfContents three_mf = three_mf_testing::ReadThreeMf((dir.Path / "m.3mf").string());
  ASSERT_EQ(three_mf.Error, "");
  EXPECT_EQ(three_mf.Unit, static_cast<DWORD>(NMR::MODELUNIT_MILLIMETER));
  // lib3mf writes 6 decimals: within a micrometre.
  EXPECT_NEAR(Largest(ExtentsOf(three_mf.Vertices)), millimetres, 2e-6);
  EXPECT_NEAR(Largest(ExtentsOf(StlCorners(ReadFile(dir.Path / "m.stl")))), millimetres, millimetres * 1e-6);
  const double metres = c.Millimetres != 0 ? c.Millimetres / 1000 : grid_largest;
  EXPECT_NEAR(Largest(GlbExtents(ReadFile(dir.Path / "m.glb"))), metres, metres * 1e-6);

  // The command without a name writes the .glb and states the size.
  std::vector<std::string> summary_arguments{Examples + "/trefoil.ini", "--out", "o"};
  if (c.Size != nullptr) summary_arguments.insert(summary_arguments.end(), {"--size", c.Size});
  const CommandResult summary = RunMerovane(summary_arguments, dir.Path);
  ASSERT_EQ(summary.ExitCode, 0) << summary.Err;
  EXPECT_NE(summary.Out.find(std::string("\nsize      ") + c.SummaryWords), std::string::npos) << summary.Out;
  EXPECT_NEAR(Largest(GlbExtents(ReadFile(dir.Path / "o" / "trefoil.glb"))), metres, metres * 1e-6);
}

void PrintTo(const SizeCase& c, std::ostream* out) { *out << c.Name; }
INSTANTIATE_TEST_SUITE_P(
    Size, RealSize,
    testing::Values(SizeCase{"millimetres", "60mm", 60, "60 mm largest extent (x 60 mm, y 58.6 mm, z 16 mm)\n"},
                    SizeCase{"centimetres", "2.5cm", 25, "25 mm largest extent (x 25 mm,"},
                    SizeCase{"inches", "1in", 25.4, "25.4 mm largest extent (x 25.4 mm,"},
                    SizeCase{"fraction_without_integer_part", "0.5mm", 0.5, "0.5 mm largest extent"},
                    SizeCase{"default_printing_size", nullptr, 60,
                             "60 mm largest extent (x 60 mm, y 58.6 mm, z 16 mm), the default printing size\n"},
                    SizeCase{"grid_units", "grid", 0, "grid units, largest extent 1.87 (x 1.87, y 1.83, z 0.5)"}),
    [](const testing::TestParamInfo<SizeCase>& info) { return std::string(info.param.Name); });

// Generated again from a file, the size is the recorded one unless --size
// is given: a record in grid units (--size grid, or any file from before
// the default size, whose record has no size) stays in grid units. From a
// .glb's record and from an STL's short form alike.
TEST(Size, GeneratingAgainKeepsTheRecordedSizeUnlessTold) {
  struct Case {
    const char* Name;
    std::vector<std::string> Made;   // --size when the file was made
    std::vector<std::string> Again;  // --size when it is generated again
    double Millimetres;              // the STL's largest extent then; 0: grid units
    const char* SummaryWords;        // the command without a name, with Again
  };
  const double grid_largest = 1.87454009;
  for (const Case& c : {Case{"default_kept", {}, {}, 60, "60 mm largest extent"},
                        Case{"grid_kept", {"--size", "grid"}, {}, 0, "grid units, largest extent 1.87"},
                        Case{"grid_resized", {"--size", "grid"}, {"--size", "1in"}, 25.4, "25.4 mm largest extent"},
                        Case{"default_to_grid", {}, {"--size", "grid"}, 0, "grid units"}}) {
    SCOPED_TRACE(c.Name);
    TempDir dir;
    std::vector<std::string> made{"generate", Examples + "/trefoil.ini", "-o", "m.glb", "-o", "m.stl"};
    made.insert(made.end(), c.Made.begin(), c.Made.end());
    ASSERT_EQ(RunMerovane(made, dir.Path).ExitCode, 0);
    const double expected = c.Millimetres != 0 ? c.Millimetres : grid_largest;
    for (const char* from : {"m.glb", "m.stl"}) {
      std::vector<std::string> again{"generate", "-q", from, "-o", "again.stl"};
      again.insert(again.end(), c.Again.begin(), c.Again.end());
      const CommandResult run = RunMerovane(again, dir.Path);
      ASSERT_EQ(run.ExitCode, 0) << from << ": " << run.Err;
      EXPECT_NEAR(Largest(ExtentsOf(StlCorners(ReadFile(dir.Path / "again.stl")))), expected, expected * 1e-6) << from;
      std::vector<std::string> summary{"-q", from, "--out", "o"};
      summary.insert(summary.end(), c.Again.begin(), c.Again.end());
      const CommandResult shown = RunMerovane(summary, dir.Path);
      ASSERT_EQ(shown.ExitCode, 0) << from << ": " << shown.Err;
      EXPECT_NE(shown.Out.find(std::string("\nsize      ") + c.SummaryWords), std::string::npos) << shown.Out;
    }
  }
}

TEST(Size, AnythingButANumberWithItsUnitIsRefused) {
  TempDir dir;
  for (const char* size : {"60", "60 mm", "-1mm", "0mm", "0.0cm", "1e2mm", "60MM", "1m", "mm", "1.2.3mm", "+5mm",
                           "inf mm", "1in ", "", "GRID", "grid "}) {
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

// A smoothed file records how many times over: generated again from it,
// in every format, the files come out byte for byte, unless --smooth says
// otherwise, which gives what the settings file gives smoothed that way.
// The exact points stay the library's grid whatever the smoothing, and a
// plain file's record is the version it always was.
TEST(Provenance, SmoothingIsRecordedAndUsedAgain) {
  TempDir dir;
  const std::string trefoil = Examples + "/trefoil.ini";
  const std::vector<std::string> outputs{"-o", "m.glb", "-o", "m.3mf", "-o", "m.stl", "-o", "m.ply",
                                         "-o", "m.obj", "-o", "m.txt", "-q"};
  for (const auto& [folder, smooth] : {std::pair{"plain", "1"}, std::pair{"twice", "2"}, std::pair{"smooth", "3"}}) {
    fs::create_directory(dir.Path / folder);
    std::vector<std::string> arguments{"generate", trefoil, "--smooth", smooth};
    arguments.insert(arguments.end(), outputs.begin(), outputs.end());
    const CommandResult made = RunMerovane(arguments, dir.Path / folder);
    ASSERT_EQ(made.ExitCode, 0) << made.Err;
  }
  const fs::path plain = dir.Path / "plain", smooth = dir.Path / "smooth", twice = dir.Path / "twice";
  EXPECT_TRUE(ReadFile(smooth / "m.txt") == ReadFile(plain / "m.txt")) << "the exact points";
  EXPECT_FALSE(ReadFile(smooth / "m.glb") == ReadFile(plain / "m.glb"));
  const std::string smooth_glb = ReadFile(smooth / "m.glb"), plain_glb = ReadFile(plain / "m.glb");
  EXPECT_NE(smooth_glb.find("\"record\":2"), std::string::npos);
  EXPECT_NE(smooth_glb.find("\"smooth\":3"), std::string::npos);
  EXPECT_NE(plain_glb.find("\"record\":1"), std::string::npos);
  EXPECT_EQ(plain_glb.find("\"smooth\""), std::string::npos);
  EXPECT_NE(ReadFile(smooth / "m.stl").find(" smooth 3 sep . "), std::string::npos);
  const CommandResult explained = RunMerovane({"explain", "m.ply"}, smooth);
  EXPECT_NE(explained.Out.find("\n  smoothed   x3\n"), std::string::npos) << explained.Out;

  for (const char* from : {"m.glb", "m.3mf", "m.stl", "m.ply", "m.obj"}) {
    SCOPED_TRACE(from);
    const bool short_form = std::string(from) == "m.stl";
    const fs::path again = dir.Path / (std::string("again-") + from);
    fs::create_directory(again);
    const std::string file = "../smooth/" + std::string(from);
    // As recorded, and told otherwise.
    for (const auto& [smoothing, expected] : {std::pair{"", smooth}, std::pair{"2", twice}, std::pair{"1", plain}}) {
      std::vector<std::string> arguments{"generate", "-q", file, "-o", "m.stl", "-o", "m.glb", "-o", "m.txt"};
      if (*smoothing != 0) arguments.insert(arguments.end(), {"--smooth", smoothing});
      const CommandResult run = RunMerovane(arguments, again);
      ASSERT_EQ(run.ExitCode, 0) << run.Err;
      EXPECT_TRUE(ReadFile(again / "m.stl") == ReadFile(expected / "m.stl")) << "smooth " << smoothing;
      EXPECT_TRUE(ReadFile(again / "m.txt") == ReadFile(expected / "m.txt")) << "smooth " << smoothing;
      if (!short_form) {
        EXPECT_TRUE(ReadFile(again / "m.glb") == ReadFile(expected / "m.glb")) << "smooth " << smoothing;
      }
    }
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
            std::string("merovane ") + MEROVANE_VERSION + " 1 0 2 24 8 0 0 1 sep . size 60mm trefoil.ini");
  const nlohmann::json glb = GlbJson(ReadFile(dir.Path / "m.glb"))["asset"]["extras"]["merovane"];
  EXPECT_EQ(glb["settings"]["file"], "trefoil.ini");
  EXPECT_EQ(glb["size"], "60mm") << "the default printing size, recorded";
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
    EXPECT_EQ(nlohmann::json::parse(joined), glb) << file;
  }
  const CommandResult part = RunProgram({"unzip", "-p", "m.3mf", "Metadata/merovane-provenance.json"}, dir.Path);
  ASSERT_EQ(part.ExitCode, 0) << part.Err;
  EXPECT_EQ(nlohmann::json::parse(part.Out), glb);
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
    EXPECT_EQ(run.Err.rfind("merovane: ", 0), 0u) << run.Err;
    EXPECT_NE(run.Err.find("m.gltf"), std::string::npos) << run.Err;
    EXPECT_NE(run.Err.find(c.Message), std::string::npos) << run.Err;
    EXPECT_EQ(std::count(run.Err.begin(), run.Err.end(), '\n'), 1) << run.Err;
    EXPECT_EQ(run.Out, "") << arguments[0];
    EXPECT_FALSE(fs::exists(dir.Path / "x.stl"));
  }
}

void PrintTo(const BrokenCase& c, std::ostream* out) { *out << c.Name; }
INSTANTIATE_TEST_SUITE_P(
    Provenance, BrokenRecords,
    testing::Values(
        BrokenCase{"no_record", "\"merovane\"", "\"someone\"",
                   "m.gltf is a glTF mesh file without a Merovane record: it has no asset.extras.merovane"},
        BrokenCase{"not_gltf", "{", "[", "cannot read m.gltf: "},
        BrokenCase{"later_record_version", "\"record\": 1", "\"record\": 3", "record version 3"},
        BrokenCase{"smoothed_record_without_smooth", "\"record\": 1", "\"record\": 2", "\"smooth\" is missing"},
        BrokenCase{"smooth_out_of_range", "\"record\": 1", "\"record\": 2, \"smooth\": 9",
                   "\"smooth\" is 9, not 1 to 8"},
        BrokenCase{"value_missing", "\"Twsit\"", "\"Twist\"", "\"Twsit\" is missing"},
        BrokenCase{"integer_out_of_range", "\"Count\": 2", "\"Count\": 4294967296", "out of the 32-bit range"},
        BrokenCase{"fraction_for_an_integer", "\"Count\": 2", "\"Count\": 2.5", "\"Count\" is not an integer"},
        BrokenCase{"value_of_another_type", "\"Crystallized\": true", "\"Crystallized\": 1", "not true or false"},
        BrokenCase{"character_that_is_no_byte", "[Setup]", "[\u0100Setup]", "above U+00FF"},
        BrokenCase{"values_not_what_the_bytes_read", "\"R1\": 12.5", "\"R1\": 12.25",
                   "the recorded values are not what its settings bytes read"},
        BrokenCase{"bad_size", "\"version\": \"", "\"size\": \"60\", \"version\": \"", "\"size\": --size 60"}),
    [](const testing::TestParamInfo<BrokenCase>& info) { return std::string(info.param.Name); });

// A run of the program that the test watches while it runs: its end, its
// output and the most memory it held.
struct WatchedRun {
  int ExitCode = -1;  // -1: ended by a signal
  int Signal = 0;
  std::string Out;
  std::string Err;
  long PeakKilobytes = 0;  // its largest resident set
};

struct WatchedSetup {
  std::vector<std::string> Environment;  // "NAME=value", added to the test's own
  rlim_t AddressSpace = 0;               // above 0: its RLIMIT_AS
};

// The sanitizers reserve terabytes of address space up front, so an
// address-space limit only applies to a plain build.
#if defined(__SANITIZE_ADDRESS__)
constexpr bool AddressSpaceLimits = false;
#else
constexpr bool AddressSpaceLimits = true;
#endif

class WatchedProcess {
 public:
  WatchedProcess(std::vector<std::string> arguments, const fs::path& folder, const WatchedSetup& setup = {})
      : output_(folder / ".watched-out"), errors_(folder / ".watched-err") {
    arguments.insert(arguments.begin(), MEROVANE_HOST_PATH);
    pid_ = fork();
    if (pid_ == 0) {
      if (chdir(folder.c_str()) != 0) _exit(126);
      dup2(open("/dev/null", O_RDONLY), STDIN_FILENO);
      dup2(open(output_.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600), STDOUT_FILENO);
      dup2(open(errors_.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600), STDERR_FILENO);
      for (const std::string& entry : setup.Environment) putenv(const_cast<char*>(entry.c_str()));
      if (setup.AddressSpace > 0) {
        const rlimit limit{setup.AddressSpace, setup.AddressSpace};
        setrlimit(RLIMIT_AS, &limit);
      }
      std::vector<char*> argv;
      for (std::string& argument : arguments) argv.push_back(argument.data());
      argv.push_back(nullptr);
      execv(argv[0], argv.data());
      _exit(127);
    }
  }
  WatchedProcess(const WatchedProcess&) = delete;
  WatchedProcess& operator=(const WatchedProcess&) = delete;
  ~WatchedProcess() {
    if (pid_ > 0) Wait();
  }

  pid_t Pid() const { return pid_; }

  WatchedRun Wait() {
    int status = 0;
    rusage usage{};
    wait4(pid_, &status, 0, &usage);
    pid_ = -1;
    WatchedRun run;
    run.ExitCode = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    run.Signal = WIFSIGNALED(status) ? WTERMSIG(status) : 0;
    run.Out = ReadFile(output_);
    run.Err = ReadFile(errors_);
    run.PeakKilobytes = usage.ru_maxrss;
    fs::remove(output_);
    fs::remove(errors_);
    return run;
  }

 private:
  fs::path output_;
  fs::path errors_;
  pid_t pid_ = -1;
};

WatchedRun RunWatched(std::vector<std::string> arguments, const fs::path& folder, const WatchedSetup& setup = {}) {
  return WatchedProcess(std::move(arguments), folder, setup).Wait();
}

std::size_t LineCount(const std::string& text) { return static_cast<std::size_t>(std::count(text.begin(), text.end(), '\n')); }

// `text` with the first `from` replaced by `to`.
std::string Replaced(std::string text, const std::string& from, const std::string& to) {
  const std::size_t at = text.find(from);
  if (at != std::string::npos) text.replace(at, from.size(), to);
  return text;
}

// `text` without its lines that start with `prefix`.
std::string WithoutLines(const std::string& text, const std::string& prefix) {
  std::string kept;
  for (std::size_t at = 0; at < text.size();) {
    const std::size_t end = std::min(text.find('\n', at), text.size() - 1) + 1;
    if (text.compare(at, prefix.size(), prefix) != 0) kept.append(text, at, end - at);
    at = end;
  }
  return kept;
}

// A ZIP archive made by hand, so that a part can declare sizes and a CRC
// other than its data's: each part stored (method 0) or raw deflate (8).
struct ZipPart {
  std::string Name;
  std::string Data;
  std::uint16_t Method = 0;
  std::uint32_t Crc = 0;
  std::uint32_t DeclaredSize = 0;  // uncompressed
};

std::string ZipArchive(const std::vector<ZipPart>& parts) {
  auto put = [](std::string& out, std::uint64_t value, int bytes) {
    for (int i = 0; i < bytes; ++i, value >>= 8) out += static_cast<char>(value & 0xFF);
  };
  std::string archive, directory;
  for (const ZipPart& part : parts) {
    const std::size_t offset = archive.size();
    for (std::string* header : {&archive, &directory}) {
      const bool central = header == &directory;
      put(*header, central ? 0x02014B50 : 0x04034B50, 4);
      if (central) put(*header, 20, 2);  // made by
      put(*header, 20, 2);               // needed to extract
      put(*header, 0, 2);                // flags
      put(*header, part.Method, 2);
      put(*header, 0, 2);     // time
      put(*header, 0x21, 2);  // date: 1980-01-01
      put(*header, part.Crc, 4);
      put(*header, part.Data.size(), 4);
      put(*header, part.DeclaredSize, 4);
      put(*header, part.Name.size(), 2);
      put(*header, 0, 2);  // extra field
      if (central) {
        put(*header, 0, 2 + 2 + 2 + 4);  // comment, disk, internal and external attributes
        put(*header, offset, 4);
      }
      *header += part.Name;
    }
    archive += part.Data;
  }
  const std::size_t directory_offset = archive.size();
  archive += directory;
  put(archive, 0x06054B50, 4);
  put(archive, 0, 4);  // disks
  put(archive, parts.size(), 2);
  put(archive, parts.size(), 2);
  put(archive, directory.size(), 4);
  put(archive, directory_offset, 4);
  put(archive, 0, 2);  // comment
  return archive;
}

ZipPart StoredPart(const std::string& name, const std::string& data) {
  return {name, data, 0, static_cast<std::uint32_t>(crc32(0, reinterpret_cast<const Bytef*>(data.data()), data.size())),
          static_cast<std::uint32_t>(data.size())};
}

// Raw deflate data that inflates to `mebibytes` MiB of zero bytes, made in
// a moment: one MiB compressed once and flushed so that nothing after it
// refers back into it, repeated, then an empty final block. `crc` gets the
// CRC of what it inflates to.
std::string ZeroBomb(std::size_t mebibytes, std::uint32_t& crc) {
  const std::string zeros(std::size_t{1} << 20, '\0');
  z_stream stream{};
  deflateInit2(&stream, 9, Z_DEFLATED, -15, 9, Z_DEFAULT_STRATEGY);
  auto compress = [&](const std::string& input, int flush) {
    std::string out;
    stream.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(input.data()));
    stream.avail_in = static_cast<uInt>(input.size());
    char buffer[1 << 16];
    do {
      stream.next_out = reinterpret_cast<Bytef*>(buffer);
      stream.avail_out = sizeof buffer;
      deflate(&stream, flush);
      out.append(buffer, sizeof buffer - stream.avail_out);
    } while (stream.avail_out == 0);
    return out;
  };
  const std::string block = compress(zeros, Z_FULL_FLUSH);
  const std::string end = compress("", Z_FINISH);
  deflateEnd(&stream);
  std::string bomb;
  const uLong block_crc = crc32(0, reinterpret_cast<const Bytef*>(zeros.data()), zeros.size());
  uLong total_crc = 0;
  for (std::size_t i = 0; i < mebibytes; ++i) {
    bomb += block;
    total_crc = crc32_combine(total_crc, block_crc, static_cast<z_off_t>(zeros.size()));
  }
  crc = static_cast<std::uint32_t>(total_crc);
  return bomb + end;
}

// A .glb of `json` alone (padded with blanks, as glTF pads its JSON chunk).
std::string GlbOfJson(std::string json) {
  json.resize((json.size() + 3) / 4 * 4, ' ');
  std::string glb(20, '\0');
  const std::uint32_t header[5] = {0x46546C67, 2, static_cast<std::uint32_t>(20 + json.size()),
                                   static_cast<std::uint32_t>(json.size()), 0x4E4F534A};
  std::memcpy(glb.data(), header, sizeof header);
  return glb + json;
}

// The mesh file kinds, their extensions spelled in several cases (the
// format goes by the extension in any case), and how the test takes the
// record out of one.
struct MeshKind {
  const char* Extension;
  const char* Kind;  // in the refusal without a record
};

constexpr std::array<MeshKind, 6> MeshKinds{{{"glb", "a binary glTF mesh file"},
                                              {"gltf", "a glTF mesh file"},
                                              {"3mf", "a 3MF mesh file"},
                                              {"STL", "an STL mesh file"},
                                              {"Ply", "a PLY mesh file"},
                                              {"obj", "an OBJ mesh file"}}};

std::string WithoutRecord(const std::string& extension, const std::string& bytes) {
  if (extension == "glb" || extension == "gltf") return Replaced(bytes, "\"merovane\":", "\"xerovane\":");
  if (extension == "3mf") {
    // The part renamed (a name of the same length) wherever the archive
    // names it.
    std::string renamed = bytes;
    for (std::size_t at; (at = renamed.find("Metadata/merovane-provenance")) != std::string::npos;) {
      renamed.replace(at, 17, "Metadata/xerovane");
    }
    return renamed;
  }
  if (extension == "STL") return std::string("binary STL written by another program") + std::string(43, '\0') +
                                 bytes.substr(80);
  if (extension == "Ply") return WithoutLines(bytes, "comment made by: ");
  return WithoutLines(bytes, "# made by: ");
}

// Every mesh format as the settings of generate and explain. With the
// record its files carry, it generates again exactly what the original
// settings gave: the grid's points to the bit (a float of 17 digits
// included), the size, and every byte of the files (the STL's short form
// too, whose values are written back into a settings file). Without one it
// is refused as what it is, never read as a settings file, and nothing is
// written.
TEST(MeshFilesAsSettings, WithTheRecordGenerateAgainAndWithoutAreRefused) {
  TempDir dir;
  dir.Write("odd.ini", "[Setup]\nType=1\nR1=12.345678901234567\nR2=7.1\nColumns=5\n");
  std::vector<std::string> first{"generate", "odd.ini", "--size", "2.5cm", "-o", "m.txt"};
  for (const MeshKind& mesh : MeshKinds) first.insert(first.end(), {"-o", std::string("m.") + mesh.Extension});
  const CommandResult made = RunMerovane(first, dir.Path);
  ASSERT_EQ(made.ExitCode, 0) << made.Err;
  ASSERT_NE(ReadFile(dir.Path / "m.STL").find("12.345678901234567 7.1"), std::string::npos);
  ASSERT_EQ(RunMerovane({"preview", "odd.ini", "-o", "m.png", "--pixels", "64"}, dir.Path).ExitCode, 0);

  for (const MeshKind& mesh : MeshKinds) {
    const std::string extension = mesh.Extension;
    SCOPED_TRACE(extension);
    const fs::path again = dir.Path / ("again-" + extension);
    fs::create_directory(again);
    const std::string file = "../m." + extension;
    const bool short_form = extension == "STL";
    std::vector<std::string> arguments{"generate", "-q", file, "-o", "m.txt", "-o", "m.STL"};
    if (!short_form) arguments.insert(arguments.end(), {"-o", "m.glb"});
    const CommandResult run = RunMerovane(arguments, again);
    ASSERT_EQ(run.ExitCode, 0) << run.Err;
    EXPECT_EQ(run.Err, "");
    EXPECT_TRUE(ReadFile(again / "m.txt") == ReadFile(dir.Path / "m.txt")) << "the points";
    EXPECT_TRUE(ReadFile(again / "m.STL") == ReadFile(dir.Path / "m.STL")) << "the STL, size and header included";
    if (!short_form) {
      EXPECT_TRUE(ReadFile(again / "m.glb") == ReadFile(dir.Path / "m.glb")) << "the whole record";
    }
    // Every command that draws takes the record the same way.
    const CommandResult drawn = RunMerovane({"preview", "-q", file, "-o", "m.png", "--pixels", "64"}, again);
    ASSERT_EQ(drawn.ExitCode, 0) << drawn.Err;
    EXPECT_TRUE(ReadFile(again / "m.png") == ReadFile(dir.Path / "m.png")) << "the preview";
    const CommandResult sheet = RunMerovane({"gallery", "-q", file, "-o", "g.png", "--pixels", "64"}, again);
    EXPECT_EQ(sheet.ExitCode, 0) << sheet.Err;
    const CommandResult defaults = RunMerovane({"-q", file, "--out", "d"}, again);
    ASSERT_EQ(defaults.ExitCode, 0) << defaults.Err;
    EXPECT_NE(defaults.Out.find("Type 1"), std::string::npos) << defaults.Out;

    const CommandResult explained = RunMerovane({"explain", file}, again);
    ASSERT_EQ(explained.ExitCode, 0) << explained.Err;
    for (const std::string& expected :
         {"what made " + file, std::string("odd.ini"), std::string("R1 12.345678901234567"),
          std::string("2.5cm largest extent"), std::string("shape\n  trefoil T(2,3)")}) {
      EXPECT_NE(explained.Out.find(expected), std::string::npos) << expected << "\n" << explained.Out;
    }

    const std::string bare = "bare." + extension;
    dir.Write(bare, WithoutRecord(extension, ReadFile(dir.Path / ("m." + extension))));
    for (const std::vector<std::string>& refused :
         {std::vector<std::string>{"generate", bare, "-o", "x.glb", "-o", "x.stl"},
          std::vector<std::string>{"explain", bare}, std::vector<std::string>{"explain", "--json", bare},
          std::vector<std::string>{"preview", bare, "-o", "x.png"},
          std::vector<std::string>{"gallery", "odd.ini", bare, "-o", "x.png"},
          std::vector<std::string>{bare, "--out", "x"}}) {
      const CommandResult no_record = RunMerovane(refused, dir.Path);
      EXPECT_NE(no_record.ExitCode, 0) << refused[0];
      EXPECT_EQ(no_record.Err.rfind("merovane: " + bare + " is " + mesh.Kind + " without a Merovane record: ", 0), 0u)
          << no_record.Err;
      EXPECT_EQ(LineCount(no_record.Err), 1u) << no_record.Err;
      EXPECT_EQ(no_record.Out, "");
      EXPECT_FALSE(fs::exists(dir.Path / "x.glb"));
      EXPECT_FALSE(fs::exists(dir.Path / "x.stl"));
      EXPECT_FALSE(fs::exists(dir.Path / "x.png"));
      EXPECT_FALSE(fs::exists(dir.Path / "x"));
    }
  }
}

// The STL's short form holds the values, not the settings file: it is
// generated again from a settings file written from them in this locale's
// syntax, so that a decimal comma changes nothing (where the settings bytes
// of a .glb would read differently and be refused).
TEST(MeshFilesAsSettings, ShortFormGeneratesTheSameUnderEveryDecimalSeparator) {
  TempDir dir;
  dir.Write("half.ini", "[Setup]\nR1=12.5\nR2=0.1\n");
  ASSERT_EQ(RunMerovane({"generate", "half.ini", "-o", "m.stl", "-o", "m.txt"}, dir.Path).ExitCode, 0);
  for (const char* locale : {"de_DE.UTF-8", "ps_AF.UTF-8"}) {
    const CommandResult run = RunMerovaneIn(locale, {"generate", "-q", "m.stl", "-o", "again.txt"}, dir.Path);
    ASSERT_EQ(run.ExitCode, 0) << locale << ": " << run.Err;
    EXPECT_TRUE(ReadFile(dir.Path / "again.txt") == ReadFile(dir.Path / "m.txt")) << locale;
    const CommandResult explained = RunMerovaneIn(locale, {"explain", "m.stl"}, dir.Path);
    EXPECT_NE(explained.Out.find("read with  the decimal separator \".\""), std::string::npos) << explained.Out;
    EXPECT_EQ(explained.Out.find("would change values"), std::string::npos) << explained.Out;
  }
}

struct ShortFormCase {
  const char* Name;
  const char* Header;
  const char* Message;
};

class BrokenShortForms : public testing::TestWithParam<ShortFormCase> {};

TEST_P(BrokenShortForms, GiveOneMessage) {
  const ShortFormCase& c = GetParam();
  TempDir dir;
  std::string stl(84, '\0');
  std::memcpy(stl.data(), c.Header, std::strlen(c.Header));
  dir.Write("m.stl", stl);
  const CommandResult run = RunMerovane({"generate", "m.stl", "-o", "x.txt"}, dir.Path);
  EXPECT_EQ(run.ExitCode, 1);
  EXPECT_EQ(run.Err.rfind("merovane: cannot read what made m.stl: its provenance record is broken: ", 0), 0u) << run.Err;
  EXPECT_NE(run.Err.find(c.Message), std::string::npos) << run.Err;
  EXPECT_EQ(LineCount(run.Err), 1u) << run.Err;
  EXPECT_FALSE(fs::exists(dir.Path / "x.txt"));
}

void PrintTo(const ShortFormCase& c, std::ostream* out) { *out << c.Name; }
INSTANTIATE_TEST_SUITE_P(
    MeshFilesAsSettings, BrokenShortForms,
    testing::Values(
        ShortFormCase{"cut_before_the_size", "merovane 1.0.0 1 0 2 24 8 0 0 1 sep .", "ends before the size"},
        ShortFormCase{"a_value_that_does_not_read", "merovane 1.0.0 1 0 2 24x 8 0 0 1 sep . size grid t.ini",
                      "R1 \"24x\" in its short form does not read"},
        ShortFormCase{"an_integer_out_of_range", "merovane 1.0.0 2147483648 0 2 24 8 0 0 1 sep . size grid t.ini",
                      "Type \"2147483648\""},
        ShortFormCase{"smooth_out_of_range", "merovane 1.0.0 1 0 2 24 8 0 0 1 smooth 9 sep . size grid t.ini",
                      "\"smooth\" in its short form is 9, not 1 to 8"},
        ShortFormCase{"smooth_not_a_number", "merovane 1.0.0 1 0 2 24 8 0 0 1 smooth x sep . size grid t.ini",
                      "\"smooth\" \"x\" in its short form does not read"},
        ShortFormCase{"a_size_without_unit", "merovane 1.0.0 1 0 2 24 8 0 0 1 sep . size 60 t.ini", "--size 60"},
        ShortFormCase{"values_no_settings_file_gives", "merovane 1.0.0 1 0 2 nan 8 0 0 1 sep . size grid t.ini",
                      "its values do not read back from a settings file written from them"}),
    [](const testing::TestParamInfo<ShortFormCase>& info) { return std::string(info.param.Name); });

// A record nested 200,000 deep, in every format that holds JSON (and glTF
// JSON nested so outside the record): refused with one message before
// anything recursive runs on it, where it used to overflow the stack.
TEST(HostileRecords, DeepNestingIsRefusedWithOneMessage) {
  TempDir dir;
  constexpr std::size_t Depth = 200000;
  const std::string deep = std::string(Depth, '[') + std::string(Depth, ']');
  const std::string record = "{\"record\": 1, \"deep\": " + deep + "}";
  auto lines = [&](const std::string& prefix) {
    std::string text;
    for (std::size_t at = 0; at < record.size(); at += 180) text += prefix + record.substr(at, 180) + "\n";
    return text;
  };
  dir.Write("record.gltf", "{\"asset\": {\"version\": \"2.0\", \"extras\": {\"merovane\": " + record + "}}}");
  dir.Write("record.glb", GlbOfJson("{\"asset\": {\"version\": \"2.0\", \"extras\": {\"merovane\": " + record + "}}}"));
  dir.Write("outside.glb", GlbOfJson("{\"asset\": {\"version\": \"2.0\"}, \"extras\": " + deep + "}"));
  dir.Write("record.3mf", ZipArchive({StoredPart("Metadata/merovane-provenance.json", record)}));
  dir.Write("record.ply", "ply\nformat ascii 1.0\n" + lines("comment made by: ") + "element vertex 0\nend_header\n");
  dir.Write("record.obj", lines("# made by: ") + "v 0 0 0\n");
  for (const char* file : {"record.gltf", "record.glb", "outside.glb", "record.3mf", "record.ply", "record.obj"}) {
    for (const std::vector<std::string>& arguments :
         {std::vector<std::string>{"explain", file}, std::vector<std::string>{"explain", "--json", file},
          std::vector<std::string>{"generate", file, "-o", "x.glb"}}) {
      const WatchedRun run = RunWatched(arguments, dir.Path);
      EXPECT_EQ(run.ExitCode, 1) << file << " " << arguments[0] << ": signal " << run.Signal;
      EXPECT_EQ(run.Err.rfind(std::string("merovane: cannot read "), 0), 0u) << run.Err;
      EXPECT_NE(run.Err.find(file), std::string::npos) << run.Err;
      EXPECT_NE(run.Err.find("nested deeper than 64 levels"), std::string::npos) << run.Err;
      EXPECT_EQ(LineCount(run.Err), 1u) << run.Err.substr(0, 2000);
      EXPECT_EQ(run.Out, "");
      EXPECT_FALSE(fs::exists(dir.Path / "x.glb"));
    }
  }
}

// Where a raw control character is in `text` (a line end aside): a C0
// control, DEL, or a C1 control in UTF-8 (C2 80 to C2 9F); npos when none.
std::size_t RawControl(const std::string& text) {
  for (std::size_t i = 0; i < text.size(); ++i) {
    const auto byte = static_cast<unsigned char>(text[i]);
    const auto next = i + 1 < text.size() ? static_cast<unsigned char>(text[i + 1]) : 0;
    if ((byte < 0x20 && byte != '\n') || byte == 0x7F || (byte == 0xC2 && next >= 0x80 && next <= 0x9F)) return i;
  }
  return std::string::npos;
}

// Escape sequences in every string a record holds, and in the file's own
// name, reach neither standard output nor standard error raw: not from
// explain (text or JSON), not from generate's warnings, not in a message
// about a broken record or a refused one.
TEST(HostileRecords, NoRawControlCharacterReachesTheTerminal) {
  TempDir dir;
  dir.Write("half.ini", "[Setup]\nR1=12.5\n");
  ASSERT_EQ(RunMerovane({"generate", "half.ini", "-o", "m.gltf"}, dir.Path).ExitCode, 0);
  const std::string gltf = ReadFile(dir.Path / "m.gltf");
  const std::string red = "\x1b[31m\x7f\xc2\x9b" "2J";  // ESC [, DEL, CSI (U+009B)
  // Settings bytes are read as UTF-8 only when they are UTF-8: each byte of
  // a record's bytes is the character of its number, so these stay ASCII.
  const std::string red_byte = "\x1b[31m\x7f";
  nlohmann::json document = nlohmann::json::parse(gltf);
  nlohmann::json& record = document["asset"]["extras"]["merovane"];
  record["program"] = "merovane" + red;
  record["version"] = red;
  record["library"]["display"] = red;
  record["settings"]["file"] = red + ".ini";
  record["settings"]["bytes"] = "[Setup]\nR1=12.5\n" + red_byte + "=1\n;" + red_byte + "\n";
  const std::string hostile = "m" + red + ".gltf";
  dir.Write(hostile, document.dump());

  record["size"] = red + "60mm";
  dir.Write("size.gltf", document.dump());
  record.erase("size");
  // A separator of control characters, and a value it splits: this locale
  // reads it otherwise, and generate names both in its refusal.
  record["settings"]["decimal_separator"] = red_byte;
  record["settings"]["bytes"] = "[Setup]\nR1=12" + red_byte + "5\n";
  dir.Write("separator.gltf", document.dump());
  std::string stl(84, '\0');
  const std::string header = "merovane 1.0.0 0 0 2 20 10 0 0 1 sep . size grid " + red + ".ini";
  std::memcpy(stl.data(), header.data(), header.size());
  dir.Write("m.stl", stl);
  dir.Write("value.stl", Replaced(stl, " 20 ", " 2" + red.substr(0, 4) + " "));

  const std::vector<std::vector<std::string>> runs{
      {"explain", hostile},           {"explain", "--json", hostile},     {"generate", hostile, "-o", "a.glb"},
      {"explain", "size.gltf"},       {"explain", "separator.gltf"},      {"generate", "separator.gltf", "-o", "b.glb"},
      {"explain", "m.stl"},           {"explain", "--json", "m.stl"},     {"generate", "value.stl", "-o", "c.glb"}};
  for (const std::vector<std::string>& arguments : runs) {
    SCOPED_TRACE(nlohmann::json(arguments).dump());
    const CommandResult run = RunMerovane(arguments, dir.Path);
    EXPECT_EQ(RawControl(run.Out), std::string::npos) << run.Out;
    EXPECT_EQ(RawControl(run.Err), std::string::npos) << run.Err;
    EXPECT_TRUE(run.Out.size() + run.Err.size() > 0);
    if (arguments[1] == "--json") {
      EXPECT_FALSE(nlohmann::json::parse(run.Out, nullptr, false).is_discarded());
    }
  }
  // What is shown stands for what was there.
  const CommandResult shown = RunMerovane({"explain", hostile}, dir.Path);
  EXPECT_NE(shown.Out.find("\\x1B[31m\\x7F\\x9B2J.ini"), std::string::npos) << shown.Out;
  const CommandResult refused = RunMerovane({"generate", "separator.gltf", "-o", "b.glb"}, dir.Path);
  EXPECT_NE(refused.Err.find("decimal separator \"\\x1B[31m\\x7F\""), std::string::npos) << refused.Err;
  const CommandResult json = RunMerovane({"explain", "--json", hostile}, dir.Path);
  EXPECT_EQ(nlohmann::json::parse(json.Out)["madeBy"]["settings"]["file"], red + ".ini");
}

// Only the part of a file that holds the record is read, after its
// declared size is checked against the file and a limit: a 3 GiB .glb (a
// sparse file: no disk used) is explained from its JSON chunk alone, and a
// zip bomb, a header that lies or runs on, or a record too large are
// refused with one message, in little memory (and, outside the sanitizer
// build, under an address-space limit of 1 GiB that reading any of them
// whole would break).
TEST(HostileRecords, OnlyTheRecordIsReadWithinItsDeclaredSize) {
  TempDir dir;
  ASSERT_EQ(RunMerovane({"generate", Examples + "/trefoil.ini", "-o", "m.glb"}, dir.Path).ExitCode, 0);
  const std::string glb = ReadFile(dir.Path / "m.glb");
  std::uint32_t json_length = 0;
  std::memcpy(&json_length, glb.data() + 12, 4);
  const std::uint64_t GiB = std::uint64_t{1} << 30;

  // 3 GiB: the header's length and the binary chunk's say so.
  auto sparse = [&](const std::string& name, std::string bytes, std::uint64_t size) {
    dir.Write(name, bytes);
    fs::resize_file(dir.Path / name, size);
  };
  std::string huge = glb;
  const std::uint32_t huge_length = static_cast<std::uint32_t>(3 * GiB);
  const std::uint32_t bin_length = huge_length - 28 - json_length;
  std::memcpy(huge.data() + 8, &huge_length, 4);
  std::memcpy(huge.data() + 20 + json_length, &bin_length, 4);
  sparse("huge.glb", huge, 3 * GiB);
  std::string lying = glb;
  std::memcpy(lying.data() + 8, &huge_length, 4);
  dir.Write("lying.glb", lying);
  // A JSON chunk of 100 MiB, which the file holds.
  std::string large_json = glb.substr(0, 20);
  const std::uint32_t large = 100u << 20;
  const std::uint32_t large_total = large + 20;
  std::memcpy(large_json.data() + 8, &large_total, 4);
  std::memcpy(large_json.data() + 12, &large, 4);
  sparse("large.glb", large_json, large_total);
  sparse("large.gltf", "{\"asset\": {\"version\": \"2.0\"}", 100u << 20);
  // Header lines that never end: a 3 GiB PLY and OBJ of one line.
  sparse("endless.ply", "ply\ncomment made by: {", 3 * GiB);
  sparse("endless.obj", "# made by: {", 3 * GiB);
  // A record part that inflates to 1 GiB, declaring it; and one that
  // declares 100 bytes.
  std::uint32_t crc = 0;
  const std::string bomb = ZeroBomb(1024, crc);
  dir.Write("bomb.3mf", ZipArchive({StoredPart("3D/3dmodel.model", "<model/>"),
                                    {"Metadata/merovane-provenance.json", bomb, 8, crc, static_cast<std::uint32_t>(GiB)}}));
  dir.Write("liar.3mf", ZipArchive({{"Metadata/merovane-provenance.json", bomb, 8, crc, 100}}));

  struct Case {
    const char* File;
    const char* Message;  // empty: explained
  };
  for (const Case& c : {Case{"huge.glb", ""},
                        Case{"lying.glb", "its header gives its length as 3221225472 bytes, but the file is "},
                        Case{"large.glb", "its JSON chunk is 104857600 bytes, more than the 64 MiB read here"},
                        Case{"large.gltf", "it is 104857600 bytes, more than the 64 MiB of glTF JSON read here"},
                        Case{"endless.ply", "its header runs past 72 MiB"},
                        Case{"endless.obj", "its header runs past 72 MiB"},
                        Case{"bomb.3mf", "declares 1073741824 bytes, more than the 64 MiB a record may take"},
                        Case{"liar.3mf", "is damaged (it inflates to more bytes than the 100 it declares)"}}) {
    SCOPED_TRACE(c.File);
    const WatchedRun run = RunWatched({"explain", c.File}, dir.Path, {{}, AddressSpaceLimits ? GiB : 0});
    if (*c.Message == 0) {
      EXPECT_EQ(run.ExitCode, 0) << run.Err;
      EXPECT_NE(run.Out.find("trefoil T(2,3)"), std::string::npos) << run.Out;
    } else {
      EXPECT_EQ(run.ExitCode, 1) << "signal " << run.Signal;
      EXPECT_NE(run.Err.find(c.Message), std::string::npos) << run.Err;
      EXPECT_EQ(LineCount(run.Err), 1u) << run.Err;
    }
    // A little for the program and the libraries it maps, whatever the file's size.
    EXPECT_LT(run.PeakKilobytes, 400 * 1024) << "kilobytes at the peak";
  }
}

// SIGINT or SIGTERM while the library reads the private copy of the
// recorded settings: the copy and its folder go with the process, which
// ends by that signal. The settings are large (24 MB), so that the copy
// is there for a while to be seen; a run that ends before it is seen is
// tried again.
TEST(HostileRecords, ASignalWhileGeneratingAgainLeavesNoPrivateCopy) {
  TempDir dir;
  std::string settings = "[Setup]\nR1=12.5\n";
  const std::string comment = "; " + std::string(97, 'x') + "\n";
  for (int line = 0; line < 240000; ++line) settings += comment;
  dir.Write("large.ini", settings);
  ASSERT_EQ(RunMerovane({"generate", "-q", "large.ini", "-o", "m.glb"}, dir.Path).ExitCode, 0);
  const fs::path temporary = dir.Path / "tmp";
  fs::create_directory(temporary);

  auto copy_exists = [&] {
    std::error_code ignored;
    for (const fs::directory_entry& folder : fs::directory_iterator(temporary, ignored)) {
      for (const fs::directory_entry& file : fs::directory_iterator(folder.path(), ignored)) {
        if (file.path().filename().string().rfind("settings-", 0) == 0) return true;
      }
    }
    return false;
  };
  for (const int signal_number : {SIGINT, SIGTERM}) {
    SCOPED_TRACE(strsignal(signal_number));
    bool signalled = false;
    for (int attempt = 0; attempt < 5 && !signalled; ++attempt) {
      WatchedProcess process({"generate", "-q", "m.glb", "-o", "again.txt"}, dir.Path,
                             {{"TMPDIR=" + temporary.string()}, 0});
      bool running = true;
      while (running && !copy_exists()) {
        siginfo_t ended{};
        running = waitid(P_PID, static_cast<id_t>(process.Pid()), &ended, WEXITED | WNOHANG | WNOWAIT) == 0 &&
                  ended.si_pid == 0;
      }
      if (running) {
        kill(process.Pid(), signal_number);
        signalled = true;
      }
      const WatchedRun run = process.Wait();
      if (signalled) {
        EXPECT_EQ(run.Signal, signal_number) << run.Err;
      }
      EXPECT_TRUE(fs::is_empty(temporary)) << "a private copy of the settings was left behind";
    }
    EXPECT_TRUE(signalled) << "the private copy was never seen";
  }
}

// --version, on the program and on every command, before any required
// argument is missed: this program's version, and the library's when it
// loads.
TEST(Version, ProgramAndEveryCommandTellTheirVersionAndTheLibrarys) {
  TempDir dir;
  const std::string program = std::string("merovane ") + MEROVANE_VERSION + "\n";
  for (const char* command : {"", "generate", "preview", "gallery", "explain", "info", "view"}) {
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
