// A mesh file opened to read the record of what made it (see provenance.h),
// and the message for one that carries none. Readers take only the part
// that holds the record, after checking its declared size.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

class RecordFile {
 public:
  // Opens `path` for reading: a regular file only (a FIFO would block, a
  // device never end). Throws HostError "cannot read PATH: REASON".
  explicit RecordFile(const std::string& path);
  RecordFile(const RecordFile&) = delete;
  RecordFile& operator=(const RecordFile&) = delete;
  ~RecordFile();

  const std::string& Path() const { return path_; }
  // The size when it was opened.
  std::uint64_t Size() const { return size_; }
  // Up to `count` bytes from `offset`: fewer only where the file ends.
  // Throws HostError naming the file when it cannot be read.
  std::string ReadAt(std::uint64_t offset, std::size_t count) const;
  // Exactly `count` bytes from `offset`; a file that ends sooner (it shrank
  // since it was opened) is an error too.
  std::string ReadExactly(std::uint64_t offset, std::size_t count) const;
  int Descriptor() const { return fd_; }
  // The descriptor is no longer closed by this: its new owner closes it.
  void Release() { fd_ = -1; }

 private:
  std::string path_;
  int fd_ = -1;
  std::uint64_t size_ = 0;
};

// Refuses a mesh file that carries no record, naming what it is (`kind`:
// "an STL mesh file") and where the record would be: "t.stl is an STL mesh
// file without a Merovane record: WHERE; ...". Such a file is no settings
// file either, and nothing can be generated again from it.
[[noreturn]] void RefuseWithoutRecord(const std::string& path, const std::string& kind, const std::string& where);

// "64 MiB": the record's size limit, for messages.
std::string RecordLimitText();
