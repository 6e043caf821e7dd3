// Opening the page in the desktop's browser without its token in any
// command's arguments, which every local user can read (/proc/PID/cmdline):
// the opener (xdg-open) is handed a file that only this user can read, in a
// folder only this user can enter, and the file sends the browser on to the
// page's address. The opener runs in its own process group with the
// signals as a new program has them, so that Ctrl-C in the view's terminal
// does not reach it, or a browser it starts.
#pragma once

#include <sys/types.h>

#include <ostream>
#include <string>

#include "core/temporary_files.h"

class BrowserOpener {
 public:
  // Writes the file (mode 0600) into a new folder (mode 0700) under
  // $XDG_RUNTIME_DIR, or the temporary folder, and starts xdg-open on it
  // without waiting; says so on `out` when there is no xdg-open. Throws
  // HostError naming the folder and the reason when the file cannot be made.
  BrowserOpener(const std::string& address, std::ostream& out);
  // Removes the file and its folder (also registered for removal on
  // SIGINT/SIGTERM while they exist).
  ~BrowserOpener();
  BrowserOpener(const BrowserOpener&) = delete;
  BrowserOpener& operator=(const BrowserOpener&) = delete;

  const std::string& File() const { return FilePath; }

 private:
  std::string Folder;
  std::string FilePath;
  RemovedOnSignal FolderOnSignal;
  RemovedOnSignal FileOnSignal;
  pid_t Opener = -1;
};
