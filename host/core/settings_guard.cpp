#include "core/settings_guard.h"

#include <sys/stat.h>

#include "core/host_error.h"

void RefuseSettingsFileOutputs(const std::vector<std::string>& outputs,
                               const std::vector<std::string>& settings_files) {
  for (const std::string& settings : settings_files) {
    struct stat read {};
    if (stat(settings.c_str(), &read) != 0) continue;
    for (const std::string& output : outputs) {
      struct stat written {};
      if (output == "-" || stat(output.c_str(), &written) != 0) continue;
      if (written.st_dev == read.st_dev && written.st_ino == read.st_ino) {
        throw HostError("cannot write " + output + ": it is the settings file " + settings);
      }
    }
  }
}

void RefuseSettingsFileOutputs(const std::vector<std::string>& outputs, const std::optional<std::string>& settings_file) {
  RefuseSettingsFileOutputs(outputs, settings_file ? std::vector<std::string>{*settings_file} : std::vector<std::string>{});
}
