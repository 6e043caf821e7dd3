// Loads libMerovane the way a host does: by file name, resolving the exports
// by name. Never links the library's internals.
#pragma once

#include <string>

#include "merovane.h"

struct PluginLibrary {
  void* Handle = nullptr;
  MerovaneExecFn Exec = nullptr;
  MerovaneErrFn Err = nullptr;
  MerovaneNameFn Name = nullptr;
  MerovaneRgstFn Rgst = nullptr;
  std::string Path;

  PluginLibrary() = default;
  PluginLibrary(const PluginLibrary&) = delete;
  PluginLibrary& operator=(const PluginLibrary&) = delete;
  PluginLibrary(PluginLibrary&& other) noexcept;
  PluginLibrary& operator=(PluginLibrary&&) = delete;
  ~PluginLibrary();
};

// libMerovane next to the running executable.
std::string DefaultLibraryPath();

// Loads the library at `path` and resolves every export. Throws HostError
// naming the file and the reason when it cannot be loaded or lacks one.
PluginLibrary LoadPluginLibrary(const std::string& path);
