#include "ini_file.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <charconv>
#include <climits>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <string_view>

namespace ini {

namespace {

// A LoadError's message is these words, the path, then the reason in words.
std::string_view WordsBeforePath(LoadErrorKind kind) {
  return kind == LoadErrorKind::CannotOpen || kind == LoadErrorKind::CannotInspect ? "cannot open settings file "
                                                                                   : "settings file ";
}

std::string WordsAfterPath(LoadErrorKind kind, const std::string& reason) {
  switch (kind) {
    case LoadErrorKind::Locked:
      return " is " + reason;
    case LoadErrorKind::NotRegular:
      return " is not a regular file (" + reason + ")";
    case LoadErrorKind::TooLarge:
      return " is too large (" + reason + ")";
    default:
      return ": " + reason;
  }
}

}  // namespace

LoadError::LoadError(LoadErrorKind kind, std::string absolute_path, std::string reason)
    : std::runtime_error(std::string(WordsBeforePath(kind)) + absolute_path + WordsAfterPath(kind, reason)),
      Kind(kind),
      AbsolutePath(std::move(absolute_path)),
      Reason(std::move(reason)),
      PathOffset(WordsBeforePath(kind).size()) {}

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

// Folders on the way to a long path are opened only to look names up in.
#ifdef O_PATH
constexpr int FolderFlags = O_PATH | O_DIRECTORY | O_CLOEXEC;
#else
constexpr int FolderFlags = O_RDONLY | O_DIRECTORY | O_CLOEXEC;
#endif

class FileDescriptor {
 public:
  explicit FileDescriptor(int fd) : fd_(fd) {}
  ~FileDescriptor() {
    if (fd_ >= 0) close(fd_);  // a failing close loses nothing: the file was only read
  }
  FileDescriptor(const FileDescriptor&) = delete;
  FileDescriptor& operator=(const FileDescriptor&) = delete;
  int get() const { return fd_; }
  void Reset(int fd) {
    if (fd_ >= 0) close(fd_);
    fd_ = fd;
  }

 private:
  int fd_;
};

// Network and FUSE file systems can interrupt stat and open with a signal,
// as they can read: ask again.
template <typename Call>
int Uninterrupted(Call call) {
  for (;;) {
    const int result = call();
    if (result >= 0 || errno != EINTR) return result;
  }
}

const char* FileKind(mode_t mode) {
  if (S_ISFIFO(mode)) return "a FIFO";
  if (S_ISSOCK(mode)) return "a socket";
  if (S_ISCHR(mode)) return "a character device";
  if (S_ISBLK(mode)) return "a block device";
  return "not a file";
}

// The kernel is never handed more than PATH_MAX bytes at once, so
// ENAMETOOLONG means a name longer than the file system holds: no such file.
bool NamesNothing(int error) { return error == ENOENT || error == ENOTDIR || error == ELOOP || error == ENAMETOOLONG; }

[[noreturn]] void ThrowCannotInspect(const std::string& utf8_path) {
  throw LoadError(LoadErrorKind::CannotInspect, AbsolutePathForMessage(utf8_path), std::strerror(errno));
}

// The kernel takes a path shorter than PATH_MAX in one call. A longer one is
// opened a piece at a time, each piece shorter than PATH_MAX, ending at a "/"
// and relative to the folder the pieces before it lead to, which finds what
// the kernel would find for the whole path. Leaves `folder` at the folder the
// rest of the path is looked up from (AT_FDCWD for a short path) and returns
// that rest, or nothing when a folder on the way names nothing.
std::optional<const char*> WalkToLastPiece(const std::string& path, FileDescriptor& folder) {
  if (path.size() < PATH_MAX) return path.c_str();
  const std::size_t last_character = path.find_last_not_of('/');
  if (last_character == std::string::npos) return std::nullopt;  // a run of slashes: the root folder
  const std::size_t name_start = path.rfind('/', last_character) + 1;  // 0 when there is no folder part
  std::size_t start = 0;
  while (path.size() - start >= PATH_MAX) {
    // A name of PATH_MAX bytes or more is a name no file system holds.
    if (name_start <= start) return std::nullopt;
    const std::size_t slash = path.rfind('/', std::min(start + PATH_MAX - 2, name_start - 1));
    if (slash == std::string::npos || slash < start) return std::nullopt;
    const std::string piece = path.substr(start, slash + 1 - start);
    const int next = Uninterrupted([&] { return openat(folder.get(), piece.c_str(), FolderFlags); });
    if (next < 0) {
      if (NamesNothing(errno)) return std::nullopt;
      ThrowCannotInspect(path);
    }
    folder.Reset(next);
    start = path.find_first_not_of('/', slash + 1);  // relative to the folder: no leading "/"
  }
  return path.c_str() + start;
}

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

// Whether /proc/self/fdinfo/`fd` lists an open file description lock for
// writing, in lines such as
//   lock:	1: OFDLCK ADVISORY  WRITE -1 fe:00:10971699 0 EOF
bool HoldsOfdWriteLock(int fd) {
  const std::string info_path = "/proc/self/fdinfo/" + std::to_string(fd);
  const FileDescriptor info(Uninterrupted([&] { return open(info_path.c_str(), O_RDONLY | O_CLOEXEC); }));
  if (info.get() < 0) return false;
  std::string text;
  char chunk[1024];
  for (;;) {
    const ssize_t got = read(info.get(), chunk, sizeof chunk);
    if (got > 0) {
      text.append(chunk, static_cast<std::size_t>(got));
    } else if (got < 0 && errno == EINTR) {
      continue;
    } else {
      break;
    }
  }
  std::string_view rest = text;
  while (!rest.empty()) {
    const std::size_t line_end = std::min(rest.find('\n'), rest.size());
    std::string_view line = rest.substr(0, line_end);
    rest.remove_prefix(std::min(line_end + 1, rest.size()));
    // The words of a lock line: "lock:", its number, its kind, ADVISORY or
    // MANDATORY, then READ or WRITE.
    std::string_view words[5];
    std::size_t count = 0;
    while (count < 5) {
      const std::size_t word_start = line.find_first_not_of(" \t");
      if (word_start == std::string_view::npos) break;
      line.remove_prefix(word_start);
      const std::size_t word_end = std::min(line.find_first_of(" \t"), line.size());
      words[count++] = line.substr(0, word_end);
      line.remove_prefix(word_end);
    }
    if (count == 5 && words[0] == "lock:" && words[2] == "OFDLCK" && words[4] == "WRITE") return true;
  }
  return false;
}

// Whether this process itself holds a write lock on the file (st_dev and
// st_ino of `file`) through another of its descriptors than `reader`: an
// open file description lock conflicts with our record lock even in the
// process that holds it. F_GETLK cannot tell whose it is (it gives no
// process for such a lock); Linux lists each descriptor's locks under
// /proc/self/fdinfo. Without /proc the answer is no.
bool ThisProcessHoldsAWriteLock(int reader, const struct stat& file) {
  struct CloseDirectory {
    void operator()(DIR* directory) const { closedir(directory); }
  };
  const std::unique_ptr<DIR, CloseDirectory> descriptors(opendir("/proc/self/fd"));
  if (!descriptors) return false;
  while (const dirent* entry = readdir(descriptors.get())) {
    const char* const name_end = entry->d_name + std::strlen(entry->d_name);
    int fd = -1;
    const auto [stop, error] = std::from_chars(entry->d_name, name_end, fd);
    if (error != std::errc{} || stop != name_end) continue;  // "." and ".."
    if (fd == reader || fd == dirfd(descriptors.get())) continue;
    struct stat info {};
    if (fstat(fd, &info) != 0 || info.st_dev != file.st_dev || info.st_ino != file.st_ino) continue;
    if (HoldsOfdWriteLock(fd)) return true;
  }
  return false;
}

}  // namespace

