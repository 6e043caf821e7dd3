// Loads libMerovane the way a host does: by file name, resolving the exports
// by name (core/shared_object.h). Never links the library's internals.
#pragma once

#include <string>

#include "core/shared_object.h"
#include "merovane.h"

struct PluginLibrary {
  SharedObject Object;  // the loaded file; the functions below live as long as it does
  MerovaneExecFn Exec = nullptr;
  MerovaneErrFn Err = nullptr;
  MerovaneNameFn Name = nullptr;
  MerovaneRgstFn Rgst = nullptr;
  std::string Path;
};

// libMerovane beside the running executable (the build folder), else where
// `cmake --install` puts it for the installed program (see
// core/executable_path.h).
std::string DefaultLibraryPath();

// Loads the library at `path` and resolves every export. Throws HostError
// naming the file and the reason when it cannot be loaded or lacks one.
PluginLibrary LoadPluginLibrary(const std::string& path);
