#include "core/file_write.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <cstring>
#include <random>
#include <thread>
#include <utility>

#include "core/host_error.h"
#include "core/temporary_files.h"

namespace fs = std::filesystem;

namespace {

std::string ErrnoText() { return std::strerror(errno); }

// Closes a descriptor on every path.
struct Descriptor {
  int Fd = -1;
  ~Descriptor() {
    if (Fd >= 0) ::close(Fd);
  }
};

// The new file beside the file it replaces, removed on every path out (and on
// SIGINT or SIGTERM) unless it was put in place.
struct TemporaryBeside {
  fs::path Path;
  Descriptor File;
  RemovedOnSignal OnSignal;
  bool Kept = false;
  ~TemporaryBeside() {
    if (!Kept && !Path.empty()) ::unlink(Path.c_str());
  }
};

// A file's bytes and what it was when read: the device, inode, size and
// modification time tell another file, or the same file written since, from
// it. Locked: another program holds a write lock on it (it is being saved).
struct FileAsItIs {
  std::string Bytes;
  struct stat Info {};
  bool Locked = false;
};

bool SameFile(const struct stat& a, const struct stat& b) {
  return a.st_dev == b.st_dev && a.st_ino == b.st_ino && a.st_size == b.st_size &&
         a.st_mtim.tv_sec == b.st_mtim.tv_sec && a.st_mtim.tv_nsec == b.st_mtim.tv_nsec;
}

// The file at `path` as it is now, read through one descriptor, or nothing
// when the path names nothing. `fail` reports any other error.
template <typename Fail>
std::optional<FileAsItIs> ReadAsItIs(const fs::path& path, const Fail& fail) {
  Descriptor file{::open(path.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC | O_NOCTTY)};
  if (file.Fd < 0) {
    if (errno == ENOENT) return std::nullopt;
    fail(ErrnoText());
  }
  FileAsItIs now;
  if (::fstat(file.Fd, &now.Info) != 0) fail(ErrnoText());
  if (!S_ISREG(now.Info.st_mode)) fail("it is no longer a regular file");
  // An open file description lock: closing this descriptor drops it and no
  // record lock the process holds elsewhere.
  struct flock lock {};
  lock.l_type = F_RDLCK;
  lock.l_whence = SEEK_SET;
  if (::fcntl(file.Fd, F_OFD_SETLK, &lock) != 0) now.Locked = errno == EAGAIN || errno == EACCES;
  char buffer[8192];
  for (;;) {
    const ssize_t got = ::read(file.Fd, buffer, sizeof buffer);
    if (got < 0 && errno == EINTR) continue;
    if (got < 0) fail(ErrnoText());
    if (got == 0) break;
    now.Bytes.append(buffer, static_cast<std::size_t>(got));
  }
  return now;
}

// Whether `now` is the file the replacement was made from: what
// `is_expected` accepts, and nobody is writing it.
bool IsUnchanged(const std::optional<FileAsItIs>& now, const ExpectedFile& is_expected) {
  if (!now) return is_expected(std::nullopt);
  return !now->Locked && is_expected(now->Bytes);
}

}  // namespace

