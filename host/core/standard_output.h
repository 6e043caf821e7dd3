// Standard output of the host's commands, checked: what a command writes
// there reaches it, or the command fails with the reason (a full disk, a
// closed descriptor).
#pragma once

#include <array>
#include <streambuf>

// While it lives, std::cout writes through it: a buffer that writes to
// descriptor 1 and keeps the reason of the first failed write, which the C
// library's stream would forget once it dropped the lost bytes.
class CheckedStandardOutput : public std::streambuf {
 public:
  CheckedStandardOutput();
  ~CheckedStandardOutput() override;  // flushes, ignoring failures, and gives std::cout its own buffer back
  CheckedStandardOutput(const CheckedStandardOutput&) = delete;
  CheckedStandardOutput& operator=(const CheckedStandardOutput&) = delete;

  int Error() const { return ErrorNumber; }  // 0 until a write fails

 protected:
  int_type overflow(int_type c) override;
  int sync() override;

 private:
  bool Drain();

  std::streambuf* Previous;
  int ErrorNumber = 0;
  std::array<char, 1 << 16> Buffer;
};

// Flushes std::cout. Throws HostError("cannot write standard output:
// REASON") when anything written to it was lost.
void FlushStandardOutput();
