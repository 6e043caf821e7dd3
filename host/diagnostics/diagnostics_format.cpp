#include "diagnostics/diagnostics_format.h"

#include <unicode/ustring.h>

#include <charconv>

std::string Printable(std::u16string_view units) {
  if (units.empty()) return {};
  std::u16string shown;
  shown.reserve(units.size());
  for (const char16_t unit : units) {
    if (unit < 0x20 || (unit >= 0x7F && unit <= 0x9F)) {
      constexpr char16_t Digits[] = u"0123456789ABCDEF";
      shown += u"\\x";
      shown += Digits[unit >> 4];
      shown += Digits[unit & 0xF];
    } else {
      shown += unit;
    }
  }
  std::string utf8(shown.size() * 3, '\0');
  int32_t length = 0;
  UErrorCode status = U_ZERO_ERROR;
  u_strToUTF8WithSub(utf8.data(), static_cast<int32_t>(utf8.size()), &length, shown.data(),
                     static_cast<int32_t>(shown.size()), 0xFFFD, nullptr, &status);
  utf8.resize(U_SUCCESS(status) ? static_cast<std::size_t>(length) : 0);
  return utf8;
}

std::string FloatText(double value, std::u16string_view separator) {
  char buffer[64];
  const auto [end, error] = std::to_chars(buffer, buffer + sizeof buffer, value);
  std::string text(buffer, error == std::errc() ? end : buffer);
  const std::size_t point = text.find('.');
  if (point != std::string::npos) text.replace(point, 1, Printable(separator));
  return text;
}

std::string Grouped(std::size_t count) {
  const std::string digits = std::to_string(count);
  std::string grouped;
  for (std::size_t i = 0; i < digits.size(); ++i) {
    if (i > 0 && (digits.size() - i) % 3 == 0) grouped += ',';
    grouped += digits[i];
  }
  return grouped;
}

std::int32_t SetupInteger(const settings::SetupValues& values, settings::SetupField field) {
  switch (field) {
    case settings::SetupField::Type: return values.Type;
    case settings::SetupField::AspectRate: return values.AspectRate;
    case settings::SetupField::Count: return values.Count;
    case settings::SetupField::Columns: return values.Columns;
    case settings::SetupField::Twist: return values.Twist;
    case settings::SetupField::Crystallized: return values.Crystallized ? 1 : 0;
    case settings::SetupField::R1:
    case settings::SetupField::R2: break;
  }
  return 0;
}

double SetupReal(const settings::SetupValues& values, settings::SetupField field) {
  if (field == settings::SetupField::R1) return values.R1;
  if (field == settings::SetupField::R2) return values.R2;
  return SetupInteger(values, field);
}

std::string SetupValueText(const settings::SetupValues& values, settings::SetupField field, std::u16string_view separator) {
  if (field == settings::SetupField::R1 || field == settings::SetupField::R2) return FloatText(SetupReal(values, field), separator);
  return std::to_string(SetupInteger(values, field));
}
