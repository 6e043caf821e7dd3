/*
 * Loads libMerovane by its platform's file name, found beside the program or in its install
 * folder, and resolves its four exports by name.
 */
#include "core/plugin_library.h"

#include <utility>

#include "core/executable_path.h"

std::string DefaultLibraryPath() {
#ifdef __APPLE__
  const char* file_name = "libMerovane.dylib";
#else
  const char* file_name = "libMerovane.so";
#endif
  return ProgramFilePath(file_name, InstalledLibraryFolder);
}

PluginLibrary LoadPluginLibrary(const std::string& path) {
  SharedObject object(path, "library");
  const auto exec = object.ExportedFunction<MerovaneExecFn>("PluginExecKZ3");
  const auto err = object.ExportedFunction<MerovaneErrFn>("PluginErrKZ3");
  const auto name = object.ExportedFunction<MerovaneNameFn>("PluginNameKZ3");
  const auto rgst = object.ExportedFunction<MerovaneRgstFn>("PluginRgstKZ3");
  // The object is moved into the result, so the resolved functions stay valid as long as the
  // returned record.
  return PluginLibrary{std::move(object), exec, err, name, rgst, path};
}
