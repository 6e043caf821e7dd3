/*
 * Guards the settings files a command uses, with two checks. RefuseSettingsFileOutputs compares
 * the device and inode of each existing settings file with those of each existing output, so a
 * second name for the same file is caught. RequireSettingsFile turns an empty name, a folder or a
 * path with nothing behind it into a HostError. It leaves every other unreadable case to the
 * settings reader.
 */
#include "core/settings_guard.h"

#include <sys/stat.h>

#include <cerrno>
#include <climits>
#include <cstring>

#include "core/host_error.h"
#include "ini_file.h"

void RefuseSettingsFileOutputs(const std::vector<std::string>& outputs,
                               const std::vector<std::string>& settings_files) {
  for (const std::string& settings : settings_files) {
    struct stat read {};
    // A settings path that stat cannot look at has no identity to compare, so it is skipped.
    if (stat(settings.c_str(), &read) != 0) continue;
    for (const std::string& output : outputs) {
      struct stat written {};
      if (output == "-" || stat(output.c_str(), &written) != 0) continue;
      // Inode numbers repeat across file systems, so the device must match as well before two
      // names count as one file.
      if (written.st_dev == read.st_dev && written.st_ino == read.st_ino) {
        throw HostError("cannot write " + output + ": it is the settings file " + settings);
      }
    }
  }
}

void RefuseSettingsFileOutputs(const std::vector<std::string>& outputs, const std::optional<std::string>& settings_file) {
  // No settings file given means an empty list, and nothing is refused.
  RefuseSettingsFileOutputs(outputs, settings_file ? std::vector<std::string>{*settings_file} : std::vector<std::string>{});
}

void RequireSettingsFile(const std::string& path) {
  const auto refuse = [&](const std::string& reason) {
    throw HostError("cannot read settings file " + path + ": " + reason);
  };
  if (path.empty()) throw HostError("cannot read settings file \"\": the name is empty");
  struct stat status {};
  if (stat(path.c_str(), &status) == 0) {
    if (S_ISDIR(status.st_mode)) refuse("it is a folder, not a settings file");
    return;
  }
  // errno is copied at once, because the lstat and reader calls below may change it.
  const int error = errno;
  // A path of PATH_MAX bytes or more is too long for stat, which gives no answer about what is
  // there, so the reader's own piecewise lookup decides instead.
  if (error == ENAMETOOLONG && path.size() >= PATH_MAX) {
    // The reader looks a long path up a piece at a time; it finds nothing
    // there, or a folder, exactly when it returns no bytes.
    try {
      if (ini::ReadSettingsFile(path)) return;
    } catch (const ini::LoadError&) {
      return;  // a file it cannot read: its own message follows
    }
    refuse("there is no file at this path");
  }
  struct stat link {};
  // stat follows links, so ENOENT can come from a link whose target is gone; lstat on the name
  // itself tells that case apart.
  if (error == ENOENT && lstat(path.c_str(), &link) == 0 && S_ISLNK(link.st_mode)) {
    refuse("it is a symbolic link to nothing");
  }
  if (error == ENOENT || error == ENOTDIR) refuse("there is no file at this path");
  // Any other errno, such as a permission error, falls through without a throw, and the reader
  // reports it.
  if (error == ELOOP || error == ENAMETOOLONG) refuse(std::strerror(error));
}
