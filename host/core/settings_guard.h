// No output may replace a settings file the command reads, whatever either
// is called: a glTF buffer named like the settings file would overwrite it.
#pragma once

#include <optional>
#include <string>
#include <vector>

// Throws HostError("cannot write OUTPUT: it is the settings file SETTINGS")
// when one of `outputs` is one of `settings_files`: the same device and
// inode, through any name, symbolic or hard link. Paths that do not exist
// are no concern; "-" (standard output) is none.
void RefuseSettingsFileOutputs(const std::vector<std::string>& outputs,
                               const std::vector<std::string>& settings_files);
void RefuseSettingsFileOutputs(const std::vector<std::string>& outputs, const std::optional<std::string>& settings_file);
