// The eight generation settings of section "Setup": their record, the one
// key table (name, type, default), one value got or set by its key, and the
// reading of them from the INI reader's model. The library and the host's
// diagnostics both read settings through ReadSetup; whatever lists the
// eight values goes through the key table.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <string_view>

#include "ini_convert.h"
#include "ini_lookup.h"
#include "ini_model.h"

namespace settings {

struct SetupValues {
  std::int32_t Type;        // knot family: the ring turns Type + 1 times about the axis
  std::int32_t AspectRate;  // 1: 65 x 17 grid, 2: 129 x 9, else 33 x 33
  std::int32_t Count;       // windings around the small circle
  double R1;                // radius of the small circle, in 1/128 units
  double R2;                // radius of the tube, in 1/128 units
  std::int32_t Columns;     // 0: round tube; 3 to 8: polygon sides
  std::int32_t Twist;       // whole turns of the polygon along the ring
  bool Crystallized;        // polygon side points collapse onto the side's first vertex
};

inline constexpr SetupValues SetupDefaults{0, 0, 2, 20.0, 10.0, 0, 0, true};

inline constexpr std::u16string_view SetupSectionName = u"Setup";

enum class SetupKind : std::uint8_t { Integer, Float, Boolean };

enum class SetupField : std::uint8_t { Type, AspectRate, Count, R1, R2, Columns, Twist, Crystallized };

struct SetupKey {
  SetupField Field;
  std::u16string_view Name;  // as written in the file
  SetupKind Kind;
};

// In the order they are read. "Twsit" is the key's spelling in every
// settings file written so far.
inline constexpr std::array<SetupKey, 8> SetupKeys{{
    {SetupField::Type, u"Type", SetupKind::Integer},
    {SetupField::AspectRate, u"Aspect rate", SetupKind::Integer},
    {SetupField::Count, u"Count", SetupKind::Integer},
    {SetupField::R1, u"R1", SetupKind::Float},
    {SetupField::R2, u"R2", SetupKind::Float},
    {SetupField::Columns, u"Columns", SetupKind::Integer},
    {SetupField::Twist, u"Twsit", SetupKind::Integer},
    {SetupField::Crystallized, u"Crystallized", SetupKind::Boolean},
}};

// The key table's entry for `field` (the table lists the fields in their order).
constexpr const SetupKey& KeyOf(SetupField field) { return SetupKeys[static_cast<std::size_t>(field)]; }
static_assert([] {
  for (std::size_t k = 0; k < SetupKeys.size(); ++k) {
    if (static_cast<std::size_t>(SetupKeys[k].Field) != k) return false;
  }
  return true;
}());

// Sets one value of a record: `integer` for an integer or boolean key (not
// 0: true), `real` for a float key.
inline void StoreSetupValue(SetupValues& values, SetupField field, std::int32_t integer, double real) {
  switch (field) {
    case SetupField::Type: values.Type = integer; break;
    case SetupField::AspectRate: values.AspectRate = integer; break;
    case SetupField::Count: values.Count = integer; break;
    case SetupField::R1: values.R1 = real; break;
    case SetupField::R2: values.R2 = real; break;
    case SetupField::Columns: values.Columns = integer; break;
    case SetupField::Twist: values.Twist = integer; break;
    case SetupField::Crystallized: values.Crystallized = integer != 0; break;
  }
}

// One value of a record: SetupInteger for an integer or boolean key (a
// boolean as 0 or 1), SetupReal for a float key (and any other key's value
// as a double). These and SameSetupValues are the host's (setup_values.cpp,
// which the library does not link).
std::int32_t SetupInteger(const SetupValues& values, SetupField field);
double SetupReal(const SetupValues& values, SetupField field);

// Whether two records hold the same eight values, floats bit for bit (-0 is
// not 0, a NaN is itself).
bool SameSetupValues(const SetupValues& a, const SetupValues& b);

// Section "Setup" and the eight keys, upper-cased once for the lookups. A
// model read for the settings is loaded with this query.
const ini::Query& SetupQuery();

// How one key was settled.
struct SetupKeyOutcome {
  const ini::Entry* Pair = nullptr;                        // the pair that was used or tried; null: default
  ini::ConvertFailure Failure = ini::ConvertFailure::None;      // why Pair's value did not convert
  std::size_t FailurePosition = 0;
};

struct SetupReport {
  const ini::Section* SetupSection = nullptr;  // the first "Setup" section, or null
  std::array<SetupKeyOutcome, 8> Keys{};  // indexed like SetupKeys
};

// Starts from SetupDefaults and takes each key of the first "Setup" section
// that is present and converts; every other field keeps its default. Fills
// `report`, when given, with where each value came from. `model` was loaded
// with SetupQuery (or is empty).
SetupValues ReadSetup(const ini::Model& model, std::u16string_view decimal_separator, SetupReport* report = nullptr);

}  // namespace settings
