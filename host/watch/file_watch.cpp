#include "watch/file_watch.h"

#include <poll.h>
#include <sys/eventfd.h>
#include <sys/inotify.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cstdint>
#include <cstring>

#include "core/host_error.h"

namespace fs = std::filesystem;

namespace {

constexpr std::uint32_t WatchedEvents = IN_CLOSE_WRITE | IN_MOVED_TO | IN_MOVED_FROM | IN_DELETE | IN_CREATE |
                                        IN_MODIFY | IN_ATTRIB | IN_DELETE_SELF | IN_MOVE_SELF | IN_ONLYDIR;
// A file being created or written in place may not be whole yet: its change
// counts once the writer closes it, or after this long without another write.
constexpr int UnsettledQuietMs = 50;
// Events this close together are one save (a rename's two halves, a close
// after the last write).
constexpr int SettledQuietMs = 3;
// A stream of writes is reported at least this often.
constexpr auto LongestCoalescing = std::chrono::milliseconds(200);
// How often a folder that went away is looked for again.
constexpr int MissingFolderRetryMs = 250;

fs::path FolderOf(const fs::path& file) { return file.has_parent_path() ? file.parent_path() : fs::path("."); }

// As many links as the kernel follows in one path.
constexpr int MostLinks = 40;

// Where `file` and each link after it lie, as (folder, name): the file's own
// place first, then, while the place holds a symbolic link, its target's.
std::vector<std::pair<fs::path, std::string>> LinkChain(const fs::path& file) {
  std::vector<std::pair<fs::path, std::string>> chain{{FolderOf(file), file.filename().string()}};
  fs::path at = file;
  std::error_code error;
  for (int link = 0; link < MostLinks && fs::is_symlink(at, error); ++link) {
    const fs::path target = fs::read_symlink(at, error);
    if (error) break;
    at = target.is_absolute() ? target : FolderOf(at) / target;
    // The target's folder as it resolves now (its own links followed).
    const fs::path folder = fs::weakly_canonical(FolderOf(at), error);
    if (error) break;
    chain.emplace_back(folder, at.filename().string());
  }
  return chain;
}

}  // namespace

FileWatch::FileWatch(fs::path file) : file_(std::move(file)) {
  const auto fail = [&](const std::string& reason) {
    if (inotify_fd_ >= 0) ::close(inotify_fd_);
    if (stop_fd_ >= 0) ::close(stop_fd_);
    throw HostError("cannot watch " + file_.string() + ": " + reason);
  };
  inotify_fd_ = ::inotify_init1(IN_NONBLOCK | IN_CLOEXEC);
  if (inotify_fd_ < 0) fail(std::strerror(errno));
  stop_fd_ = ::eventfd(0, EFD_NONBLOCK | EFD_CLOEXEC);
  if (stop_fd_ < 0) fail(std::strerror(errno));

  FollowLinks();
  // The file's own folder must be there; a link's target folder may come later.
  bool all_in_place = true;
  AddWatches(all_in_place);
  if (watched_.front().Wd < 0) {
    fail("its folder " + watched_.front().Folder.string() + ": " + std::strerror(errno));
  }
}

FileWatch::~FileWatch() {
  ::close(inotify_fd_);
  ::close(stop_fd_);
}

bool FileWatch::AddWatches(bool& all_in_place) {
  bool came_back = false;
  all_in_place = true;
  for (Watched& watched : watched_) {
    if (watched.Wd >= 0) continue;
    watched.Wd = ::inotify_add_watch(inotify_fd_, watched.Folder.c_str(), WatchedEvents);
    if (watched.Wd < 0) {
      all_in_place = false;
    } else if (watched.Lost) {
      watched.Lost = false;
      came_back = true;
    }
  }
  return came_back;
}

