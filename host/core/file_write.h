// Writing the files a command makes: each is made whole in memory first and
// then written so that a failure leaves no half-written file behind. These
// are outputs, which can be made again. The one file that cannot, the
// user's settings file, is written the other way: a new file beside it,
// flushed, then renamed over it only if it is still the file the edit was
// made from (watch/settings_edit.h, WriteSettingValue; docs/design.md).
#pragma once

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
