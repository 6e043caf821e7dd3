// The settings files a command reads: each named one must be there, and no
// output may replace one, whatever either is called (a glTF buffer named
// like the settings file would overwrite it).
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

// Throws HostError("cannot read settings file PATH: REASON") when `path`
// names no file: nothing is there (a link to nothing, a link loop, a folder
// on the way that is not one), it is a folder, or the name is empty. The
// library takes any of these for its built-in defaults (see merovane.h),
// which a user who named a file never asked for. Any other kind of file,
// and a path this cannot look at, is left to the reader, which says why it
// cannot read it.
void RequireSettingsFile(const std::string& path);
