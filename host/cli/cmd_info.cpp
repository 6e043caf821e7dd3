#include "cli/cmd_info.h"

#include <cstdio>
#include <iostream>

#include "core/library_identity.h"
#include "core/utf_text.h"

namespace {

void RunInfo(const HostOptions& options) {
  const PluginLibrary library = LoadPluginLibrary(options.LibraryPath);
  const MerovaneUnit* tag = nullptr;
  const MerovaneUnit* code = nullptr;
  const MerovaneUnit* key = nullptr;
  const MerovaneUnit* ident = nullptr;
  std::int32_t value = -1;
  double date = 0;
  const std::uint8_t result = library.Rgst(&tag, &code, &key, &ident, &value, &date);

  char raw_date[32];
  std::snprintf(raw_date, sizeof raw_date, "%.17g", date);
  std::cout << "library:  " << library.Path << '\n'
            << "display:  " << Utf8FromUtf16(library.Name()) << '\n'
            << "tag:      " << Utf8FromUtf16(tag) << '\n'
            << "code:     " << Utf8FromUtf16(code) << '\n'
            << "key:      " << Utf8FromUtf16(key) << '\n'
            << "ident:    " << Utf8FromUtf16(ident) << '\n'
            << "value:    " << value << '\n'
            << "date:     " << raw_date << " (" << DateStampText(date) << ")\n"
            << "result:   " << (result != 0 ? "true" : "false") << '\n';
}

}  // namespace

void AddInfoCommand(CLI::App& app, const HostOptions& options) {
  CLI::App* command = app.add_subcommand("info", "show the library's display string and identification record");
  command->callback([&options] { RunInfo(options); });
}
