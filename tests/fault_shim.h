// File-system fault injection for the settings file. The test program that
// links fault_shim.cpp defines stat, open, fcntl, read and close (with their
// *at and 64-bit names) and the allocation functions itself and exports
// them, so that these calls, from the test and from the library it loads
// with dlopen alike, reach the shim first (the same interposition an
// LD_PRELOAD library gets, without touching the library). Calls on other
// files pass straight through; calls on the planned file fail as planned.
#pragma once

#include <cstddef>
#include <string>

namespace fault {

// What to do to the one file named by Path. Zero fields inject nothing.
struct Plan {
  std::string Path;              // exactly as the library passes it to open
  int StatErrno = 0;             // stat of the path fails with this ...
  int StatFailures = 1;          // ... this many times, then succeeds
  int OpenErrno = 0;             // open fails with this, opening nothing ...
  int OpenFailures = 1;          // ... this many times, then opens
  int LockErrno = 0;             // fcntl(F_SETLK) fails with this, taking no lock
  int LockFailures = 1;          // ... this many times, then succeeds
  std::size_t ReadChunk = 0;     // each read delivers at most this many bytes
  std::size_t StopAfter = static_cast<std::size_t>(-1);  // once this many bytes are delivered, read ...
  int StopErrno = 0;             // ... fails with this (0: returns 0, the end of a file that shrank)
  std::size_t InterruptAt = 0;   // once this many bytes are delivered, read ...
  int Interruptions = 0;         // ... fails with EINTR this many times, then reading goes on
  int CloseErrno = 0;            // close releases the descriptor, then reports this
  bool AllocationFails = false;  // the first operator new while the file is open throws std::bad_alloc
};

// What the shim saw of the planned file.
struct Log {
  int Opens = 0;          // successful opens
  int Descriptor = -1;    // the descriptor the last of them returned
  int LockCalls = 0;      // fcntl(F_SETLK) calls on it
  int LocksTaken = 0;     // of which succeeded
  int Reads = 0;          // read calls on it, failed ones included
  std::size_t BytesDelivered = 0;
  int Closes = 0;         // close calls on it
};

// Installs `plan` (a copy) and clears the log; Reset() ends all faults.
void Install(const Plan& plan);
void Reset();
const Log& Seen();

}  // namespace fault
