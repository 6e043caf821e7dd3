// Standard error of the host's commands, safe for a terminal: every
// message, warning and usage error goes out with its control characters
// escaped (core/terminal_text.h), whatever file, name or value it quotes.
#pragma once

#include <mutex>
#include <streambuf>
#include <string>

// While it lives, std::cerr writes through it: each piece is escaped (line
// ends kept) and written to descriptor 2 at once, as the unbuffered
// std::cerr would; a UTF-8 sequence cut between two pieces waits for its
// end. Pieces from several threads are taken one at a time. Write
// failures are ignored: there is nowhere left to report them.
class EscapedStandardError : public std::streambuf {
 public:
  EscapedStandardError();
  ~EscapedStandardError() override;  // writes what waits, escaped, and gives std::cerr its own buffer back
  EscapedStandardError(const EscapedStandardError&) = delete;
  EscapedStandardError& operator=(const EscapedStandardError&) = delete;

 protected:
  std::streamsize xsputn(const char* text, std::streamsize count) override;
  int_type overflow(int_type c) override;

 private:
  void Put(std::string_view text);

  std::streambuf* Previous;
  std::mutex Writing;
  std::string Unfinished;  // the start of a UTF-8 sequence whose end has not come
};