std::optional<std::string> ReadSettingsFile(const std::string& utf8_path) {
  if (utf8_path.empty()) return std::nullopt;
  FileDescriptor folder(AT_FDCWD);
  const std::optional<const char*> name = WalkToLastPiece(utf8_path, folder);
  if (!name) return std::nullopt;
  struct stat info {};
  if (Uninterrupted([&] { return fstatat(folder.get(), *name, &info, 0); }) != 0) {
    if (NamesNothing(errno)) return std::nullopt;
    ThrowCannotInspect(utf8_path);
  }
  if (S_ISDIR(info.st_mode)) return std::nullopt;
  if (!S_ISREG(info.st_mode)) {
    throw LoadError(LoadErrorKind::NotRegular, AbsolutePathForMessage(utf8_path), FileKind(info.st_mode));
  }

  // O_NONBLOCK: should the path have been swapped for a FIFO since stat, the
  // open must not wait for a writer.
  const FileDescriptor file(Uninterrupted(
      [&] { return openat(folder.get(), *name, O_RDONLY | O_NONBLOCK | O_CLOEXEC | O_NOCTTY); }));
  if (file.get() < 0) {
    if (NamesNothing(errno)) return std::nullopt;
    throw LoadError(LoadErrorKind::CannotOpen, AbsolutePathForMessage(utf8_path), std::strerror(errno));
  }
  if (Uninterrupted([&] { return fstat(file.get(), &info); }) != 0) {
    throw LoadError(LoadErrorKind::CannotOpen, AbsolutePathForMessage(utf8_path), std::strerror(errno));
  }
  if (S_ISDIR(info.st_mode)) return std::nullopt;
  if (!S_ISREG(info.st_mode)) {
    throw LoadError(LoadErrorKind::NotRegular, AbsolutePathForMessage(utf8_path), FileKind(info.st_mode));
  }
  if (!TakeSharedLock(file.get())) {
    throw LoadError(LoadErrorKind::Locked, AbsolutePathForMessage(utf8_path),
                    ThisProcessHoldsAWriteLock(file.get(), info) ? "locked for writing by this process itself"
                                                                 : "locked by another process");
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
