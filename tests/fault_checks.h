// Checks shared by the fault-injection and property tests: that a settings
// file is byte for byte and time for time as it was, that no process holds a
// lock on it, and how many descriptors the process has open.
#pragma once

#include <fcntl.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>

namespace testing_support {

struct FileSnapshot {
  std::string Bytes;
  timespec ModifiedAt{};
  off_t Size = 0;

  static FileSnapshot Of(const std::string& path) {
    FileSnapshot snapshot;
    std::ifstream in(path, std::ios::binary);
    snapshot.Bytes.assign(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
    struct stat info {};
    if (stat(path.c_str(), &info) == 0) {
      snapshot.ModifiedAt = info.st_mtim;
      snapshot.Size = info.st_size;
    }
    return snapshot;
  }
  bool operator==(const FileSnapshot& other) const {
    return Bytes == other.Bytes && Size == other.Size && ModifiedAt.tv_sec == other.ModifiedAt.tv_sec &&
           ModifiedAt.tv_nsec == other.ModifiedAt.tv_nsec;
  }
};

// Sets the file's modification time well into the past, so that any write,
// however quick, would show.
inline void BackdateFile(const std::string& path) {
  const timespec times[2] = {{1000000000, 0}, {1000000000, 0}};
  utimensat(AT_FDCWD, path.c_str(), times, 0);
}

// True when another process can take a write lock over the whole file at
// once, which it cannot while this process holds any lock on it. The child
// makes the system calls directly, past any interposed open or fcntl.
inline bool NoLockHeld(const std::string& path) {
  const pid_t child = fork();
  if (child == 0) {
    const long fd = syscall(SYS_openat, AT_FDCWD, path.c_str(), O_RDWR | O_CLOEXEC);
    struct flock lock {};
    lock.l_type = F_WRLCK;
    lock.l_whence = SEEK_SET;
    _exit(fd >= 0 && syscall(SYS_fcntl, fd, F_SETLK, &lock) == 0 ? 0 : 1);
  }
  int status = 0;
  waitpid(child, &status, 0);
  return WIFEXITED(status) && WEXITSTATUS(status) == 0;
}

inline int OpenDescriptorCount() {
  int count = 0;
  for ([[maybe_unused]] const auto& entry : std::filesystem::directory_iterator("/proc/self/fd")) ++count;
  return count;
}

}  // namespace testing_support
