/*
 * Writes a short page that sends the browser on to an address, puts it in a new private folder,
 * and starts xdg-open on that file without waiting for it. The constructor picks the parent
 * folder, makes the folder and then the file, and registers each with RemovedOnSignal as soon as
 * it exists. It then writes the page and spawns the opener in its own process group. Any failure
 * before the spawn removes what was made and throws. The destructor removes the file, then the
 * folder, and drops each signal registration after its path is gone.
 */
#include "view/view_opener.h"

#include <fcntl.h>
#include <spawn.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <filesystem>

#include "core/host_error.h"

// The process's environment, passed whole to the spawned opener.
extern char** environ;

namespace {

// Where the folder goes: the user's own runtime folder where there is one
// (a private tmpfs), else the temporary folder.
std::string ParentFolder() {
  const char* runtime = std::getenv("XDG_RUNTIME_DIR");
  std::error_code error;
  // Only an absolute path naming an existing directory is used; a relative, empty or stale value
  // falls back to the temporary folder, and the error_code keeps is_directory from throwing.
  if (runtime != nullptr && *runtime == '/' && std::filesystem::is_directory(runtime, error)) return runtime;
  return std::filesystem::temp_directory_path(error).string();
}

// The page that sends the browser on. The address holds only digits,
// letters, ':', '/', '.', '?' and '=': nothing to escape.
std::string RedirectPage(const std::string& address) {
  // The page moves on three ways: a zero-delay refresh, a script replacing the location, and a
  // link as a last resort. The no-referrer meta keeps the address out of any Referer header.
  return "<!doctype html>\n<html><head><meta charset=\"utf-8\">\n"
         "<meta name=\"referrer\" content=\"no-referrer\">\n"
         "<meta http-equiv=\"refresh\" content=\"0; url=" + address + "\">\n"
         "<title>Merovane view</title></head>\n"
         "<body><script>location.replace(\"" + address + "\");</script>\n"
         "<p><a href=\"" + address + "\">Open the view</a></p></body></html>\n";
}

}  // namespace

BrowserOpener::BrowserOpener(const std::string& address, std::ostream& out) {
  const std::string parent = ParentFolder();
  std::string folder = parent + "/merovane-view-XXXXXX";
  // mkdtemp overwrites the six X's in the string's own buffer, so on success `folder` holds the
  // real name.
  if (::mkdtemp(folder.data()) == nullptr) {  // mode 0700
    throw HostError("cannot make a private folder in " + parent + " for the browser: " + std::strerror(errno));
  }
  Folder = folder;
  // Registered before anything else can fail, so a signal from here on still removes the folder.
  FolderOnSignal = RemovedOnSignal(Folder, RemovedOnSignal::Kind::Folder);
  FilePath = Folder + "/open-view.html";
  // O_EXCL and O_NOFOLLOW make the open fail rather than reuse an existing file or follow a link.
  const int fd = ::open(FilePath.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600);
  if (fd < 0) {
    // errno is saved first because rmdir may overwrite it.
    const int error = errno;
    ::rmdir(Folder.c_str());
    throw HostError("cannot write " + FilePath + ": " + std::strerror(error));
  }
  FileOnSignal = RemovedOnSignal(FilePath);
  const std::string page = RedirectPage(address);
  std::size_t written = 0;
  int error = 0;
  // Partial writes resume at the offset already written, and EINTR is retried. A zero-byte write
  // is counted as ENOSPC so the loop cannot spin; for example, a 300-byte page written as 200 then
  // 100 bytes ends with written == 300.
  while (written < page.size() && error == 0) {
    const ssize_t count = ::write(fd, page.data() + written, page.size() - written);
    if (count < 0 && errno == EINTR) continue;
    if (count <= 0) error = count < 0 ? errno : ENOSPC;
    if (count > 0) written += static_cast<std::size_t>(count);
  }
  // A close failure counts only when every write succeeded, so the first error is the one
  // reported.
  if (::close(fd) != 0 && error == 0) error = errno;
  // The destructor does not run when the constructor throws, so both paths are removed here.
  if (error != 0) {
    ::unlink(FilePath.c_str());
    ::rmdir(Folder.c_str());
    throw HostError("cannot write " + FilePath + ": " + std::strerror(error));
  }

  posix_spawnattr_t attributes;
  posix_spawnattr_init(&attributes);
  sigset_t none, defaults;
  sigemptyset(&none);
  sigemptyset(&defaults);
  sigaddset(&defaults, SIGINT);
  sigaddset(&defaults, SIGTERM);
  posix_spawnattr_setsigmask(&attributes, &none);        // the view blocks these; the opener must not
  posix_spawnattr_setsigdefault(&attributes, &defaults);  // nor inherit them ignored
  posix_spawnattr_setpgroup(&attributes, 0);
  // Without these flags the mask, default signals and process group set above would be ignored.
  posix_spawnattr_setflags(&attributes, POSIX_SPAWN_SETSIGMASK | POSIX_SPAWN_SETSIGDEF | POSIX_SPAWN_SETPGROUP);
  // The arguments hold only the file's path, never the address itself.
  const char* const argv[] = {"xdg-open", FilePath.c_str(), nullptr};
  // posix_spawnp searches PATH. A nonzero result means no child exists, and Opener is set to -1 so
  // the destructor does not wait on it.
  if (posix_spawnp(&Opener, "xdg-open", nullptr, &attributes, const_cast<char* const*>(argv), environ) != 0) {
    Opener = -1;
    out << "(no xdg-open here: open the address in a browser)\n";
  }
  posix_spawnattr_destroy(&attributes);
}

BrowserOpener::~BrowserOpener() {
  ::unlink(FilePath.c_str());
  FileOnSignal.Release();
  ::rmdir(Folder.c_str());
  FolderOnSignal.Release();
  // An opener still running (some wait for the browser) is left to finish on its own.
  if (Opener > 0) ::waitpid(Opener, nullptr, WNOHANG);
}
