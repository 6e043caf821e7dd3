// Waiting for a settings file to change on disk. The folder holding the file
// is watched (inotify), not the file itself, so that every way of saving is
// seen: a write in place, a rename over the file (how most editors save), a
// delete and a new file under the same name. Changes to other files of the
// folder do not wake a waiter. When the path is a symbolic link, each
// link's target's folder along the chain is watched too, as the chain is
// now: a link pointed elsewhere is a change, and from then on the new
// target's saves are seen.
#pragma once

#include <filesystem>
#include <string>
#include <vector>

class FileWatch {
 public:
  // Starts watching `file`'s folder (and, when `file` is a link, its
  // targets' folders too). The file need not exist yet. Throws HostError
  // naming the file and the reason (no such folder, no inotify instance
  // left, ...).
  explicit FileWatch(std::filesystem::path file);
  ~FileWatch();
  FileWatch(const FileWatch&) = delete;
  FileWatch& operator=(const FileWatch&) = delete;

  // Blocks until the file may have changed: true. Events that come within a
  // few milliseconds of each other are taken as one change, and a write in
  // place is reported once the writer closes the file (or stops writing for
  // a moment), so that a half-written file is rarely read. Returns false as
  // soon as Stop() has been called, and from then on at once. Throws
  // HostError when the watch itself fails. One thread waits at a time.
  bool WaitForChange();

  // Ends a waiting WaitForChange, and every later one. Safe from any thread
  // and from a signal handler (it only writes to an eventfd).
  void Stop() noexcept;

 private:
  // A folder watched for the file's name in it; Wd is -1 while the folder is
  // not there (Lost: it was, and went away).
  struct Watched {
    std::filesystem::path Folder;
    std::string Name;
    int Wd = -1;
    bool Lost = false;
  };
  // Adds the watches not in place where their folders exist again. True when
  // a lost one came back: the file may have come back with it, unseen.
  // `all_in_place` tells whether any is still missing.
  bool AddWatches(bool& all_in_place);
  // Makes the watched folders those of the link chain as it is now: the
  // file's own first, then each link's target. True when that changed
  // anything (a link pointed elsewhere).
  bool FollowLinks();

  std::filesystem::path file_;
  std::vector<Watched> watched_;
  int inotify_fd_ = -1;
  int stop_fd_ = -1;
};
