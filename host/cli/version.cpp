#include "cli/version.h"

#include "core/library_identity.h"
#include "core/program_version.h"

namespace {

// "merovane 1.0.0" and a line about the library: a version asked for should
// come even when the library is missing, so that failure is told, not fatal.
std::string VersionText(const std::string& library_path) {
  std::string text = std::string("merovane ") + ProgramVersion + "\nlibrary  ";
  try {
    const PluginLibrary library = LoadPluginLibrary(library_path);
    const LibraryIdentity identity = ReadLibraryIdentity(library);
    text += identity.Display + ", dated " + DateStampText(identity.Date) + " (" + library.Path + ")";
  } catch (const std::exception& error) {
    text += std::string("not loaded: ") + error.what();
  }
  return text;
}

}  // namespace

void AddVersionFlags(CLI::App& app, const HostOptions& options) {
  const auto text = [&options] { return VersionText(options.LibraryPath); };
  const char* help = "show this program's version and the library's, and exit";
  app.set_version_flag("--version", text, help);
  for (CLI::App* command : app.get_subcommands({})) command->set_version_flag("--version", text, help);
}
