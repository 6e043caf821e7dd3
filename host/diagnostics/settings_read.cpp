/*
 * Renders each key of settings::SetupKeys as "KEY VALUE", always with "." as the decimal
 * separator, and groups the items into lines.
 */
#include "diagnostics/settings_read.h"

#include "diagnostics/diagnostics_format.h"

std::vector<std::string> SettingsItems(const settings::SetupValues& values) {
  std::vector<std::string> items;
  for (const settings::SetupKey& key : settings::SetupKeys) {
    items.push_back(Printable(key.Name) + " " + SetupValueText(values, key.Field, u"."));
  }
  return items;
}

std::vector<std::string> JoinSettings(const std::vector<std::string>& items, std::size_t per_line) {
  std::vector<std::string> lines;
  for (std::size_t i = 0; i < items.size(); ++i) {
    // Items at indices divisible by per_line open a line: 8 items at 3 per line give lines of 3, 3
    // and 2.
    if (i % per_line == 0) {
      lines.push_back(items[i]);
    } else {
      lines.back() += " \u00b7 " + items[i];
    }
  }
  return lines;
}
