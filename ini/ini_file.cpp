#include "ini_file.h"

#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <climits>
#include <memory>

namespace ini {

LoadError::LoadError(LoadErrorKind kind, std::string absolute_path, std::string reason)
    : std::runtime_error([&] {
        switch (kind) {
          case LoadErrorKind::Locked:
            return "settings file " + absolute_path + " is locked by another process";
          case LoadErrorKind::NotRegular:
            return "settings file " + absolute_path + " is not a regular file (" + reason + ")";
          case LoadErrorKind::TooLarge:
            return "settings file " + absolute_path + " is too large (" + reason + ")";
          default:
            return "cannot open settings file " + absolute_path + ": " + reason;
        }
      }()),
      Kind(kind),
      AbsolutePath(std::move(absolute_path)),
      Reason(std::move(reason)) {}

std::string AbsolutePathForMessage(const std::string& utf8_path) {
  if (!utf8_path.empty() && utf8_path.front() == '/') return utf8_path;
  std::unique_ptr<char, decltype(&free)> cwd(getcwd(nullptr, 0), &free);
  if (!cwd) return utf8_path;
  std::string absolute = cwd.get();
  if (absolute.back() != '/') absolute += '/';
  return absolute + utf8_path;
}

namespace {

// Files of this size or more are refused rather than read into memory.
constexpr off_t MaxFileSize = off_t{1} << 31;
static_assert(sizeof(off_t) == 8, "file sizes need 64 bits (_FILE_OFFSET_BITS=64 on 32-bit builds)");

class FileDescriptor {
 public:
  explicit FileDescriptor(int fd) : fd_(fd) {}
  ~FileDescriptor() {
    if (fd_ >= 0) close(fd_);  // a failing close loses nothing: the file was only read
  }
  FileDescriptor(const FileDescriptor&) = delete;
  FileDescriptor& operator=(const FileDescriptor&) = delete;
  int get() const { return fd_; }

 private:
  int fd_;
};

const char* FileKind(mode_t mode) {
  if (S_ISFIFO(mode)) return "a FIFO";
  if (S_ISSOCK(mode)) return "a socket";
  if (S_ISCHR(mode)) return "a character device";
  if (S_ISBLK(mode)) return "a block device";
  return "not a file";
}

bool NamesNothing(int error) { return error == ENOENT || error == ENOTDIR || error == ELOOP || error == ENAMETOOLONG; }

// Takes the shared lock without waiting. Returns false on a conflicting lock;
// a file system without record locks reads the file unlocked.
bool TakeSharedLock(int fd) {
  struct flock lock {};
  lock.l_type = F_RDLCK;
  lock.l_whence = SEEK_SET;
  lock.l_start = 0;
  lock.l_len = 0;  // the whole file, however long
  for (;;) {
    if (fcntl(fd, F_SETLK, &lock) == 0) return true;
    if (errno == EINTR) continue;
    return errno != EACCES && errno != EAGAIN;
  }
}

}  // namespace

std::optional<std::string> ReadSettingsFile(const std::string& utf8_path) {
  if (utf8_path.empty()) return std::nullopt;
  struct stat info {};
  if (stat(utf8_path.c_str(), &info) != 0) {
    if (NamesNothing(errno)) return std::nullopt;
    throw LoadError(LoadErrorKind::CannotInspect, AbsolutePathForMessage(utf8_path), std::strerror(errno));
  }
  if (S_ISDIR(info.st_mode)) return std::nullopt;
  if (!S_ISREG(info.st_mode)) {
    throw LoadError(LoadErrorKind::NotRegular, AbsolutePathForMessage(utf8_path), FileKind(info.st_mode));
  }

  // O_NONBLOCK: should the path have been swapped for a FIFO since stat, the
  // open must not wait for a writer.
  const FileDescriptor file(open(utf8_path.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC | O_NOCTTY));
  if (file.get() < 0) {
    if (NamesNothing(errno)) return std::nullopt;
    throw LoadError(LoadErrorKind::CannotOpen, AbsolutePathForMessage(utf8_path), std::strerror(errno));
  }
  if (fstat(file.get(), &info) != 0) {
    throw LoadError(LoadErrorKind::CannotOpen, AbsolutePathForMessage(utf8_path), std::strerror(errno));
  }
  if (S_ISDIR(info.st_mode)) return std::nullopt;
  if (!S_ISREG(info.st_mode)) {
    throw LoadError(LoadErrorKind::NotRegular, AbsolutePathForMessage(utf8_path), FileKind(info.st_mode));
  }
  if (!TakeSharedLock(file.get())) {
    throw LoadError(LoadErrorKind::Locked, AbsolutePathForMessage(utf8_path), "locked by another process");
  }
  if (info.st_size >= MaxFileSize) {
    throw LoadError(LoadErrorKind::TooLarge, AbsolutePathForMessage(utf8_path),
                    std::to_string(info.st_size) + " bytes; the limit is 2 GiB");
  }

  // Bytes that could not be read stay zero, so the text ends where reading
  // stopped.
  std::string bytes(static_cast<std::size_t>(info.st_size), '\0');
  std::size_t filled = 0;
  while (filled < bytes.size()) {
    const ssize_t got = read(file.get(), bytes.data() + filled, bytes.size() - filled);
    if (got > 0) {
      filled += static_cast<std::size_t>(got);
    } else if (got < 0 && errno == EINTR) {
      continue;
    } else {
      break;  // end of file (the file shrank) or a read error
    }
  }
  return bytes;
}

}  // namespace ini
