/*
 * Preloaded into the program (LD_PRELOAD): stops the process (SIGSTOP) as
 * it reserves room for a .png file, which then exists and is not yet whole,
 * so that a test can send it a signal at that point. Continued, the
 * reservation goes on as usual.
 */
#define _GNU_SOURCE
#include <dlfcn.h>
#include <fcntl.h>
#include <signal.h>
#include <stdio.h>
#include <string.h>
#include <unistd.h>

static void StopAtPicture(int fd) {
  char link[64];
  char path[4096];
  snprintf(link, sizeof link, "/proc/self/fd/%d", fd);
  const ssize_t length = readlink(link, path, sizeof path - 1);
  if (length > 4 && memcmp(path + length - 4, ".png", 4) == 0) raise(SIGSTOP);
}

__attribute__((visibility("default"))) int posix_fallocate64(int fd, off64_t offset, off64_t length) {
  StopAtPicture(fd);
  int (*next)(int, off64_t, off64_t);
  *(void **)&next = dlsym(RTLD_NEXT, "posix_fallocate64");  /* POSIX's way to a function's address */
  return next(fd, offset, length);
}

__attribute__((visibility("default"))) int posix_fallocate(int fd, off_t offset, off_t length) {
  StopAtPicture(fd);
  int (*next)(int, off_t, off_t);
  *(void **)&next = dlsym(RTLD_NEXT, "posix_fallocate");
  return next(fd, offset, length);
}
