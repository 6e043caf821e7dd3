#include "setup.h"

#include <bit>

#include "ini_text.h"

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

void StoreSetupValue(SetupValues& values, SetupField field, std::int32_t integer, double real) {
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

const ini::Query& SetupQuery() {
  static const ini::Query query = [] {
    std::array<std::u16string_view, SetupKeys.size()> names;
    for (std::size_t k = 0; k < SetupKeys.size(); ++k) names[k] = SetupKeys[k].Name;
    return ini::MakeQuery(SetupSectionName, names);
  }();
  return query;
}

SetupValues ReadSetup(const ini::Model& model, std::u16string_view decimal_separator, SetupReport* report) {
  SetupValues values = SetupDefaults;
  const ini::Section* section = model.Found ? &*model.Found : nullptr;
  if (report != nullptr) *report = SetupReport{section, {}};
  if (section == nullptr) return values;

  const ini::Text text = ini::TextOf(model);
  for (std::size_t k = 0; k < SetupKeys.size() && k < section->Keys.size(); ++k) {
    const SetupKey& key = SetupKeys[k];
    if (!section->Keys[k]) continue;
    const ini::Entry* pair = &*section->Keys[k];
    ini::ConvertFailure failure = ini::ConvertFailure::None;
    std::size_t position = 0;
    switch (key.Kind) {
      case SetupKind::Float: {
        const ini::FloatResult result = ini::ConvertFloat(text, pair->Value, decimal_separator);
        failure = result.Failure;
        position = result.Position;
        if (failure == ini::ConvertFailure::None) StoreSetupValue(values, key.Field, 0, result.Value);
        break;
      }
      case SetupKind::Integer: {
        const ini::IntegerResult result = ini::ConvertInteger(text, pair->Value);
        failure = result.Failure;
        position = result.Position;
        if (failure == ini::ConvertFailure::None) StoreSetupValue(values, key.Field, result.Value, 0);
        break;
      }
      case SetupKind::Boolean: {
        const ini::BooleanResult result = ini::ConvertBoolean(text, pair->Value);
        failure = result.Failure;
        position = result.Position;
        if (failure == ini::ConvertFailure::None) StoreSetupValue(values, key.Field, result.Value ? 1 : 0, 0);
        break;
      }
    }
    if (report != nullptr) report->Keys[k] = SetupKeyOutcome{pair, failure, position};
  }
  return values;
}

}  // namespace settings
