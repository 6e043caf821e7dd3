// Properties of whole generations over a few thousand random settings files
// (a fixed seed, so every run sees the same files), through the library's
// export as a host calls it, into a record filled with a known pattern:
// - the call succeeds, and the settings file keeps its bytes and its
//   modification time;
// - RowCount and ColCount follow "Aspect rate";
// - every coordinate is finite (the settings are finite);
// - for radii R1, R2 >= 0 with R1 + R2 <= 127, every written point lies within
//   127/128 of the vertical axis and within (R1 + R2)/128 of the mid-plane;
// - the seam column repeats column 0 and the closing row repeats row 0, byte
//   for byte;
// - points the polygon cross-section leaves alone still hold the pattern;
// - every byte outside the used block still holds the pattern;
// - after all the calls, the process has no more descriptors open than
//   before.
#include <gtest/gtest.h>

#include <bit>
#include <cfloat>
#include <cinttypes>
#include <climits>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <random>
#include <sstream>
#include <string>
#include <vector>

#include "fault_checks.h"
#include "support/plugin_fixture.h"
#include "support/record_check.h"

namespace {

using namespace testing_support;

constexpr int Rounds = 3000;
constexpr std::uint64_t Seed = 0x4D65726F76616E65;  // fixed: every run checks the same settings

struct Settings {
  std::int32_t Type, AspectRate, Count;
  double R1, R2;
  std::int32_t Columns, Twist, Crystallized;
};

std::int32_t PickFrom(std::mt19937_64& random, std::initializer_list<std::int32_t> values) {
  return *(values.begin() + random() % values.size());
}

// Small values, the 32-bit extremes and anything at all, in equal parts.
std::int32_t RandomInteger(std::mt19937_64& random) {
  switch (random() % 3) {
    case 0: return static_cast<std::int32_t>(random() % 9) - 4;
    case 1: return PickFrom(random, {INT32_MIN, INT32_MIN + 1, -1, 0, 1, INT32_MAX - 1, INT32_MAX});
    default: return static_cast<std::int32_t>(random());
  }
}

// Radii users write, radii past every bound, any finite double at all, and
// the double range's edges.
double RandomRadius(std::mt19937_64& random) {
  switch (random() % 4) {
    case 0: return std::uniform_real_distribution<double>(0, 63.5)(random);
    case 1: return std::uniform_real_distribution<double>(-300, 300)(random);
    case 2:
      for (;;) {
        const double any = std::bit_cast<double>(random());
        if (std::isfinite(any)) return any;
      }
    default: {
      static constexpr double Edges[] = {0.0, -0.0, DBL_MAX, -DBL_MAX, DBL_MIN, -DBL_MIN, DBL_TRUE_MIN, 1e-300, 127.0};
      return Edges[random() % std::size(Edges)];
    }
  }
}

Settings RandomSettings(std::mt19937_64& random) {
  Settings s{};
  s.Type = RandomInteger(random);
  s.AspectRate = random() % 4 == 0 ? RandomInteger(random) : PickFrom(random, {0, 1, 2});
  s.Count = RandomInteger(random);
  s.R1 = RandomRadius(random);
  s.R2 = RandomRadius(random);
  s.Columns = random() % 4 == 0 ? RandomInteger(random) : PickFrom(random, {0, 3, 4, 5, 6, 7, 8, -1, 1, 2, 9});
  s.Twist = RandomInteger(random);
  s.Crystallized = PickFrom(random, {0, 1, static_cast<std::int32_t>(random())});
  return s;
}

std::string SettingsText(const Settings& s) {
  char text[512];
  std::snprintf(text, sizeof text,
                "[Setup]\nType=%" PRId32 "\nAspect rate=%" PRId32 "\nCount=%" PRId32
                "\nR1=%.17g\nR2=%.17g\nColumns=%" PRId32 "\nTwsit=%" PRId32 "\nCrystallized=%" PRId32 "\n",
                s.Type, s.AspectRate, s.Count, s.R1, s.R2, s.Columns, s.Twist, s.Crystallized);
  return text;
}

// The host's record before every call: every eighth byte of the points is
// 0x3F, so each double there is finite, and about half the KeepMask bytes
// are nonzero.
std::vector<std::uint8_t> Pattern() {
  std::vector<std::uint8_t> bytes(MEROVANE_GRID_SIZE + Grid::Slack);
  std::mt19937 random(7);
  for (auto& byte : bytes) byte = static_cast<std::uint8_t>(random());
  for (std::size_t k = MEROVANE_OFFSET_POINTS + 7; k < MEROVANE_OFFSET_POINTS + MEROVANE_POINTS_SIZE; k += 8) {
    bytes[k] = 0x3F;
  }
  for (std::size_t k = MEROVANE_OFFSET_KEEP_MASK; k < MEROVANE_GRID_SIZE; ++k) bytes[k] &= 1;
  return bytes;
}

// What is wrong with one generation's record, or "" when nothing is: what
// every generation must leave, and every written point within the ring's
// bounds where the radii allow it (with room for rounding in the last place).
std::string CheckRecord(const Settings& s, const std::vector<std::uint8_t>& record,
                        const std::vector<std::uint8_t>& pattern) {
  const settings::SetupValues setup{s.Type, s.AspectRate, s.Count, s.R1, s.R2, s.Columns, s.Twist, s.Crystallized != 0};
  const bool bounded = s.R1 >= 0 && s.R2 >= 0 && s.R1 + s.R2 <= 127;
  return CheckGeneratedRecord(setup, record.data(), pattern.data(), record.size(),
                              [&](int i, int j, const double* xyz) -> std::string {
                                if (bounded && (std::hypot(xyz[0], xyz[1]) > 0.9921875 * (1 + 1e-14) ||
                                                std::fabs(xyz[2]) > (s.R1 + s.R2) / 128 + 1e-15)) {
                                  return "point [" + std::to_string(i) + "][" + std::to_string(j) +
                                         "] lies outside the ring's bounds";
                                }
                                return "";
                              });
}

TEST(Properties, RandomSettingsThroughTheExport) {
  // The settings are written with "." as the decimal separator.
  setenv("LC_ALL", "C.UTF-8", 1);
  LoadedPlugin();
  TempDir dir;
  const std::string path = (dir.Path / "settings.ini").string();
  const std::vector<std::uint8_t> pattern = Pattern();
  std::vector<std::uint8_t> record = pattern;
  std::mt19937_64 random(Seed);
  const int descriptors = OpenDescriptorCount();

  for (int round = 0; round < Rounds; ++round) {
    const Settings settings = RandomSettings(random);
    const std::string text = SettingsText(settings);
    dir.Write("settings.ini", text);
    BackdateFile(path);
    const FileSnapshot before = FileSnapshot::Of(path);

    const std::u16string units = Utf16(path);
    const char16_t* holder = units.c_str();
    LoadedPlugin().Exec(&holder, record.data());

    ASSERT_EQ(ErrorMessage(), "") << "round " << round << ":\n" << text;
    ASSERT_TRUE(FileSnapshot::Of(path) == before) << "round " << round << ": the settings file changed";
    const std::string problem = CheckRecord(settings, record, pattern);
    ASSERT_EQ(problem, "") << "round " << round << ":\n" << text;

    // Back to the pattern: the header fields and the used block.
    std::memcpy(record.data(), pattern.data(), MEROVANE_OFFSET_POINTS);
    std::memcpy(record.data() + MEROVANE_OFFSET_POINTS, pattern.data() + MEROVANE_OFFSET_POINTS,
                MEROVANE_POINT_OFFSET(129, 0) - MEROVANE_OFFSET_POINTS);
  }
  EXPECT_EQ(OpenDescriptorCount(), descriptors) << "descriptors leaked over " << Rounds << " calls";
}

}  // namespace
