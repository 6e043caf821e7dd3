// The two ways this program writes a file, side by side (docs/design.md):
//
// - Outputs (WriteFiles): files a command makes, which can be made again.
//   Each is made whole in memory and written in place; a failure leaves no
//   half-written file behind.
// - A file that cannot be made again, the user's settings file
//   (ReplaceIfUnchanged): a new file beside it, flushed, then put in its
//   place by a rename only if it is still the file the new bytes were made
//   from (watch/settings_edit.h, WriteSettingValue).
#pragma once

#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <vector>

// One file to write: its path and every byte it is to hold.
struct FileContents {
  std::string Path;
  std::string Bytes;
};

// Writes `files` as one set (a mesh file and its companions), replacing any
// that exist. An existing file is overwritten in place and cut to length,
// never emptied on opening or renamed over: either makes ext4 flush the file
// to disk on closing, which costs more than making it.
//
// Room for every file is reserved before any existing one is changed, so a
// full disk, a quota or a file-size limit keeps each previous file as it was
// and leaves no new one. A failure after that (an I/O error) empties and
// removes the set's files rather than leave some of them half written; so
// does SIGINT or SIGTERM before the set is whole (core/temporary_files.h).
// Devices and FIFOs are written as they are, but no new file is made in
// /dev (core/output_guard.h). Throws HostError("cannot write PATH: REASON")
// for the file that failed.
void WriteFiles(const std::vector<FileContents>& files);

// Accepts the file a replacement was made from: given its bytes as they
// are now, or nothing when no file is there.
using ExpectedFile = std::function<bool(const std::optional<std::string>& bytes)>;

enum class Replacement { Done, FileChanged };

// Writes `bytes` to a new file beside `target` (its mode and, where this
// process may, its owner) and puts it in place of `target`, unless `target`
// is no longer a file `is_expected` accepts or another program holds a
// write lock on it (it is being saved): then FileChanged, and `target` as
// it was. The new file is written and flushed first; then the file is
// checked, and the new one exchanged with it (renameat2 RENAME_EXCHANGE),
// so that the file that came out can be checked again: it must be the very
// file checked, unchanged. A save by another program that landed before the
// exchange (by a rename, or in place) is then put back; one that lands
// after it replaces these bytes, as a later save does. A file that did not
// exist is put in place only if none has appeared (RENAME_NOREPLACE). Where
// the file system has neither, the last check is a stat and compare right
// before rename(). The folder is flushed after the rename, so that either
// the old file or the new one is there, never half of one. The new file is
// removed on every path out and on SIGINT or SIGTERM. Throws
// HostError("cannot write SHOWN: REASON").
Replacement ReplaceIfUnchanged(const std::filesystem::path& target, const std::string& shown, const std::string& bytes,
                               const ExpectedFile& is_expected);
