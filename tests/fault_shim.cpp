// The interposed calls behind fault_shim.h. Each forwards to the next
// definition in the lookup order (the C library, or a sanitizer's wrapper
// of it) unless the plan says otherwise for the planned file's descriptor.

// The plain and the 64-bit names are both defined below; with 64-bit file
// offsets requested the headers would make each plain name the 64-bit one.
#undef _FILE_OFFSET_BITS

#include "fault_shim.h"

#include <dlfcn.h>
#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <cstdarg>
#include <cstring>

namespace fault {
namespace {

Plan ActivePlan;
bool Active = false;
Log TheLog;
int TrackedFd = -1;  // the planned file's descriptor while it is open

template <typename Function>
Function Next(const char* name) {
  return reinterpret_cast<Function>(dlsym(RTLD_NEXT, name));
}

using OpenFn = int (*)(const char*, int, ...);
using FcntlFn = int (*)(int, int, ...);
using ReadFn = ssize_t (*)(int, void*, size_t);
using CloseFn = int (*)(int);

bool Planned(int fd) { return Active && fd >= 0 && fd == TrackedFd; }

int Open(OpenFn next, const char* path, int flags, mode_t mode) {
  if (Active && path != nullptr && ActivePlan.Path == path) {
    if (ActivePlan.OpenErrno != 0) {
      errno = ActivePlan.OpenErrno;
      return -1;
    }
    const int fd = next(path, flags, mode);
    if (fd >= 0) {
      TheLog.Opens += 1;
      TheLog.Descriptor = fd;
      TrackedFd = fd;
    }
    return fd;
  }
  return next(path, flags, mode);
}

int Fcntl(FcntlFn next, int fd, int command, void* argument) {
  if (Planned(fd) && command == F_SETLK) {
    TheLog.LockCalls += 1;
    if (ActivePlan.LockErrno != 0 && ActivePlan.LockFailures > 0) {
      ActivePlan.LockFailures -= 1;
      errno = ActivePlan.LockErrno;
      return -1;
    }
    const int result = next(fd, command, argument);
    if (result == 0) TheLog.LocksTaken += 1;
    return result;
  }
  return next(fd, command, argument);
}

mode_t ModeArgument(int flags, va_list arguments) {
  return (flags & (O_CREAT | O_TMPFILE)) != 0 ? static_cast<mode_t>(va_arg(arguments, unsigned)) : 0;
}

}  // namespace

void Install(const Plan& plan) {
  ActivePlan = plan;
  TheLog = Log{};
  TrackedFd = -1;
  Active = true;
}

void Reset() {
  Active = false;
  ActivePlan = Plan{};
  TrackedFd = -1;
}

const Log& Seen() { return TheLog; }

}  // namespace fault

using fault::ActivePlan;
using fault::TheLog;
using fault::TrackedFd;

extern "C" {

__attribute__((visibility("default"))) int open(const char* path, int flags, ...) {
  static const auto next = fault::Next<fault::OpenFn>("open");
  va_list arguments;
  va_start(arguments, flags);
  const mode_t mode = fault::ModeArgument(flags, arguments);
  va_end(arguments);
  return fault::Open(next, path, flags, mode);
}

__attribute__((visibility("default"))) int open64(const char* path, int flags, ...) {
  static const auto next = fault::Next<fault::OpenFn>("open64");
  va_list arguments;
  va_start(arguments, flags);
  const mode_t mode = fault::ModeArgument(flags, arguments);
  va_end(arguments);
  return fault::Open(next, path, flags, mode);
}

// The third argument is an int or a pointer by command; like the C library's
// own wrapper, pass it on as a pointer-sized value.
__attribute__((visibility("default"))) int fcntl(int fd, int command, ...) {
  static const auto next = fault::Next<fault::FcntlFn>("fcntl");
  va_list arguments;
  va_start(arguments, command);
  void* argument = va_arg(arguments, void*);
  va_end(arguments);
  return fault::Fcntl(next, fd, command, argument);
}

__attribute__((visibility("default"))) int fcntl64(int fd, int command, ...) {
  static const auto next = fault::Next<fault::FcntlFn>("fcntl64");
  va_list arguments;
  va_start(arguments, command);
  void* argument = va_arg(arguments, void*);
  va_end(arguments);
  return fault::Fcntl(next, fd, command, argument);
}

__attribute__((visibility("default"))) ssize_t read(int fd, void* buffer, size_t count) {
  static const auto next = fault::Next<fault::ReadFn>("read");
  if (!fault::Planned(fd)) return next(fd, buffer, count);
  TheLog.Reads += 1;
  const size_t delivered = TheLog.BytesDelivered;
  if (ActivePlan.Interruptions > 0 && delivered >= ActivePlan.InterruptAt) {
    ActivePlan.Interruptions -= 1;
    errno = EINTR;
    return -1;
  }
  if (delivered >= ActivePlan.StopAfter) {
    if (ActivePlan.StopErrno == 0) return 0;
    errno = ActivePlan.StopErrno;
    return -1;
  }
  size_t allowed = count;
  if (ActivePlan.ReadChunk != 0 && allowed > ActivePlan.ReadChunk) allowed = ActivePlan.ReadChunk;
  if (allowed > ActivePlan.StopAfter - delivered) allowed = ActivePlan.StopAfter - delivered;
  if (ActivePlan.Interruptions > 0 && allowed > ActivePlan.InterruptAt - delivered) {
    allowed = ActivePlan.InterruptAt - delivered;
  }
  const ssize_t got = next(fd, buffer, allowed);
  if (got > 0) TheLog.BytesDelivered += static_cast<size_t>(got);
  return got;
}

__attribute__((visibility("default"))) int close(int fd) {
  static const auto next = fault::Next<fault::CloseFn>("close");
  if (!fault::Planned(fd)) return next(fd);
  TheLog.Closes += 1;
  TrackedFd = -1;
  const int result = next(fd);  // Linux releases the descriptor even when close reports an error
  if (result == 0 && ActivePlan.CloseErrno != 0) {
    errno = ActivePlan.CloseErrno;
    return -1;
  }
  return result;
}

}  // extern "C"
