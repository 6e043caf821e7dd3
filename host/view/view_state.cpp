/*
 * Keeps the view's current snapshot under Guard: each publish raises Version and wakes every
 * waiter; a new shape clears the error, while an error keeps the last shape.
 */
#include "view/view_state.h"

void ViewState::Publish(std::shared_ptr<const ViewShape> shape, std::string fingerprint, bool file_exists) {
  {
    const std::lock_guard lock(Guard);
    ++Now.Version;
    Now.Shape = std::move(shape);
    // ShapeVersion records which version brought this shape, since a later PublishError raises
    // Version but leaves Shape as it was.
    Now.ShapeVersion = Now.Version;
    Now.Error.clear();
    Now.Fingerprint = std::move(fingerprint);
    Now.FileExists = file_exists;
  }
  Changed.notify_all();
}

void ViewState::PublishError(std::string message, std::string fingerprint, bool file_exists) {
  {
    const std::lock_guard lock(Guard);
    ++Now.Version;
    Now.Error = std::move(message);
    Now.Fingerprint = std::move(fingerprint);
    Now.FileExists = file_exists;
  }
  Changed.notify_all();
}

ViewSnapshot ViewState::Current() const {
  const std::lock_guard lock(Guard);
  return Now;
}

std::optional<ViewSnapshot> ViewState::WaitForNewer(std::uint64_t seen, std::chrono::milliseconds timeout) {
  std::unique_lock lock(Guard);
  // Gives nothing on timeout and once Stop was called, even if a newer version arrived too.
  if (!Changed.wait_for(lock, timeout, [&] { return Stopping || Now.Version > seen; }) || Stopping) {
    return std::nullopt;
  }
  return Now;
}

void ViewState::Stop() {
  {
    const std::lock_guard lock(Guard);
    Stopping = true;
  }
  Changed.notify_all();
}

bool ViewState::Stopped() const {
  const std::lock_guard lock(Guard);
  return Stopping;
}
