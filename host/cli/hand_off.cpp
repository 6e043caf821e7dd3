/*
 * Replaces this process with merovane-full through execv and turns a failed exec into a HostError.
 */
#include "cli/hand_off.h"

#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <iostream>

#include "core/executable_path.h"
#include "core/host_error.h"

void HandOffToFullHost(const HostOptions& options) {
  const std::string program = PathBesideExecutable(FullHostFileName);
  // The exec discards this process's memory, so output still buffered in std::cout would be lost
  // without this flush.
  std::cout.flush();
  execv(program.c_str(), options.Arguments);
  // execv returns only when it fails, and it leaves the reason in errno.
  throw HostError("cannot run " + program + ": " + std::strerror(errno));
}
