/*
 * Builds the whole-number validator and the --pixels option; both refuse a bad value while the
 * command line is parsed.
 */
#include "cli/option_checks.h"

#include <charconv>
#include <string>

#include "picture/picture.h"

CLI::Validator WholeNumberFrom(int low, int high) {
  const std::string range = std::to_string(low) + " to " + std::to_string(high);
  return CLI::Validator(
      [low, high, range](const std::string& text) -> std::string {
        int value = 0;
        const char* end = text.data() + text.size();
        const auto [stop, error] = std::from_chars(text.data(), end, value);
        // from_chars reads a leading '-', so the first character is tested to refuse a sign. stop
        // == end refuses trailing text such as "12px", and the error check refuses overflow. With
        // 64 to 4096, "4097" passes these tests but fails the range.
        const bool digits = !text.empty() && text[0] != '-' && error == std::errc() && stop == end;
        if (digits && value >= low && value <= high) return {};
        return "\"" + text + "\" is not a whole number from " + range;
      },
      "");  // the range is in the option's help
}

void AddPixelsOption(CLI::App& command, int& pixels, const char* help) {
  command.add_option("--pixels", pixels, help)
      ->type_name("N")
      ->check(WholeNumberFrom(MinPictureSize, MaxPictureSize))
      ->capture_default_str();
}
