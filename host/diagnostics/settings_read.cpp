#include "diagnostics/settings_read.h"

#include <charconv>
#include <stdexcept>

#include "core/host_error.h"
#include "ini_file.h"
#include "ini_locale.h"

namespace {

// The shortest text that reads back to the same double.
std::string ShortestText(double value) {
  char text[32];
  const auto result = std::to_chars(text, text + sizeof text, value);
  return std::string(text, result.ptr);
}

}  // namespace

std::optional<SettingsExplanation> ReadSettings(const std::optional<std::string>& settings_path) {
  if (!settings_path) return std::nullopt;
  try {
    return ExplainSettingsFile(*settings_path, ini::ReadLocaleDecimalSeparator());
  } catch (const ini::LoadError& error) {
    throw HostError(error.what());
  }
}

std::vector<std::string> SettingsItems(const settings::SetupValues& s) {
  return {"Type " + std::to_string(s.Type),
          "Aspect rate " + std::to_string(s.AspectRate),
          "Count " + std::to_string(s.Count),
          "R1 " + ShortestText(s.R1),
          "R2 " + ShortestText(s.R2),
          "Columns " + std::to_string(s.Columns),
          "Twsit " + std::to_string(s.Twist),
          std::string("Crystallized ") + (s.Crystallized ? "1" : "0")};
}

std::vector<std::string> JoinSettings(const std::vector<std::string>& items, std::size_t per_line) {
  std::vector<std::string> lines;
  for (std::size_t i = 0; i < items.size(); ++i) {
    if (i % per_line == 0) {
      lines.push_back(items[i]);
    } else {
      lines.back() += " \u00b7 " + items[i];
    }
  }
  return lines;
}
