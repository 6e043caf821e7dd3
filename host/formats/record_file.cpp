/*
 * Opens a mesh file as a descriptor that has been checked to be a regular file, and takes its size
 * once when it is opened. ReadAt and ReadExactly then read by position with pread, so they move no
 * shared file offset and may be called in any order.
 */
#include "formats/record_file.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

#include "core/host_error.h"
#include "formats/provenance.h"

RecordFile::RecordFile(const std::string& path) : path_(path) {
  // Without O_NONBLOCK, opening a FIFO waits for a writer before fstat can
  // tell what it is.
  fd_ = open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK | O_NOCTTY);
  if (fd_ < 0) {
    throw HostError("cannot read " + path + ": " + (errno == ENOENT ? std::string("no such file") : std::strerror(errno)));
  }
  struct stat info {};
  // The error code is saved before close, because close may overwrite errno.
  if (fstat(fd_, &info) != 0) {
    const int error = errno;
    close(fd_);
    throw HostError("cannot read " + path + ": " + std::strerror(error));
  }
  if (!S_ISREG(info.st_mode)) {
    close(fd_);
    throw HostError("cannot read " + path + ": " + (S_ISDIR(info.st_mode) ? "a folder" : "not a regular file"));
  }
  size_ = static_cast<std::uint64_t>(info.st_size);
}

RecordFile::~RecordFile() {
  if (fd_ >= 0) close(fd_);
}

std::string RecordFile::ReadAt(std::uint64_t offset, std::size_t count) const {
  std::string bytes(count, '\0');
  std::size_t done = 0;
  // pread may return fewer bytes than asked for. The loop retries interrupted calls and stops at
  // zero, the end of the file, keeping what it has read.
  while (done < count) {
    const ssize_t got = pread(fd_, bytes.data() + done, count - done, static_cast<off_t>(offset + done));
    if (got < 0 && errno == EINTR) continue;
    if (got < 0) throw HostError("cannot read " + path_ + ": " + std::strerror(errno));
    if (got == 0) break;
    done += static_cast<std::size_t>(got);
  }
  bytes.resize(done);
  return bytes;
}

std::string RecordFile::ReadExactly(std::uint64_t offset, std::size_t count) const {
  std::string bytes = ReadAt(offset, count);
  if (bytes.size() != count) throw HostError("cannot read " + path_ + ": it ended early (did it change while read?)");
  return bytes;
}

void RefuseWithoutRecord(const std::string& path, const std::string& kind, const std::string& where) {
  throw HostError(path + " is " + kind + " without a Merovane record: " + where +
                  "; it is no settings file, and nothing can be generated again from it");
}

// RecordByteLimit is 64 shifted left by 20, so shifting it back gives "64 MiB".
std::string RecordLimitText() { return std::to_string(RecordByteLimit >> 20) + " MiB"; }
