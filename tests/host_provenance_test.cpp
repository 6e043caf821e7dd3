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

}  // namespace
