#include "core/executable_path.h"

#include <sys/stat.h>
#include <unistd.h>

#include <climits>
#include <filesystem>
#include <system_error>

const char* const InstalledLibraryFolder = MEROVANE_INSTALLED_LIBRARY_FOLDER;
const char* const InstalledModuleFolder = MEROVANE_INSTALLED_MODULE_FOLDER;

namespace {

// The running executable's folder, with its trailing slash; empty when it
// cannot be read.
std::string ExecutableFolder() {
  char executable[PATH_MAX];
  const ssize_t length = readlink("/proc/self/exe", executable, sizeof executable - 1);
  if (length <= 0) return {};
  std::string folder(executable, static_cast<std::size_t>(length));
  folder.erase(folder.find_last_of('/') + 1);
  return folder;
}

// Whether no other user can change `file` or put another file in its place:
// it and every folder above it belong to root or to this user and are
// writable by no one else, but for a folder with the sticky bit (/tmp), in
// which no one else may rename or remove what is not theirs. An installed
// program's library folder is outside its own folder; without this, a copy
// of the program in /tmp/x would load /tmp/lib/... from anyone.
bool NoOtherUserCanChange(const std::filesystem::path& file) {
  for (std::filesystem::path at = file;; at = at.parent_path()) {
    struct stat status {};
    if (stat(at.c_str(), &status) != 0) return false;
    if (status.st_uid != 0 && status.st_uid != geteuid()) return false;
    const bool others_write = (status.st_mode & (S_IWGRP | S_IWOTH)) != 0;
    if (others_write && !(S_ISDIR(status.st_mode) && (status.st_mode & S_ISVTX) != 0)) return false;
    if (at == at.parent_path()) return true;
  }
}

}  // namespace

std::string ProgramFilePath(std::string_view file_name, std::string_view installed_folder) {
  return FilePathFrom(ExecutableFolder(), file_name, installed_folder);
}

std::string FilePathFrom(const std::string& folder, std::string_view file_name, std::string_view installed_folder) {
  const std::string beside = folder + std::string(file_name);
  std::error_code error;
  if (folder.empty() || std::filesystem::exists(beside, error)) return beside;
  // /proc/self/exe is the program's real path, symbolic links resolved (and
  // the package's folder is resolved by its caller), so "bin/../lib" may be
  // shortened to "lib" by its letters alone.
  const std::filesystem::path installed =
      (std::filesystem::path(folder) / installed_folder / file_name).lexically_normal();
  // Not found where only root or this user could have put it: looked for
  // beside the program alone, where loading it then fails with the reason.
  return NoOtherUserCanChange(installed) ? installed.string() : beside;
}
