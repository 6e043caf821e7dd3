// Reads a settings file's bytes: the only place that touches the file system.
#pragma once

#include <cstddef>
#include <optional>
#include <stdexcept>
#include <string>

namespace ini {

enum class LoadErrorKind {
  CannotOpen,     // open(2) refused the file (permission, …)
  Locked,         // a write lock of another process, or of this one, is on it
  NotRegular,     // a FIFO, socket or device: reading could block or never end
  TooLarge,       // 2 GiB or more
  CannotInspect,  // the path exists but stat(2) failed for another reason than "nothing there"
};

// An existing settings file that cannot be read. what() is the user's
// message, naming the absolute path and the reason.
class LoadError : public std::runtime_error {
 public:
  LoadError(LoadErrorKind kind, std::string absolute_path, std::string reason);
  LoadErrorKind Kind;
  std::string AbsolutePath;
  std::string Reason;
  // Where AbsolutePath begins in what(): a caller with fixed room for the
  // message can shorten the path and keep the words around it.
  std::size_t PathOffset;
};

// Reads the whole file at `utf8_path`. Returns nothing, with no file touched,
// when the path is empty or names nothing, a directory, or a link whose
// target is missing or a directory (links are followed; a link loop names
// nothing). Otherwise opens it read-only without blocking, takes a shared
// POSIX record lock over the whole file without waiting (where the file
// system has no locks the file is read without one), reads it, and closes it,
// which drops the lock. A read that fails midway ends the bytes there.
// A path longer than PATH_MAX is looked up a piece at a time, relative to
// each folder on the way; stat and open interrupted by a signal are asked
// again. Closing the descriptor drops every POSIX record lock this process
// holds on the file, as POSIX has it.
// Throws LoadError for an existing file that cannot be read; a conflicting
// write lock that this process holds itself (an open file description lock
// on another of its descriptors) is named as such.
std::optional<std::string> ReadSettingsFile(const std::string& utf8_path);

// The path made absolute against the current directory, for messages.
std::string AbsolutePathForMessage(const std::string& utf8_path);

}  // namespace ini
