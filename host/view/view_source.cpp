#include "view/view_source.h"

#include <charconv>
#include <cmath>
#include <exception>
#include <memory>

#include "core/terminal_text.h"
#include "diagnostics/diagnostics_format.h"
#include "generation/surface.h"
#include "setup.h"

namespace {

// The key table's entry spelled `name` (exactly, as the page sends it).
const settings::SetupKey* FindKey(std::string_view name) {
  for (const settings::SetupKey& key : settings::SetupKeys) {
    if (Printable(key.Name) == name) return &key;
  }
  return nullptr;
}

// `value` as the file spells it for `key`, or why it cannot be. Numbers are
// checked here so that the file only ever gets values the reader converts.
std::string ValueText(const settings::SetupKey& key, std::string_view value, std::string_view separator) {
  const char* const end = value.data() + value.size();
  switch (key.Kind) {
    case settings::SetupKind::Integer:
    case settings::SetupKind::Boolean: {
      std::int32_t number = 0;
      const auto [stop, error] = std::from_chars(value.data(), end, number);
      if (value.empty() || error != std::errc{} || stop != end) {
        throw EditRefused("\"" + PrintableText(value) + "\" is not a whole number from -2147483648 to 2147483647");
      }
      if (key.Kind == settings::SetupKind::Boolean && number != 0 && number != 1) {
        throw EditRefused("\"" + PrintableText(value) + "\" is neither 0 nor 1");
      }
      return std::string(value);
    }
    case settings::SetupKind::Float: {
      double number = 0;
      const auto [stop, error] = std::from_chars(value.data(), end, number, std::chars_format::fixed);
      if (value.empty() || error != std::errc{} || stop != end || !std::isfinite(number)) {
        throw EditRefused("\"" + PrintableText(value) + "\" is not a number such as 12.5");
      }
      // The reader takes the locale's separator only.
      std::string text(value);
      if (const std::size_t point = text.find('.'); point != std::string::npos) {
        text.replace(point, 1, separator);
      }
      return text;
    }
  }
  return std::string(value);
}

}  // namespace

void RefreshView(ViewSource& source) {
  const std::lock_guard lock(source.Refreshing);
  const ViewSnapshot before = source.State->Current();
  SettingsFileText text;
  try {
    if (source.SettingsPath) text = ReadSettingsFileText(*source.SettingsPath);
  } catch (const std::exception& error) {
    if (error.what() != before.Error) source.State->PublishError(error.what(), before.Fingerprint, before.FileExists);
    return;
  }
  const bool same_file = before.Shape && text.Fingerprint == before.Fingerprint && text.Exists == before.FileExists;
  if (same_file && before.Error.empty()) return;  // an event that changed nothing (a touch, another file's save)
  try {
    auto shape = std::make_shared<ViewShape>(MakeViewShape(GenerateSurface(*source.Library, source.SettingsPath, source.Smooth)));
    source.State->Publish(std::move(shape), text.Fingerprint, text.Exists);
  } catch (const std::exception& error) {
    if (!same_file || error.what() != before.Error) {
      source.State->PublishError(error.what(), text.Fingerprint, text.Exists);
    }
  }
}

SettingWrite EditSetting(ViewSource& source, std::string_view key, std::string_view value,
                         std::string_view fingerprint) {
  if (!source.SettingsPath) {
    throw EditRefused("there is no settings file to write: start the view with one (a new name creates it)");
  }
  const settings::SetupKey* const entry = FindKey(key);
  if (entry == nullptr) throw EditRefused("\"" + PrintableText(key) + "\" is not one of the eight settings");
  const std::string text = ValueText(*entry, value, source.DecimalSeparator);
  const std::lock_guard editing(source.Editing);
  const SettingWriteResult result = WriteSettingValue(*source.SettingsPath, key, text, fingerprint);
  RefreshView(source);
  return result.Outcome;
}
