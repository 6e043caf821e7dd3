/*
 * Spells settings values as the settings reader takes them back. FloatText puts the locale
 * separator where ShortestText's output has its point, SetupValueText picks float or integer
 * spelling by the key's kind, and SettingsFileFor writes a Setup section with it; Grouped adds
 * commas to counts for messages.
 */
#include "diagnostics/diagnostics_format.h"

#include "core/number_text.h"

std::string FloatText(double value, std::u16string_view separator) {
  std::string text = ShortestText(value);
  const std::size_t point = text.find('.');
  // Only the first "." is replaced, and a spelling without one, such as "1e+300", is returned
  // unchanged.
  if (point != std::string::npos) text.replace(point, 1, Printable(separator));
  return text;
}

std::string SettingsFileFor(const settings::SetupValues& values, std::u16string_view separator) {
  std::string text = "[Setup]\n";
  for (const settings::SetupKey& key : settings::SetupKeys) {
    text += Printable(key.Name) + "=" + SetupValueText(values, key.Field, separator) + "\n";
  }
  return text;
}

std::string Grouped(std::size_t count) {
  const std::string digits = std::to_string(count);
  std::string grouped;
  for (std::size_t i = 0; i < digits.size(); ++i) {
    // A comma goes before each digit whose number of following digits is a multiple of three: for
    // "1234567" that is at i 1 (six follow) and i 4 (three follow), giving "1,234,567".
    if (i > 0 && (digits.size() - i) % 3 == 0) grouped += ',';
    grouped += digits[i];
  }
  return grouped;
}

std::string SetupValueText(const settings::SetupValues& values, settings::SetupField field, std::u16string_view separator) {
  if (settings::KeyOf(field).Kind == settings::SetupKind::Float) return FloatText(SetupReal(values, field), separator);
  return std::to_string(SetupInteger(values, field));
}
