// The interposed calls behind fault_shim.h. Each forwards to the next
// definition in the lookup order (the C library, or a sanitizer's wrapper
// of it) unless the plan says otherwise for the planned file's descriptor.

// The plain and the 64-bit names are both defined below; with 64-bit file
// offsets requested the headers would make each plain name the 64-bit one.
#undef _FILE_OFFSET_BITS

#include "fault_shim.h"

#include <dlfcn.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdarg>
#include <cstdlib>
#include <cstring>
#include <new>

namespace fault {
namespace {

// The plan in force, copied by Install. Its failure counters (StatFailures, OpenFailures,
// LockFailures, Interruptions) and AllocationFails are used up in this copy, so the caller's Plan
// is never changed and each Install starts the counts over.
Plan ActivePlan;
// Gate for every check: while it is false, Planned, PlannedPath and AllocationFailsNow all answer
// false, and each wrapper only forwards.
bool Active = false;
// Reset leaves the log alone so Seen() can still be read after the faults end; only Install clears
// it.
Log TheLog;
int TrackedFd = -1;  // the planned file's descriptor while it is open

template <typename Function>
Function Next(const char* name) {
  // Finds the definition of `name` that comes after this one in the lookup order, so a wrapper
  // reaches the next implementation rather than itself. Each wrapper keeps the result in a
  // function-local static, so the lookup is done once, on its first call.
  return reinterpret_cast<Function>(dlsym(RTLD_NEXT, name));
}

using StatFn = int (*)(const char*, void*);
using StatAtFn = int (*)(int, const char*, void*, int);
using OpenFn = int (*)(const char*, int, ...);
using OpenAtFn = int (*)(int, const char*, int, ...);
using FcntlFn = int (*)(int, int, ...);
using ReadFn = ssize_t (*)(int, void*, size_t);
using CloseFn = int (*)(int);

// The fd >= 0 test keeps a call on descriptor -1 from matching TrackedFd's idle value of -1. A
// descriptor counts as planned only from a successful open of the planned path until its close.
bool Planned(int fd) { return Active && fd >= 0 && fd == TrackedFd; }

// An exact string comparison with no normalising, so "./ring.ini" or the same file named relative
// to another *at folder does not match. The folder descriptor of the *at calls is never consulted.
bool PlannedPath(const char* path) { return Active && path != nullptr && ActivePlan.Path == path; }

// Whether a planned failure of `errno_value` is still due; counts it down.
bool FailsNow(int errno_value, int& failures) {
  // An errno of 0 means no fault is planned, whatever the count. With StatErrno = ENOENT and
  // StatFailures = 2, the first two stats fail and the third and later ones reach the file system.
  if (errno_value == 0 || failures <= 0) return false;
  failures -= 1;
  // errno is set only on the failing path; a forwarded call leaves errno to the real call.
  errno = errno_value;
  return true;
}

template <typename Call>
int Stat(const char* path, Call next) {
  // A failing stat returns before `next` runs, so the caller's info buffer is left untouched.
  if (PlannedPath(path) && FailsNow(ActivePlan.StatErrno, ActivePlan.StatFailures)) return -1;
  return next();
}

template <typename Call>
int Open(const char* path, Call next) {
  if (PlannedPath(path)) {
    // A planned open failure returns before `next`, so no descriptor is created and TrackedFd
    // stays as it was.
    if (FailsNow(ActivePlan.OpenErrno, ActivePlan.OpenFailures)) return -1;
    const int fd = next();
    // Only a successful open is logged and tracked, and a real failure passes its -1 and errno
    // through. A second open of the same path moves tracking to the newer descriptor.
    if (fd >= 0) {
      TheLog.Opens += 1;
      TheLog.Descriptor = fd;
      TrackedFd = fd;
    }
    return fd;
  }
  return next();
}

bool AllocationFailsNow() {
  // Fires at most once per Install, and only while the planned file is open (TrackedFd is set by
  // Open and cleared by close). Clearing the flag lets every later allocation succeed.
  if (!Active || !ActivePlan.AllocationFails || TrackedFd < 0) return false;
  ActivePlan.AllocationFails = false;
  return true;
}

int Fcntl(FcntlFn next, int fd, int command, void* argument) {
  // Only F_SETLK on the planned descriptor is counted or failed; F_SETLKW, F_GETLK and every other
  // command pass through unlogged.
  if (Planned(fd) && command == F_SETLK) {
    TheLog.LockCalls += 1;
    // This is the same countdown as FailsNow, but LockCalls is bumped first, so failed attempts
    // appear in the log. LocksTaken counts only the real call's results of 0.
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
  // The mode is read from the variadic list only when a bit of O_CREAT or O_TMPFILE is set in
  // flags; otherwise 0 is forwarded as the third argument.
  return (flags & (O_CREAT | O_TMPFILE)) != 0 ? static_cast<mode_t>(va_arg(arguments, unsigned)) : 0;
}

}  // namespace

// Active is set last, after the plan, log and descriptor are in place. TrackedFd is cleared so a
// descriptor left over from an earlier plan is not taken for this plan's file.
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

// The reference stays valid, but what it shows changes with each later call on the planned file
// and is cleared by Install.
const Log& Seen() { return TheLog; }

}  // namespace fault

using fault::ActivePlan;
using fault::TheLog;
using fault::TrackedFd;

extern "C" {

__attribute__((visibility("default"))) int stat(const char* path, struct stat* info) noexcept {
  // stat and stat64 share StatFn, which takes the info buffer as void*; the wrapper only passes it
  // on.
  static const auto next = fault::Next<fault::StatFn>("stat");
  return fault::Stat(path, [&] { return next(path, info); });
}

__attribute__((visibility("default"))) int stat64(const char* path, struct stat64* info) noexcept {
  static const auto next = fault::Next<fault::StatFn>("stat64");
  return fault::Stat(path, [&] { return next(path, info); });
}

__attribute__((visibility("default"))) int fstatat(int folder, const char* path, struct stat* info, int flags) noexcept {
  // The folder descriptor and flags go straight to the real call; only the path string decides
  // whether the plan applies.
  static const auto next = fault::Next<fault::StatAtFn>("fstatat");
  return fault::Stat(path, [&] { return next(folder, path, info, flags); });
}

__attribute__((visibility("default"))) int fstatat64(int folder, const char* path, struct stat64* info,
                                                     int flags) noexcept {
  static const auto next = fault::Next<fault::StatAtFn>("fstatat64");
  return fault::Stat(path, [&] { return next(folder, path, info, flags); });
}

__attribute__((visibility("default"))) int open(const char* path, int flags, ...) {
  static const auto next = fault::Next<fault::OpenFn>("open");
  va_list arguments;
  va_start(arguments, flags);
  // The mode is taken out of the variadic list here because a lambda cannot forward `...`. The
  // real open always receives three arguments.
  const mode_t mode = fault::ModeArgument(flags, arguments);
  va_end(arguments);
  return fault::Open(path, [&] { return next(path, flags, mode); });
}

__attribute__((visibility("default"))) int open64(const char* path, int flags, ...) {
  static const auto next = fault::Next<fault::OpenFn>("open64");
  va_list arguments;
  va_start(arguments, flags);
  const mode_t mode = fault::ModeArgument(flags, arguments);
  va_end(arguments);
  return fault::Open(path, [&] { return next(path, flags, mode); });
}

__attribute__((visibility("default"))) int openat(int folder, const char* path, int flags, ...) {
  static const auto next = fault::Next<fault::OpenAtFn>("openat");
  va_list arguments;
  va_start(arguments, flags);
  const mode_t mode = fault::ModeArgument(flags, arguments);
  va_end(arguments);
  return fault::Open(path, [&] { return next(folder, path, flags, mode); });
}

__attribute__((visibility("default"))) int openat64(int folder, const char* path, int flags, ...) {
  static const auto next = fault::Next<fault::OpenAtFn>("openat64");
  va_list arguments;
  va_start(arguments, flags);
  const mode_t mode = fault::ModeArgument(flags, arguments);
  va_end(arguments);
  return fault::Open(path, [&] { return next(folder, path, flags, mode); });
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
  // Calls on other descriptors pass through without touching the log.
  if (!fault::Planned(fd)) return next(fd, buffer, count);
  // Reads counts every call on the planned file, including those below that fail or return 0.
  TheLog.Reads += 1;
  const size_t delivered = TheLog.BytesDelivered;
  // The interruption fires once BytesDelivered reaches InterruptAt, before that call delivers any
  // data. For example, with InterruptAt 50 and Interruptions 2, the two reads at 50 bytes fail
  // with EINTR and the third goes on reading.
  if (ActivePlan.Interruptions > 0 && delivered >= ActivePlan.InterruptAt) {
    ActivePlan.Interruptions -= 1;
    errno = EINTR;
    return -1;
  }
  // This is checked after the interruption, so a planned EINTR at the same offset comes first.
  // StopErrno 0 makes the read look like the end of the file.
  if (delivered >= ActivePlan.StopAfter) {
    if (ActivePlan.StopErrno == 0) return 0;
    errno = ActivePlan.StopErrno;
    return -1;
  }
  // The request is only ever shrunk, to the smallest of count, ReadChunk, the bytes left before
  // StopAfter and the bytes left before a pending interruption. For example, count 4096, ReadChunk
  // 30, StopAfter 100 and delivered 90 give 4096, then 30, then 10.
  size_t allowed = count;
  if (ActivePlan.ReadChunk != 0 && allowed > ActivePlan.ReadChunk) allowed = ActivePlan.ReadChunk;
  // Neither subtraction can wrap: the early returns above ensure delivered < StopAfter here, and
  // delivered < InterruptAt whenever Interruptions > 0.
  if (allowed > ActivePlan.StopAfter - delivered) allowed = ActivePlan.StopAfter - delivered;
  if (ActivePlan.Interruptions > 0 && allowed > ActivePlan.InterruptAt - delivered) {
    allowed = ActivePlan.InterruptAt - delivered;
  }
  // The real read may return fewer bytes than allowed. Only what it returned advances
  // BytesDelivered; a failure or 0 leaves the count alone.
  const ssize_t got = next(fd, buffer, allowed);
  if (got > 0) TheLog.BytesDelivered += static_cast<size_t>(got);
  return got;
}

__attribute__((visibility("default"))) int close(int fd) {
  static const auto next = fault::Next<fault::CloseFn>("close");
  if (!fault::Planned(fd)) return next(fd);
  TheLog.Closes += 1;
  // Tracking ends before the real close, so once the number is reused by a later open of another
  // file, calls on it pass through.
  TrackedFd = -1;
  const int result = next(fd);  // Linux releases the descriptor even when close reports an error
  // The injected error comes only after a real success, so the descriptor is released first. A
  // real failure is returned as it is.
  if (result == 0 && ActivePlan.CloseErrno != 0) {
    errno = ActivePlan.CloseErrno;
    return -1;
  }
  return result;
}

}  // extern "C"

// The allocation functions: malloc and free behind every form, so that the
// releases match (the compiler cannot see that through the replacement).
#pragma GCC diagnostic ignored "-Wmismatched-new-delete"
void* operator new(std::size_t size) {
  // A planned allocation failure throws before malloc runs. A size of 0 is raised to 1, so a
  // successful call never returns malloc's answer for zero bytes.
  if (fault::AllocationFailsNow()) throw std::bad_alloc();
  if (void* p = std::malloc(size == 0 ? 1 : size)) return p;
  throw std::bad_alloc();
}
void* operator new(std::size_t size, std::align_val_t align) {
  if (fault::AllocationFailsNow()) throw std::bad_alloc();
  const auto alignment = static_cast<std::size_t>(align);
  // The size is rounded up to a multiple of the alignment for aligned_alloc: size 10 with
  // alignment 16 gives (10 + 15) / 16 · 16 = 16.
  if (void* p = std::aligned_alloc(alignment, (size + alignment - 1) / alignment * alignment)) return p;
  throw std::bad_alloc();
}
// The array forms forward to the scalar ones, so they too consult the allocation fault.
void* operator new[](std::size_t size) { return operator new(size); }
void* operator new[](std::size_t size, std::align_val_t align) { return operator new(size, align); }
// Every form releases with free, which fits both malloc and aligned_alloc above; the size and
// alignment arguments are ignored.
void operator delete(void* p) noexcept { std::free(p); }
void operator delete(void* p, std::size_t) noexcept { std::free(p); }
void operator delete[](void* p) noexcept { std::free(p); }
void operator delete[](void* p, std::size_t) noexcept { std::free(p); }
void operator delete(void* p, std::align_val_t) noexcept { std::free(p); }
void operator delete(void* p, std::size_t, std::align_val_t) noexcept { std::free(p); }
void operator delete[](void* p, std::align_val_t) noexcept { std::free(p); }
void operator delete[](void* p, std::size_t, std::align_val_t) noexcept { std::free(p); }
