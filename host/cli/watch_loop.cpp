#include "cli/watch_loop.h"

#include <atomic>
#include <csignal>
#include <exception>
#include <filesystem>
#include <iostream>

#include "core/host_error.h"
#include "core/settings_guard.h"
#include "core/terminal_text.h"
#include "watch/file_watch.h"

namespace {

// The watch a signal stops: Stop() only writes to an eventfd, which a signal
// handler may do.
std::atomic<FileWatch*> StoppedBySignal{nullptr};
static_assert(std::atomic<FileWatch*>::is_always_lock_free);

extern "C" void StopWatching(int) {
  if (FileWatch* watch = StoppedBySignal.load()) watch->Stop();
}

// SIGINT and SIGTERM stop `watch` while this lives; their previous handling
// comes back after.
class StopOnSignals {
 public:
  explicit StopOnSignals(FileWatch& watch) {
    StoppedBySignal.store(&watch);
    struct sigaction action {};
    action.sa_handler = StopWatching;
    sigemptyset(&action.sa_mask);
    sigaction(SIGINT, &action, &previous_interrupt_);
    sigaction(SIGTERM, &action, &previous_terminate_);
  }
  ~StopOnSignals() {
    sigaction(SIGINT, &previous_interrupt_, nullptr);
    sigaction(SIGTERM, &previous_terminate_, nullptr);
    StoppedBySignal.store(nullptr);
  }
  StopOnSignals(const StopOnSignals&) = delete;
  StopOnSignals& operator=(const StopOnSignals&) = delete;

 private:
  struct sigaction previous_interrupt_ {};
  struct sigaction previous_terminate_ {};
};

void SayWritten(const std::vector<std::string>& outputs) {
  std::cerr << "wrote";
  const char* separator = " ";
  for (const std::string& output : outputs) {
    std::cerr << separator << (output == "-" ? "standard output" : output);
    separator = ", ";
  }
  std::cerr << std::endl;
}

}  // namespace

void RunOnEverySave(const std::optional<std::string>& settings_file, const std::vector<std::string>& outputs,
                    const std::function<void()>& write) {
  if (!settings_file) throw HostUsageError("--watch needs a settings file to watch");
  // Watching starts before the first run, so that a save during it is seen.
  FileWatch watch(*settings_file);
  const StopOnSignals stop(watch);
  write();
  SayWritten(outputs);
  std::cerr << "watching " << *settings_file << " for saves (Ctrl-C ends)" << std::endl;
  while (watch.WaitForChange()) {
    std::error_code error;
    if (!std::filesystem::exists(*settings_file, error)) {
      // Between an editor's delete and its new file, or deleted for good:
      // the outputs keep the last shape rather than become the defaults.
      std::cerr << "merovane: settings file " << *settings_file << " is gone (nothing written; still watching)"
                << std::endl;
      continue;
    }
    try {
      RequireSettingsFile(*settings_file);  // a folder there now would read as the defaults too
      write();
      SayWritten(outputs);
    } catch (const std::exception& failure) {
      std::cerr << "merovane: " << EscapeControlCharacters(failure.what(), false) << " (still watching)"
                << std::endl;
    }
  }
}