bool FileWatch::FollowLinks() {
  const std::vector<std::pair<fs::path, std::string>> chain = LinkChain(file_);
  const auto in_chain = [&](const Watched& watched) {
    return std::find(chain.begin(), chain.end(), std::pair{watched.Folder, watched.Name}) != chain.end();
  };
  bool changed = false;
  for (auto gone = watched_.begin(); gone != watched_.end();) {
    if (in_chain(*gone)) {
      ++gone;
      continue;
    }
    // A folder watched once for several names keeps its one watch while
    // any of them is still in the chain.
    const int wd = gone->Wd;
    gone = watched_.erase(gone);
    if (wd >= 0 && std::none_of(watched_.begin(), watched_.end(), [&](const Watched& w) { return w.Wd == wd; })) {
      ::inotify_rm_watch(inotify_fd_, wd);
    }
    changed = true;
  }
  for (const auto& [folder, name] : chain) {
    const bool known = std::any_of(watched_.begin(), watched_.end(),
                                   [&](const Watched& w) { return w.Folder == folder && w.Name == name; });
    if (known) continue;
    watched_.push_back({folder, name});
    changed = true;
  }
  // The file's own place first, as the constructor's check expects.
  std::stable_partition(watched_.begin(), watched_.end(),
                        [&](const Watched& w) { return w.Folder == chain.front().first && w.Name == chain.front().second; });
  return changed;
}

void FileWatch::Stop() noexcept {
  const std::uint64_t one = 1;
  (void)!::write(stop_fd_, &one, sizeof one);
}

bool FileWatch::WaitForChange() {
  using Clock = std::chrono::steady_clock;
  bool seen = false;
  bool settled = true;
  Clock::time_point first_seen{};
  alignas(inotify_event) char buffer[16 * 1024];
  for (;;) {
    // A link pointed elsewhere: its new target is watched before this
    // returns, so that no save of it after the caller's read goes unseen.
    if (FollowLinks()) {
      if (!seen) first_seen = Clock::now();
      seen = true;
    }
    bool all_in_place = true;
    if (AddWatches(all_in_place)) {
      if (!seen) first_seen = Clock::now();
      seen = true;
      settled = true;
    }
    int timeout = all_in_place ? -1 : MissingFolderRetryMs;
    if (seen) {
      using std::chrono::milliseconds;
      const auto left = std::chrono::duration_cast<milliseconds>(first_seen + LongestCoalescing - Clock::now());
      const milliseconds quiet(settled ? SettledQuietMs : UnsettledQuietMs);
      timeout = static_cast<int>(std::clamp(left, milliseconds(0), quiet).count());
    }
    pollfd fds[2] = {{stop_fd_, POLLIN, 0}, {inotify_fd_, POLLIN, 0}};
    const int ready = ::poll(fds, 2, timeout);
    if (ready < 0 && errno == EINTR) continue;
    if (ready < 0) throw HostError("cannot watch " + file_.string() + ": " + std::strerror(errno));
    if (fds[0].revents != 0) return false;
    if (ready == 0) {
      if (seen) return true;
      continue;  // a missing folder to look for again
    }
    const ssize_t length = ::read(inotify_fd_, buffer, sizeof buffer);
    if (length < 0 && (errno == EINTR || errno == EAGAIN)) continue;
    if (length < 0) throw HostError("cannot watch " + file_.string() + ": " + std::strerror(errno));
    for (ssize_t at = 0; at < length;) {
      inotify_event event;
      std::memcpy(&event, buffer + at, sizeof event);
      const char* name = buffer + at + sizeof event;
      at += static_cast<ssize_t>(sizeof event + event.len);
      bool ours = (event.mask & IN_Q_OVERFLOW) != 0;
      for (Watched& watched : watched_) {
        if (event.wd != watched.Wd) continue;
        if (event.mask & (IN_IGNORED | IN_DELETE_SELF | IN_MOVE_SELF)) {
          // The folder itself went away or moved: the file is gone from its path.
          if ((event.mask & IN_IGNORED) == 0) ::inotify_rm_watch(inotify_fd_, watched.Wd);
          watched.Wd = -1;
          watched.Lost = true;
          ours = true;
        } else if (event.len > 0 && watched.Name == name) {
          ours = true;
        }
      }
      if (!ours) continue;
      if (!seen) first_seen = Clock::now();
      seen = true;
      settled = (event.mask & (IN_MODIFY | IN_CREATE)) == 0;
    }
  }
}
