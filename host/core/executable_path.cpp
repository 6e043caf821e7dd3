#include "core/executable_path.h"

#include <unistd.h>

#include <climits>

std::string PathBesideExecutable(std::string_view file_name) {
  char executable[PATH_MAX];
  const ssize_t length = readlink("/proc/self/exe", executable, sizeof executable - 1);
  if (length <= 0) return std::string(file_name);
  std::string folder(executable, static_cast<std::size_t>(length));
  folder.erase(folder.find_last_of('/') + 1);
  return folder.append(file_name);
}
