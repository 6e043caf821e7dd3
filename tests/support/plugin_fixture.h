// Test support: the built library loaded through dlopen as the host loads it,
// a grid record filled with a known byte, and settings files in a fresh
// temporary folder.
#pragma once

#include <dlfcn.h>
#include <fcntl.h>
#include <grp.h>
#include <sys/wait.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <bit>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "core/grid_record.h"
#include "core/host_error.h"
#include "core/plugin_library.h"
#include "merovane.h"

namespace testing_support {

// The library, loaded once per test program by the host's own loader.
inline const PluginLibrary& LoadedPlugin() {
  static const PluginLibrary library = [] {
    try {
      return LoadPluginLibrary(MEROVANE_LIBRARY_PATH);
    } catch (const HostError& error) {
      ADD_FAILURE() << error.what();
      std::abort();
    }
  }();
  return library;
}

// A host-owned record, longer than the library may touch, every byte set to
// `fill` so that untouched bytes can be checked.
struct Grid : GridRecord {
  static constexpr std::size_t Slack = 64;
  explicit Grid(std::uint8_t fill = 0xA5) : GridRecord(MEROVANE_GRID_SIZE + Slack, fill) {}

  double Coordinate(int row, int col, int axis) const {
    const GridPoint point = Point(row, col);
    return axis == 0 ? point.x : axis == 1 ? point.y : point.z;
  }
  void SetCoordinate(int row, int col, int axis, double v) {
    std::memcpy(Bytes.data() + MEROVANE_POINT_OFFSET(row, col) + 8 * static_cast<std::size_t>(axis), &v, 8);
  }
  bool SamePoint(int r1, int c1, int r2, int c2) const {
    return std::memcmp(Bytes.data() + MEROVANE_POINT_OFFSET(r1, c1), Bytes.data() + MEROVANE_POINT_OFFSET(r2, c2),
                       MEROVANE_POINT_SIZE) == 0;
  }
  std::uint8_t& KeepMask(int row, int col) { return Bytes[MEROVANE_KEEP_MASK_OFFSET(row, col)]; }
};

inline std::u16string Utf16(const std::string& utf8) {
  // Test paths are ASCII or given as UTF-16 directly.
  return std::u16string(utf8.begin(), utf8.end());
}

// Calls PluginExecKZ3 like a host: a holder whose first field points to the
// NUL-terminated UTF-16 path (a null pointer when `path` is null).
inline void Exec(Grid& grid, const std::u16string* path) {
  const char16_t* pointer = path ? path->c_str() : nullptr;
  LoadedPlugin().Exec(&pointer, grid.data());
}
inline void Exec(Grid& grid, const std::string& path) {
  const std::u16string units = Utf16(path);
  Exec(grid, &units);
}

// PluginErrKZ3's message as it is, or nothing.
inline std::u16string ErrorUnits() {
  std::u16string units;
  for (const MerovaneUnit* m = LoadedPlugin().Err(); m != nullptr && *m != 0; ++m) units.push_back(*m);
  return units;
}

inline std::string ErrorMessage() {
  const MerovaneUnit* m = LoadedPlugin().Err();
  if (m == nullptr) return {};
  std::string s;
  for (; *m; ++m) s.push_back(*m < 0x80 ? static_cast<char>(*m) : '?');
  return s;
}

// A fresh folder under the system's temporary directory, removed afterwards.
struct TempDir {
  std::filesystem::path Path;
  TempDir() {
    std::string pattern = (std::filesystem::temp_directory_path() / "merovane-test-XXXXXX").string();
    Path = mkdtemp(pattern.data());
    chmod(Path.c_str(), 0755);  // tests that drop privileges must reach the files
  }
  ~TempDir() {
    std::error_code ignored;
    std::filesystem::remove_all(Path, ignored);
  }
  std::string Write(const std::string& name, const std::string& bytes) const {
    const std::string file = (Path / name).string();
    std::ofstream(file, std::ios::binary) << bytes;
    return file;
  }
};

inline std::uint64_t Bits(double v) { return std::bit_cast<std::uint64_t>(v); }

// Runs `body` in a child process and returns its exit status (0: passed,
// 100: it did not exit normally).
template <typename Body>
int InChild(Body body) {
  const pid_t child = fork();
  if (child == 0) _exit(body());
  int status = 0;
  waitpid(child, &status, 0);
  return WIFEXITED(status) ? WEXITSTATUS(status) : 100;
}

// Becomes the unprivileged user "nobody": root reads any file, so a test of
// a missing read permission runs (in a child process) after this. The
// library is loaded first, while still root: the build tree may sit in a
// folder only root can enter (a clone under /root).
inline bool DropPrivileges() {
  LoadedPlugin();
  return setgroups(0, nullptr) == 0 && setresgid(65534, 65534, 65534) == 0 && setresuid(65534, 65534, 65534) == 0;
}

// Tries a lock of `type` (F_RDLCK, F_WRLCK) over the whole file without
// waiting: a POSIX record lock (F_SETLK) or an open file description lock
// (F_OFD_SETLK). The descriptor stays open, so the lock stays held.
inline bool LockWholeFile(const std::string& path, short type, int command = F_SETLK) {
  const int fd = open(path.c_str(), type == F_WRLCK ? O_RDWR : O_RDONLY);
  struct flock lock {};
  lock.l_type = type;
  lock.l_whence = SEEK_SET;
  return fd >= 0 && fcntl(fd, command, &lock) == 0;
}

// Record locks belong to a process: another process holds this one on
// `path` until the object goes out of scope.
class LockInOtherProcess {
 public:
  LockInOtherProcess(const std::string& path, short type, int command = F_SETLK) {
    int ready[2];
    if (pipe(ready) != 0 || pipe(release_) != 0) return;
    child_ = fork();
    if (child_ == 0) {
      char byte = LockWholeFile(path, type, command) ? 'y' : 'n';
      (void)!write(ready[1], &byte, 1);
      (void)!read(release_[0], &byte, 1);
      _exit(0);
    }
    char byte = 0;
    held_ = read(ready[0], &byte, 1) == 1 && byte == 'y';
    close(ready[0]);
    close(ready[1]);
  }
  ~LockInOtherProcess() { Release(); }
  LockInOtherProcess(const LockInOtherProcess&) = delete;
  LockInOtherProcess& operator=(const LockInOtherProcess&) = delete;
  bool Held() const { return held_; }
  void Release() {
    if (child_ <= 0) return;
    (void)!write(release_[1], "x", 1);
    waitpid(child_, nullptr, 0);
    close(release_[0]);
    close(release_[1]);
    child_ = -1;
  }

