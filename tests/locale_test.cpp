// The library loaded under the locale named by the environment (the test is
// registered once per locale): float values use that locale's decimal
// separator and no other.
#include <cstdlib>

#include "support/locale_under_test.h"
#include "support/plugin_fixture.h"
#include "uExecute.h"
#include "uRegLoad.h"

using namespace testing_support;

namespace {

// The decimal separator of each locale the test runs under.
std::string ExpectedSeparator() {
  const char* locale = std::getenv("LC_ALL");
  const std::string name = locale != nullptr ? locale : "";
  if (name == "de_DE.UTF-8") return ",";
  if (name == "ps_AF.UTF-8") return "\u066B";
  return ".";
}

Grid GenerateFromText(const std::string& text) {
  const TempDir dir;
  Grid grid;
  std::memset(grid.data() + MEROVANE_OFFSET_KEEP_MASK, 0, MEROVANE_KEEP_MASK_SIZE);
  Exec(grid, dir.Write("s.ini", text));
  return grid;
}

Grid GenerateFromValues(const SetupValues& setup) {
  Grid grid;
  std::memset(grid.data() + MEROVANE_OFFSET_KEEP_MASK, 0, MEROVANE_KEEP_MASK_SIZE);
  Execute(setup, CSGrid(grid.data()));
  return grid;
}

}  // namespace

TEST(Locale, SeparatorIsReadFromTheEnvironmentAtLoad) {
  const std::u16string& separator = LocaleDecimalSeparator();
  std::string utf8;
  for (const char16_t unit : separator) {
    // The separators under test are in the Basic Multilingual Plane.
    if (unit < 0x80) {
      utf8 += static_cast<char>(unit);
    } else if (unit < 0x800) {
      utf8 += static_cast<char>(0xC0 | (unit >> 6));
      utf8 += static_cast<char>(0x80 | (unit & 0x3F));
    } else {
      utf8 += static_cast<char>(0xE0 | (unit >> 12));
      utf8 += static_cast<char>(0x80 | ((unit >> 6) & 0x3F));
      utf8 += static_cast<char>(0x80 | (unit & 0x3F));
    }
  }
  EXPECT_EQ(utf8, ExpectedSeparator());
}

TEST(Locale, FloatsConvertWithTheLocaleSeparatorOnly) {
  const std::string separator = ExpectedSeparator();
  const std::string other = separator == "." ? "," : ".";
  SetupValues expected = SetupDefaults;
  expected.R1 = 12.5;
  expected.R2 = 0.75;

  // Through the exported function, as the host calls it.
  EXPECT_EQ(GenerateFromText("[Setup]\nR1=12" + separator + "5\nR2=" + separator + "75\n").Bytes,
            GenerateFromValues(expected).Bytes);
  EXPECT_EQ(GenerateFromText("[Setup]\nR1=12" + other + "5\nR2=" + other + "75\n").Bytes,
            GenerateFromValues(SetupDefaults).Bytes);
  // Values without a separator convert everywhere.
  expected.R2 = 10;
  EXPECT_EQ(GenerateFromText("[Setup]\nR1=125e-1\n").Bytes, GenerateFromValues(expected).Bytes);
}
