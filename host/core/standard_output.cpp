/*
 * Routes std::cout through a 64 KiB put area for as long as the object lives. overflow and sync
 * drain that area to descriptor 1 with write and record the first errno. FlushStandardOutput
 * flushes std::cout and, when the stream went bad, throws with the recorded reason.
 */
#include "core/standard_output.h"

#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <iostream>
#include <string>

#include "core/host_error.h"

CheckedStandardOutput::CheckedStandardOutput() : Previous(std::cout.rdbuf(this)) {
  // The put area spans the whole Buffer, so overflow runs only when it is full.
  setp(Buffer.data(), Buffer.data() + Buffer.size());
}

CheckedStandardOutput::~CheckedStandardOutput() {
  Drain();
  // The buffer is drained before std::cout gets its old buffer back, so bytes still waiting are
  // written under this buffer's checks.
  std::cout.rdbuf(Previous);
}

CheckedStandardOutput::int_type CheckedStandardOutput::overflow(int_type c) {
  // Returning eof makes the stream set badbit, and FlushStandardOutput then sees the failure.
  if (!Drain()) return traits_type::eof();
  if (!traits_type::eq_int_type(c, traits_type::eof())) {
    *pptr() = traits_type::to_char_type(c);
    pbump(1);
  }
  return traits_type::not_eof(c);
}

int CheckedStandardOutput::sync() { return Drain() ? 0 : -1; }

// Writes out the buffer. After a failure nothing more is written: the output
// is incomplete either way, and the first reason is the one to report.
bool CheckedStandardOutput::Drain() {
  const char* next = pbase();
  while (ErrorNumber == 0 && next < pptr()) {
    const ssize_t written = write(STDOUT_FILENO, next, static_cast<std::size_t>(pptr() - next));
    if (written < 0 && errno == EINTR) continue;
    if (written <= 0) {
      // A write of zero bytes sets no errno, so EIO stands in as the reason.
      ErrorNumber = written < 0 ? errno : EIO;
    } else {
      next += written;
    }
  }
  // The put area is reset even after a failure, so later output fills the buffer again and is
  // thrown away.
  setp(Buffer.data(), Buffer.data() + Buffer.size());
  return ErrorNumber == 0;
}

void FlushStandardOutput() {
  std::cout.flush();
  if (std::cout) return;
  // std::cout may be writing through some other buffer, and the message then carries no reason.
  const auto* checked = dynamic_cast<const CheckedStandardOutput*>(std::cout.rdbuf());
  const int error = checked != nullptr ? checked->Error() : 0;
  throw HostError(std::string("cannot write standard output") + (error != 0 ? ": " + std::string(std::strerror(error)) : ""));
}
