/*
 * Loads the heavy module once and accepts it only when its exported table has this program's
 * version string and this build's sizeof(HeavyParts); otherwise HostError names the module's file.
 */
#include "core/heavy_parts.h"

#include <utility>

#include "core/executable_path.h"
#include "core/host_error.h"
#include "core/program_version.h"
#include "core/shared_object.h"

namespace {

struct LoadedModule {
  SharedObject Object;
  const HeavyParts* Parts = nullptr;
};

LoadedModule LoadHeavyModule(const std::string& path) {
  SharedObject object(path, "module");
  const HeavyParts* parts = object.ExportedFunction<const HeavyParts* (*)()>(HeavyPartsExport)();
  // A null table or a null version string counts as an empty version, reported as belonging to
  // another program.
  const std::string version = parts != nullptr && parts->ProgramVersion != nullptr ? parts->ProgramVersion : "";
  if (version != ProgramVersion) {
    throw HostError("cannot load module " + path + ": it belongs to " +
                    (version.empty() ? std::string("another program") : "merovane " + version) + ", not to merovane " +
                    ProgramVersion);
  }
  if (parts->Size != sizeof(HeavyParts)) {
    throw HostError("cannot load module " + path + ": it belongs to another build of merovane " + version);
  }
  return LoadedModule{std::move(object), parts};
}

}  // namespace

const HeavyParts& Heavy() {
  // Never unloaded: its code may still run on another thread, or be named
  // by an exit handler, until the process ends.
  static const LoadedModule* const module =
      new LoadedModule(LoadHeavyModule(ProgramFilePath(HeavyModuleFileName, InstalledModuleFolder)));
  return *module->Parts;
}
