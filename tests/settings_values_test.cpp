// The settings record and the rules read from it that the library and the
// host share: one value by its key, records compared bit for bit, and the
// knot's turns and windings in the library's wrapping 32-bit arithmetic.
#include <gtest/gtest.h>

#include <climits>
#include <cmath>
#include <string>

#include "record_rules.h"
#include "setup.h"

namespace {

// Every key stores and reads its own field and no other: 7 and 7.5 stored
// read back as 7.5 from a float key, 7 from an integer key and 1 (true)
// from a boolean key.
TEST(SetupValues, EachKeyStoresAndReadsItsOwnField) {
  for (const settings::SetupKey& key : settings::SetupKeys) {
    SCOPED_TRACE(std::string(key.Name.begin(), key.Name.end()));
    EXPECT_EQ(&settings::KeyOf(key.Field), &key);
    settings::SetupValues values = settings::SetupDefaults;
    settings::StoreSetupValue(values, key.Field, 7, 7.5);
    const double stored = key.Kind == settings::SetupKind::Float     ? 7.5
                          : key.Kind == settings::SetupKind::Integer ? 7
                                                                     : 1;
    EXPECT_EQ(settings::SetupReal(values, key.Field), stored);
    if (key.Kind != settings::SetupKind::Float) {
      EXPECT_EQ(settings::SetupInteger(values, key.Field), stored);
    }
    for (const settings::SetupKey& other : settings::SetupKeys) {
      if (other.Field == key.Field) continue;
      EXPECT_EQ(settings::SetupReal(values, other.Field), settings::SetupReal(settings::SetupDefaults, other.Field));
    }
  }
}

TEST(SetupValues, TheSameMeansTheSameBits) {
  struct Case {
    const char* Name;
    settings::SetupValues A, B;
    bool Same;
  };
  settings::SetupValues negative_zero = settings::SetupDefaults, zero = settings::SetupDefaults;
  negative_zero.R2 = -0.0;
  zero.R2 = 0.0;
  settings::SetupValues not_a_number = settings::SetupDefaults;
  not_a_number.R1 = std::nan("");
  settings::SetupValues straight = settings::SetupDefaults;
  straight.Crystallized = false;
  settings::SetupValues twisted = settings::SetupDefaults;
  twisted.Twist = 1;
  for (const Case& c : {Case{"defaults", settings::SetupDefaults, settings::SetupDefaults, true},
                        Case{"zero_and_negative_zero", zero, negative_zero, false},
                        Case{"not_a_number_is_itself", not_a_number, not_a_number, true},
                        Case{"crystallized", settings::SetupDefaults, straight, false},
                        Case{"the_last_integer", settings::SetupDefaults, twisted, false}}) {
    SCOPED_TRACE(c.Name);
    EXPECT_EQ(settings::SameSetupValues(c.A, c.B), c.Same);
    EXPECT_EQ(settings::SameSetupValues(c.B, c.A), c.Same);
  }
}

TEST(KnotTurns, WrapAsTheLibrarys32BitArithmeticDoes) {
  struct Case {
    const char* Name;
    std::int32_t Type, Count;
    settings::KnotTurns Expected;
  };
  for (const Case& c : {Case{"defaults_draw_the_unknot", 0, 2, {1, 1}},
                        Case{"trefoil", 1, 2, {2, 3}},
                        Case{"negative_type", -3, 2, {-2, -5}},
                        Case{"type_plus_one_wraps", INT_MAX, 2, {INT_MIN, -1}},  // INT_MIN * 2 wraps to 0
                        Case{"product_wraps", 1, INT_MAX, {2, -3}},              // 2 * INT_MAX is -2
                        Case{"minus_one_wraps", 0, INT_MIN, {1, INT_MAX}}}) {
    SCOPED_TRACE(c.Name);
    EXPECT_EQ(settings::KnotTurnsFor(c.Type, c.Count), c.Expected);
  }
}

}  // namespace
