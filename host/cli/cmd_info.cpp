/*
 * Prints what the loaded library reports about itself: its file, its display name and the six
 * values that one Rgst call fills in. RunInfo makes that call once, passes every string through
 * Shown so its control characters are escaped, and gives the date twice, as calendar text and as
 * its stored number. AddInfoCommand only registers RunInfo as the callback of the info subcommand.
 */
#include "cli/cmd_info.h"

#include <array>
#include <cstdio>
#include <iostream>
#include <optional>
#include <string>

#include "core/terminal_text.h"
#include "core/utf_text.h"
#include "date_stamp.h"

namespace {

// "14 December 2026, 09:30:00.000", or why the stamp holds no date.
std::string CalendarText(double stamp) {
  const std::optional<settings::DateTimeFields> date = settings::DecodeDateStamp(stamp);
  // A stamp that decodes to no date gives a phrase in its place, so the rest of the listing still
  // prints.
  if (!date) return "not a valid date";
  static constexpr std::array<const char*, 12> Months{"January", "February", "March",     "April",   "May",      "June",
                                                      "July",    "August",   "September", "October", "November",
                                                      "December"};
  char text[64];
  // Month is 1 to 12, so Month - 1 picks from Months; snprintf cuts the text to the 64-byte buffer
  // rather than writing past it.
  std::snprintf(text, sizeof text, "%d %s %d, %02d:%02d:%02d.%03d", date->Day, Months[date->Month - 1], date->Year,
                date->Hour, date->Minute, date->Second, date->Millisecond);
  return text;
}

// The library's strings are outside input: shown with control characters escaped.
std::string Shown(const MerovaneUnit* text) { return PrintableText(Utf8FromUtf16(text)); }

void RunInfo(const HostOptions& options) {
  const PluginLibrary library = LoadPluginLibrary(options.LibraryPath);
  // Each out-value starts as null, -1 or 0, so any value the call leaves unset prints as that
  // starting value.
  const MerovaneUnit* tag = nullptr;
  const MerovaneUnit* code = nullptr;
  const MerovaneUnit* key = nullptr;
  const MerovaneUnit* ident = nullptr;
  std::int32_t value = -1;
  double date = 0;
  const std::uint8_t result = library.Rgst(&tag, &code, &key, &ident, &value, &date);

  char stored[32];
  // Seventeen significant digits are enough to read back exactly the same double, which the
  // stream's default precision of six does not give.
  std::snprintf(stored, sizeof stored, "%.17g", date);
  std::cout << "library file     " << PrintableText(library.Path) << '\n'
            << "display name     " << Shown(library.Name()) << '\n'
            << "identification, as the library fills it in for a host:\n"
            << "  tag            " << Shown(tag) << '\n'
            << "  plug-in code   " << Shown(code) << '\n'
            << "  key            " << Shown(key) << '\n'
            << "  identifier     " << Shown(ident) << '\n'
            << "  number         " << value << '\n'
            << "  dated          " << CalendarText(date) << " (stored as " << stored
            << ", days since 30 December 1899)\n"
            << "  answer         " << (result != 0 ? "true" : "false (always: the call has no failure to report)")
            << '\n';
}

}  // namespace

void AddInfoCommand(CLI::App& app, const HostOptions& options) {
  CLI::App* command =
      app.add_subcommand("info", "show which library is loaded: its display name and identification, dated");
  // The options are captured by reference, so they must outlive the parse, during which the
  // callback runs.
  command->callback([&options] { RunInfo(options); });
}