Replacement ReplaceIfUnchanged(const fs::path& target, const std::string& shown, const std::string& bytes,
                               const ExpectedFile& is_expected) {
  const auto fail = [&](const std::string& reason) { throw HostError("cannot write " + shown + ": " + reason); };
  struct stat old_info {};
  const bool existed = ::stat(target.c_str(), &old_info) == 0;
  if (!existed && errno != ENOENT) fail(ErrnoText());
  // The rename needs only the folder's permission: a file this process may
  // not write is refused here, as an editor refuses it.
  if (existed && ::faccessat(AT_FDCWD, target.c_str(), W_OK, AT_EACCESS) != 0) fail(ErrnoText());

  const fs::path folder = target.has_parent_path() ? target.parent_path() : fs::path(".");
  std::random_device random;
  TemporaryBeside temp;
  for (int attempt = 0; temp.File.Fd < 0; ++attempt) {
    std::string temp_name = target.filename().string();
    temp_name.insert(0, 1, '.');
    temp_name.append(".").append(std::to_string(random())).append(".tmp");
    const fs::path candidate = folder / temp_name;
    // A new settings file gets the mode the umask gives; an existing one keeps its own (set below).
    temp.File.Fd = ::open(candidate.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0666);
    if (temp.File.Fd < 0 && (errno != EEXIST || attempt == 100)) fail(ErrnoText());
    if (temp.File.Fd >= 0) {
      temp.Path = candidate;
      temp.OnSignal = RemovedOnSignal(candidate.string());
    }
  }
  if (existed) {
    // Another user's file stays theirs where this process may give it away;
    // where it may not, the file is still written, as the new owner's.
    if (old_info.st_uid != ::geteuid() || old_info.st_gid != ::getegid()) {
      if (::fchown(temp.File.Fd, old_info.st_uid, old_info.st_gid) != 0) {
        (void)!::fchown(temp.File.Fd, -1, old_info.st_gid);
      }
    }
    if (::fchmod(temp.File.Fd, old_info.st_mode & 07777) != 0) fail(ErrnoText());
  }
  for (std::size_t done = 0; done < bytes.size();) {
    const ssize_t n = ::write(temp.File.Fd, bytes.data() + done, bytes.size() - done);
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) fail(ErrnoText());
    done += static_cast<std::size_t>(n);
  }
  if (::fsync(temp.File.Fd) != 0) fail(ErrnoText());
  const int fd = std::exchange(temp.File.Fd, -1);
  if (::close(fd) != 0) fail(ErrnoText());

  // The file as it is now, after the slow part: still the one the edit was made from?
  const std::optional<FileAsItIs> checked = ReadAsItIs(target, fail);
  if (!IsUnchanged(checked, is_expected)) return Replacement::FileChanged;

  if (!checked) {
    if (::renameat2(AT_FDCWD, temp.Path.c_str(), AT_FDCWD, target.c_str(), RENAME_NOREPLACE) != 0) {
      if (errno == EEXIST) return Replacement::FileChanged;
      if (errno != EINVAL && errno != ENOSYS) fail(ErrnoText());
      struct stat last {};
      if (::lstat(target.c_str(), &last) == 0) return Replacement::FileChanged;
      if (::rename(temp.Path.c_str(), target.c_str()) != 0) fail(ErrnoText());
    }
  } else if (::renameat2(AT_FDCWD, temp.Path.c_str(), AT_FDCWD, target.c_str(), RENAME_EXCHANGE) == 0) {
    // The temporary name now holds the file that was in place. While it
    // holds another program's save, a signal must not remove it.
    temp.OnSignal.Release();
    // A program that opened the file just before the swap to save it in
    // place may still be waiting to truncate it: the swap held the file's
    // lock. Given a moment, its save is seen below and put back rather than
    // removed with the old file.
    std::this_thread::sleep_for(std::chrono::milliseconds(2));
    const std::optional<FileAsItIs> replaced = ReadAsItIs(temp.Path, fail);
    if (!replaced || !SameFile(replaced->Info, checked->Info) || !IsUnchanged(replaced, is_expected)) {
      if (::renameat2(AT_FDCWD, temp.Path.c_str(), AT_FDCWD, target.c_str(), RENAME_EXCHANGE) != 0) {
        temp.Kept = true;
        fail("another program saved it meanwhile, and its save could not be put back (" + ErrnoText() +
             "): it is " + temp.Path.string());
      }
      return Replacement::FileChanged;  // the edit, now under the temporary name, goes
    }
    // The old file goes: the temporary's removal below.
  } else {
    if (errno != EINVAL && errno != ENOSYS) fail(ErrnoText());
    struct stat last {};
    if (::stat(target.c_str(), &last) != 0 || !SameFile(last, checked->Info)) return Replacement::FileChanged;
    if (::rename(temp.Path.c_str(), target.c_str()) != 0) fail(ErrnoText());
    temp.Kept = true;
  }
  if (!checked) temp.Kept = true;
  // The rename itself reaches the disk with the folder.
  Descriptor folder_fd{::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC)};
  if (folder_fd.Fd >= 0) ::fsync(folder_fd.Fd);
  return Replacement::Done;
}

