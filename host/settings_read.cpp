/*
 * Reads the settings file with the library's own reader, spells the eight values as one summary
 * line, and picks the tube shading from the column count.
 */
#include "settings_read.h"

#include <charconv>
#include <stdexcept>

#include "generate.h"
#include "host_error.h"
#include "ini_load.h"
#include "ini_locale.h"

namespace {

// The shortest text that reads back to the same double.
std::string ShortestText(double value) {
  char text[32];
  // With no format or precision, to_chars writes the shortest text that reads back exactly, so 0.1
  // comes out as "0.1" and not as 17 digits.
  const auto result = std::to_chars(text, text + sizeof text, value);
  return std::string(text, result.ptr);
}

}  // namespace

ini::SetupValues ReadSettings(const std::optional<std::string>& settings_path) {
  if (!settings_path) return ini::SetupDefaults;
  try {
    const ini::Model model = ini::LoadModel(Utf8ToUtf16(*settings_path));
    return ini::ReadSetup(model, ini::ReadLocaleDecimalSeparator());
  } catch (const ini::LoadError& error) {
    // Only ini::LoadError is turned into a HostError; any other exception passes through
    // unchanged.
    throw HostError(error.what());
  }
}

std::string SettingsLine(const ini::SetupValues& s) {
  const char* dot = " \u00b7 ";
  return "Type " + std::to_string(s.Type) + dot + "Aspect rate " + std::to_string(s.AspectRate) + dot + "Count " +
         std::to_string(s.Count) + dot + "R1 " + ShortestText(s.R1) + dot + "R2 " + ShortestText(s.R2) + dot +
         "Columns " + std::to_string(s.Columns) + dot + "Twsit " + std::to_string(s.Twist) + dot + "Crystallized " +
         (s.Crystallized ? "1" : "0");
}

TubeShading ShadingFor(const ini::SetupValues& settings) {
  // For example, Columns 4 gives SharpCorners, while 0, 2 or 9 give Smooth.
  return settings.Columns >= 3 && settings.Columns <= 8 ? TubeShading::SharpCorners : TubeShading::Smooth;
}
