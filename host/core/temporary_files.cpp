#include "core/temporary_files.h"

#include <pthread.h>
#include <signal.h>
#include <unistd.h>

#include <array>
#include <atomic>
#include <cstring>
#include <utility>

namespace {

// A fixed table the signal handler can walk without taking a lock or
// allocating: a slot holds an entry of our own (new[]) or null. An entry is
// its kind, 'f' (file) or 'd' (folder), followed by the path, so that kind
// and path are taken together in one atomic store.
constexpr int SlotCount = 64;
std::array<std::atomic<char*>, SlotCount> Slots{};
static_assert(std::atomic<char*>::is_always_lock_free);

// Set by the handler before it reads a slot: from then on a guard that
// lets its path go on another thread leaves the entry for the handler,
// which may hold it already (the process ends anyway).
std::atomic<bool> Removing{false};
static_assert(std::atomic<bool>::is_always_lock_free);

extern "C" void RemoveAndEnd(int signal_number) {
  Removing.store(true);
  for (const char kind : {'f', 'd'}) {
    for (std::atomic<char*>& slot : Slots) {
      const char* entry = slot.load();
      if (entry == nullptr || entry[0] != kind) continue;
      if (kind == 'f') unlink(entry + 1);
      else rmdir(entry + 1);
    }
  }
  // Ended by the signal itself, so that a shell sees how the command ended.
  struct sigaction action {};
  action.sa_handler = SIG_DFL;
  sigemptyset(&action.sa_mask);
  sigaction(signal_number, &action, nullptr);
  raise(signal_number);
}

}  // namespace

void InstallProcessSignals() {
  struct sigaction ignore {};
  ignore.sa_handler = SIG_IGN;
  sigemptyset(&ignore.sa_mask);
  sigaction(SIGXFSZ, &ignore, nullptr);

  struct sigaction remove {};
  remove.sa_handler = RemoveAndEnd;
  sigemptyset(&remove.sa_mask);
  sigaddset(&remove.sa_mask, SIGINT);
  sigaddset(&remove.sa_mask, SIGTERM);
  for (const int signal_number : {SIGINT, SIGTERM}) {
    // A shell starts a background job with SIGINT ignored: that stays so.
    struct sigaction previous {};
    sigaction(signal_number, nullptr, &previous);
    if (previous.sa_handler != SIG_IGN) sigaction(signal_number, &remove, nullptr);
  }
}

SignalsHeld::SignalsHeld() {
  sigset_t held;
  sigemptyset(&held);
  sigaddset(&held, SIGINT);
  sigaddset(&held, SIGTERM);
  pthread_sigmask(SIG_BLOCK, &held, &previous_);
}

SignalsHeld::~SignalsHeld() { pthread_sigmask(SIG_SETMASK, &previous_, nullptr); }

RemovedOnSignal::RemovedOnSignal(const std::string& path, Kind kind) {
  char* entry = new char[path.size() + 2];
  entry[0] = kind == Kind::Folder ? 'd' : 'f';
  std::memcpy(entry + 1, path.c_str(), path.size() + 1);
  for (int index = 0; index < SlotCount; ++index) {
    char* expected = nullptr;
    if (Slots[index].compare_exchange_strong(expected, entry)) {
      slot_ = index;
      return;
    }
  }
  delete[] entry;
}

RemovedOnSignal::RemovedOnSignal(RemovedOnSignal&& other) noexcept : slot_(std::exchange(other.slot_, -1)) {}

RemovedOnSignal& RemovedOnSignal::operator=(RemovedOnSignal&& other) noexcept {
  if (this != &other) {
    Release();
    slot_ = std::exchange(other.slot_, -1);
  }
  return *this;
}

RemovedOnSignal::~RemovedOnSignal() { Release(); }

void RemovedOnSignal::Release() noexcept {
  if (slot_ < 0) return;
  char* const entry = Slots[slot_].exchange(nullptr);
  if (!Removing.load()) delete[] entry;
  slot_ = -1;
}
