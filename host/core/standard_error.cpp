/*
 * Takes over std::cerr's buffer for as long as the object lives. Every piece written goes through
 * Put, which appends it to Unfinished and writes the escaped, complete UTF-8 prefix to descriptor
 * 2. Any cut-off tail is kept until the next piece or the destructor.
 */
#include "core/standard_error.h"

#include <unistd.h>

#include <cerrno>
#include <iostream>

#include "core/terminal_text.h"

namespace {

void WriteAll(const std::string& bytes) {
  std::size_t done = 0;
  while (done < bytes.size()) {
    const ssize_t written = write(STDERR_FILENO, bytes.data() + done, bytes.size() - done);
    // A write interrupted by a signal is retried.
    if (written < 0 && errno == EINTR) continue;
    // An error or a zero-byte write ends the attempt, and the rest of the bytes are dropped
    // without a report.
    if (written <= 0) return;
    done += static_cast<std::size_t>(written);
  }
}

}  // namespace

EscapedStandardError::EscapedStandardError() : Previous(std::cerr.rdbuf(this)) {}

EscapedStandardError::~EscapedStandardError() {
  std::cerr.rdbuf(Previous);
  // Whatever tail is still waiting is ill-formed by now, so escaping shows it byte by byte as
  // \xNN.
  WriteAll(EscapeControlCharacters(Unfinished, true));
}

std::streamsize EscapedStandardError::xsputn(const char* text, std::streamsize count) {
  Put(std::string_view(text, static_cast<std::size_t>(count)));
  return count;
}

// No put area is ever set, so single characters arrive here one at a time.
EscapedStandardError::int_type EscapedStandardError::overflow(int_type c) {
  if (!traits_type::eq_int_type(c, traits_type::eof())) {
    const char byte = traits_type::to_char_type(c);
    Put(std::string_view(&byte, 1));
  }
  return traits_type::not_eof(c);
}

void EscapedStandardError::Put(std::string_view text) {
  // The lock keeps Unfinished and the order of writes whole when several threads write at once.
  const std::lock_guard lock(Writing);
  Unfinished.append(text);
  const std::size_t complete = CompleteUtf8Length(Unfinished);
  WriteAll(EscapeControlCharacters(std::string_view(Unfinished).substr(0, complete), true));
  Unfinished.erase(0, complete);
}
