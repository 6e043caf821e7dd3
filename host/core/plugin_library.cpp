#include "core/plugin_library.h"

#include <dlfcn.h>
#include <string>

#include "core/executable_path.h"
#include "core/host_error.h"

PluginLibrary::PluginLibrary(PluginLibrary&& other) noexcept
    : Handle(other.Handle), Exec(other.Exec), Err(other.Err), Name(other.Name), Rgst(other.Rgst),
      Path(std::move(other.Path)) {
  other.Handle = nullptr;
}

PluginLibrary::~PluginLibrary() {
  if (Handle != nullptr) dlclose(Handle);
}

std::string DefaultLibraryPath() {
#ifdef __APPLE__
  const char* file_name = "libMerovane.dylib";
#else
  const char* file_name = "libMerovane.so";
#endif
  return PathBesideExecutable(file_name);
}

namespace {

template <typename Function>
Function Resolve(void* handle, const std::string& path, const char* name) {
  void* symbol = dlsym(handle, name);
  if (symbol == nullptr) throw HostError("library " + path + " does not export " + name);
  return reinterpret_cast<Function>(symbol);
}

}  // namespace

PluginLibrary LoadPluginLibrary(const std::string& path) {
  PluginLibrary library;
  library.Path = path;
  library.Handle = dlopen(path.c_str(), RTLD_NOW | RTLD_LOCAL);
  if (library.Handle == nullptr) {
    const char* reason = dlerror();
    throw HostError("cannot load library " + path + ": " + (reason ? reason : "unknown reason"));
  }
  library.Exec = Resolve<MerovaneExecFn>(library.Handle, path, "PluginExecKZ3");
  library.Err = Resolve<MerovaneErrFn>(library.Handle, path, "PluginErrKZ3");
  library.Name = Resolve<MerovaneNameFn>(library.Handle, path, "PluginNameKZ3");
  library.Rgst = Resolve<MerovaneRgstFn>(library.Handle, path, "PluginRgstKZ3");
  return library;
}
