/*
 * Makes a private folder and a file in it, registers each for removal on SIGINT or SIGTERM as soon
 * as it exists, and writes the settings bytes there; any failure removes whatever was made before
 * throwing.
 */
#include "core/private_settings_copy.h"

#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <filesystem>

#include "core/host_error.h"

PrivateSettingsCopy::PrivateSettingsCopy(std::string_view bytes) {
  int fd = -1;
  {
    // Signals are held while making and registering, so none can land between a path's creation
    // and its registration.
    const SignalsHeld held;  // each path registered as soon as it exists
    std::string folder = (std::filesystem::temp_directory_path() / "merovane-XXXXXX").string();
    if (mkdtemp(folder.data()) == nullptr) {
      throw HostError("cannot make a private temporary folder in " +
                      std::filesystem::temp_directory_path().string() + ": " + std::strerror(errno));
    }
    folder_ = folder;
    folder_on_signal_ = RemovedOnSignal(folder_, RemovedOnSignal::Kind::Folder);
    std::string file = folder_ + "/settings-XXXXXX";
    fd = mkstemp(file.data());
    if (fd < 0) {
      // errno is saved before Remove, whose unlink and rmdir may overwrite it.
      const int error = errno;
      Remove();
      throw HostError("cannot make a private temporary file in " + folder_ + ": " + std::strerror(error));
    }
    file_ = file;
    file_on_signal_ = RemovedOnSignal(file_);
  }
  std::size_t written = 0;
  while (written < bytes.size()) {
    const ssize_t count = write(fd, bytes.data() + written, bytes.size() - written);
    if (count < 0 && errno == EINTR) continue;
    if (count <= 0) {
      // A write that reports zero bytes is treated as ENOSPC.
      const int error = count < 0 ? errno : ENOSPC;
      close(fd);
      Remove();
      throw HostError("cannot write the settings to the temporary file " + file_ + ": " + std::strerror(error));
    }
    written += static_cast<std::size_t>(count);
  }
  if (close(fd) != 0) {
    const int error = errno;
    Remove();
    throw HostError("cannot write the settings to the temporary file " + file_ + ": " + std::strerror(error));
  }
}

PrivateSettingsCopy::~PrivateSettingsCopy() { Remove(); }

// The file goes before the folder, since rmdir fails on a folder that still holds it; clearing
// both paths makes a repeated call do nothing.
void PrivateSettingsCopy::Remove() noexcept {
  if (!file_.empty()) unlink(file_.c_str());
  file_on_signal_.Release();
  if (!folder_.empty()) rmdir(folder_.c_str());
  folder_on_signal_.Release();
  file_.clear();
  folder_.clear();
}
