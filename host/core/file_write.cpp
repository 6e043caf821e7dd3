#include "core/file_write.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

#include "core/host_error.h"
#include "core/output_guard.h"
#include "core/temporary_files.h"

namespace {

HostError WriteError(const std::string& path, int error) {
  return HostError("cannot write " + path + ": " + std::strerror(error));
}

// One file of the set, from opening to closing; the descriptor is closed on
// every path.
struct OpenFile {
  std::string Path;
  int Fd = -1;
  bool Created = false;  // it did not exist before: keeping the previous state removes it
  bool Regular = false;  // a device or a FIFO has no length to reserve, cut or restore
  off_t OldSize = 0;
  dev_t Device = 0;
  ino_t Inode = 0;
  // Removed by SIGINT or SIGTERM until it is whole: a new file from its
  // making, one overwritten in place once its bytes start to change.
  RemovedOnSignal OnSignal;

  OpenFile() = default;
  OpenFile(const OpenFile&) = delete;
  OpenFile& operator=(const OpenFile&) = delete;
  ~OpenFile() {
    if (Fd >= 0) close(Fd);
  }

  // Whether `status` (of the path, through lstat) is still this file.
  bool Is(const struct stat& status) const { return status.st_dev == Device && status.st_ino == Inode; }
};

void Open(OpenFile& file, const std::string& path) {
  file.Path = path;
  if (MakesFileAmongDevices(path)) {
    throw HostError("cannot write " + path + ": there is no such device, and no new file is made in /dev");
  }
  {
    const SignalsHeld held;  // a new file is registered as soon as it exists
    file.Fd = open(path.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0666);
    file.Created = file.Fd >= 0;
    if (file.Created) file.OnSignal = RemovedOnSignal(path);
  }
  if (!file.Created && errno == EEXIST) file.Fd = open(path.c_str(), O_WRONLY | O_CREAT | O_CLOEXEC, 0666);
  if (file.Fd < 0) throw WriteError(path, errno);
  struct stat status {};
  if (fstat(file.Fd, &status) != 0) throw WriteError(path, errno);
  file.Regular = S_ISREG(status.st_mode);
  file.OldSize = status.st_size;
  file.Device = status.st_dev;
  file.Inode = status.st_ino;
}

// Allocates the file's new length, leaving its bytes as they are. A file
// system that cannot reserve space is written without.
void Reserve(const OpenFile& file, std::size_t size) {
  if (!file.Regular || size == 0) return;
  const int error = posix_fallocate(file.Fd, 0, static_cast<off_t>(size));
  if (error != 0 && error != EINVAL && error != EOPNOTSUPP) throw WriteError(file.Path, error);
}

void WriteAll(const OpenFile& file, const std::string& bytes) {
  std::size_t done = 0;
  while (done < bytes.size()) {
    const ssize_t written = write(file.Fd, bytes.data() + done, bytes.size() - done);
    if (written < 0 && errno == EINTR) continue;
    if (written <= 0) throw WriteError(file.Path, written < 0 ? errno : EIO);
    done += static_cast<std::size_t>(written);
  }
  // The file is now as long as the longer of its old and new contents.
  if (file.Regular && file.OldSize > static_cast<off_t>(bytes.size()) &&
      ftruncate(file.Fd, static_cast<off_t>(bytes.size())) != 0) {
    throw WriteError(file.Path, errno);
  }
}

void Close(OpenFile& file) {
  const int fd = file.Fd;
  file.Fd = -1;
  if (close(fd) != 0) throw WriteError(file.Path, errno);
}

bool PathIsStill(const OpenFile& file) {
  struct stat status {};
  return lstat(file.Path.c_str(), &status) == 0 && file.Is(status);
}

// Undoes what reserving did: a new file is removed, an existing one gets
// its old length back.
void KeepPrevious(const OpenFile& file) {
  if (file.Fd < 0 || !file.Regular) return;
  if (file.Created) {
    if (PathIsStill(file)) unlink(file.Path.c_str());
    return;
  }
  struct stat status {};
  if (fstat(file.Fd, &status) == 0 && status.st_size != file.OldSize) (void)ftruncate(file.Fd, file.OldSize);
}

// After a failed write: neither the old bytes nor all of the new ones are
// left, so the file is emptied and its name removed.
void RemoveWritten(const OpenFile& file) {
  if (file.Path.empty() || !file.Regular) return;
  if (file.Fd >= 0) {
    (void)ftruncate(file.Fd, 0);
  } else {
    struct stat status {};
    if (stat(file.Path.c_str(), &status) == 0 && file.Is(status)) (void)truncate(file.Path.c_str(), 0);
  }
  if (PathIsStill(file)) unlink(file.Path.c_str());
}

}  // namespace

void WriteFiles(const std::vector<FileContents>& files) {
  std::vector<OpenFile> open(files.size());
  try {
    for (std::size_t i = 0; i < files.size(); ++i) Open(open[i], files[i].Path);
    for (std::size_t i = 0; i < files.size(); ++i) Reserve(open[i], files[i].Bytes.size());
  } catch (const HostError&) {
    for (const OpenFile& file : open) KeepPrevious(file);
    throw;
  }
  try {
    for (std::size_t i = 0; i < files.size(); ++i) {
      if (open[i].Regular && !open[i].Created) open[i].OnSignal = RemovedOnSignal(open[i].Path);
      WriteAll(open[i], files[i].Bytes);
    }
    for (OpenFile& file : open) Close(file);
  } catch (const HostError&) {
    for (const OpenFile& file : open) RemoveWritten(file);
    throw;
  }
  for (OpenFile& file : open) file.OnSignal.Release();  // whole: kept
}
