/*
 * Reads the eight Setup settings from an INI model loaded with the shared query. It starts from
 * the defaults and replaces each one whose pair is present and converts by its key's kind. When a
 * report is given, it records for each key which pair was used and why its conversion failed.
 */
#include "setup.h"

#include "ini_text.h"

namespace settings {

const ini::Query& SetupQuery() {
  // Built once, on the first call; the names follow SetupKeys order, so the model's Keys slots
  // line up with the key indices.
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
  // Reset before the early return, so a reused report holds no stale outcomes.
  if (report != nullptr) *report = SetupReport{section, {}};
  if (section == nullptr) return values;

  const ini::Text text = ini::TextOf(model);
  // Bounded by both sizes, so a shorter Keys array is never overrun.
  for (std::size_t k = 0; k < SetupKeys.size() && k < section->Keys.size(); ++k) {
    const SetupKey& key = SetupKeys[k];
    if (!section->Keys[k]) continue;
    const ini::Entry* pair = &*section->Keys[k];
    // A failed conversion leaves the default in place; only the report records the failure and its
    // position.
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
