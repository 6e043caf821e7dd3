// Files and folders that exist only while a command runs (a private copy of
// recorded settings, the temporary file a settings edit renames over the
// original, an output being written for the first time), removed when
// SIGINT or SIGTERM ends the process before the code that made them could.
//
// InstallProcessSignals() is called once, first thing in main. It ignores
// SIGXFSZ, so that a file-size limit is a write error (EFBIG) that the
// writers handle like any other instead of a kill that leaves a half-written
// file; and it gives SIGINT and SIGTERM a handler that removes every path
// registered at that moment (files first, then folders) and then ends the
// process by the same signal, as the default would.
//
// A command that takes SIGINT and SIGTERM itself (the watch loop's handler,
// the view's sigwait) replaces this handler while it runs; its own cleanup
// then runs on the normal path out, and the guards below remove their paths
// as they go out of scope.
#pragma once

#include <signal.h>

#include <string>

void InstallProcessSignals();

// Holds SIGINT and SIGTERM back on this thread while it lives: a path made
// and registered under it is never left behind by a signal that comes
// between the two. A signal that came meanwhile is handled when it goes.
class SignalsHeld {
 public:
  SignalsHeld();
  ~SignalsHeld();
  SignalsHeld(const SignalsHeld&) = delete;
  SignalsHeld& operator=(const SignalsHeld&) = delete;

 private:
  sigset_t previous_;  // the thread's mask before
};

// Registers `path` for removal on SIGINT/SIGTERM for as long as the guard
// lives (or until Release). The guard does not remove the path itself when
// it goes: its owner removes it, or keeps it (an output written whole), and
// then lets the guard go. Registration never fails: when every slot is
// taken, the path is simply not covered.
class RemovedOnSignal {
 public:
  enum class Kind { File, Folder };
  RemovedOnSignal() = default;
  explicit RemovedOnSignal(const std::string& path, Kind kind = Kind::File);
  RemovedOnSignal(const RemovedOnSignal&) = delete;
  RemovedOnSignal& operator=(const RemovedOnSignal&) = delete;
  RemovedOnSignal(RemovedOnSignal&& other) noexcept;
  RemovedOnSignal& operator=(RemovedOnSignal&& other) noexcept;
  ~RemovedOnSignal();

  // No longer removed on a signal.
  void Release() noexcept;

 private:
  int slot_ = -1;
};
