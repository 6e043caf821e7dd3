// One value of a record got by its key, and two records compared: the
// host's, apart from the reading the library links (setup.cpp).
#include <bit>

#include "setup.h"

namespace settings {

std::int32_t SetupInteger(const SetupValues& values, SetupField field) {
  switch (field) {
    case SetupField::Type: return values.Type;
    case SetupField::AspectRate: return values.AspectRate;
    case SetupField::Count: return values.Count;
    case SetupField::Columns: return values.Columns;
    case SetupField::Twist: return values.Twist;
    case SetupField::Crystallized: return values.Crystallized ? 1 : 0;
    case SetupField::R1:
    case SetupField::R2: break;
  }
  return 0;
}

double SetupReal(const SetupValues& values, SetupField field) {
  if (field == SetupField::R1) return values.R1;
  if (field == SetupField::R2) return values.R2;
  return SetupInteger(values, field);
}

bool SameSetupValues(const SetupValues& a, const SetupValues& b) {
  for (const SetupKey& key : SetupKeys) {
    const bool same = key.Kind == SetupKind::Float
                          ? std::bit_cast<std::uint64_t>(SetupReal(a, key.Field)) ==
                                std::bit_cast<std::uint64_t>(SetupReal(b, key.Field))
                          : SetupInteger(a, key.Field) == SetupInteger(b, key.Field);
    if (!same) return false;
  }
  return true;
}

}  // namespace settings
