// What the page is shown, shared between the server's request threads and
// the thread that regenerates when the settings file changes: the last good
// shape, the settings file as last read, the last failure, and a version
// that grows with every change, which the page's event stream follows.
#pragma once

#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <memory>
#include <mutex>
#include <optional>
#include <string>

#include "view/view_shape.h"

struct ViewSnapshot {
  std::uint64_t Version = 0;
  std::shared_ptr<const ViewShape> Shape;  // the last good shape (null before the first)
  std::uint64_t ShapeVersion = 0;          // the version that published Shape
  std::string Error;        // why the file as it is now gave no shape; empty when Shape is of the file as it is
  std::string Fingerprint;  // of the settings file's bytes as last read, for writes ("" without a file)
  bool FileExists = false;  // whether the settings file existed when last read
};

class ViewState {
 public:
  // A new good shape of the file read with `fingerprint`; clears the error.
  void Publish(std::shared_ptr<const ViewShape> shape, std::string fingerprint, bool file_exists);
  // The file as read with `fingerprint` gave no shape: `message` says why,
  // and the last good shape stays.
  void PublishError(std::string message, std::string fingerprint, bool file_exists);

  ViewSnapshot Current() const;

  // Waits until the version is past `seen` (-> the snapshot), `timeout`
  // passes or Stop() is called (-> nothing).
  std::optional<ViewSnapshot> WaitForNewer(std::uint64_t seen, std::chrono::milliseconds timeout);
  // Wakes every waiter for good: the server is closing.
  void Stop();
  bool Stopped() const;

 private:
  mutable std::mutex Guard;
  std::condition_variable Changed;
  ViewSnapshot Now;
  bool Stopping = false;
};