 private:
  pid_t child_ = -1;
  int release_[2] = {-1, -1};
  bool held_ = false;
};

// A chain of nested folders with long names under `base`, deep enough for
// paths longer than PATH_MAX, which no path-based call takes: they are made,
// filled and removed through descriptors of their parents.
class DeepFolders {
 public:
  DeepFolders(const std::string& base, int levels) : Path(base) {
    folders_.push_back(open(base.c_str(), O_PATH | O_DIRECTORY | O_CLOEXEC));
    for (int level = 0; level < levels; ++level) {
      mkdirat(folders_.back(), FolderName.c_str(), 0755);
      folders_.push_back(openat(folders_.back(), FolderName.c_str(), O_PATH | O_DIRECTORY | O_CLOEXEC));
      Path += "/" + FolderName;
    }
  }
  ~DeepFolders() {
    for (const std::string& name : entries_) unlinkat(folders_.back(), name.c_str(), 0);
    for (std::size_t level = folders_.size() - 1; level > 0; --level) {
      close(folders_[level]);
      unlinkat(folders_[level - 1], FolderName.c_str(), AT_REMOVEDIR);
    }
    close(folders_.front());
  }
  DeepFolders(const DeepFolders&) = delete;
  DeepFolders& operator=(const DeepFolders&) = delete;

  // Writes a file into the deepest folder and returns its path.
  std::string Write(const std::string& name, const std::string& bytes) {
    const int fd = openat(folders_.back(), name.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
    if (fd >= 0) {
      (void)!write(fd, bytes.data(), bytes.size());
      close(fd);
    }
    entries_.push_back(name);
    return Path + "/" + name;
  }
  std::string MakeFifo(const std::string& name) {
    mkfifoat(folders_.back(), name.c_str(), 0644);
    entries_.push_back(name);
    return Path + "/" + name;
  }
  // Takes the search permission of the folder at `level` (1 is the first
  // below `base`) or gives it back.
  void SetSearchable(int level, bool searchable) {
    fchmodat(folders_[static_cast<std::size_t>(level) - 1], FolderName.c_str(), searchable ? 0755 : 0644, 0);
  }

  std::string Path;  // the deepest folder
  inline static const std::string FolderName = std::string(240, 'd');

 private:
  std::vector<int> folders_;
  std::vector<std::string> entries_;
};

}  // namespace testing_support
