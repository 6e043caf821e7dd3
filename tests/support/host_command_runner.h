// Test support for the host stand-in's commands: runs a program as a user
// would (in a chosen folder, optionally as the unprivileged user "nobody",
// under a file-size limit, or with standard output full or closed) and
// collects its exit status and output.
#pragma once

#include <fcntl.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <csignal>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <sstream>
#include <string>
#include <vector>

namespace host_testing {

struct CommandResult {
  int ExitCode = -1;  // -1: did not exit normally
  std::string Out;
  std::string Err;
};

inline std::string ReadFile(const std::filesystem::path& path) {
  std::ifstream in(path, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), {});
}

enum class StandardOutput {
  Captured,  // collected into CommandResult::Out
  DevFull,   // /dev/full: every write fails with ENOSPC
  Closed,    // no descriptor 1: every write fails with EBADF
};

// How a program runs, besides its arguments and folder.
struct RunSetup {
  // Under setpriv as uid and gid 65534, so that permission checks apply
  // although the tests run as root.
  bool AsNobody = false;
  StandardOutput Out = StandardOutput::Captured;
  // Above 0: the largest file the program may write (RLIMIT_FSIZE), with
  // SIGXFSZ ignored, so that a write past it fails with EFBIG as on a full
  // disk, and making room past it fails the same way.
  rlim_t FileSizeLimit = 0;
};

// Runs `argv` (argv[0] looked up on PATH when it has no slash) in `folder`.
inline CommandResult RunProgram(std::vector<std::string> argv, const std::filesystem::path& folder,
                                const RunSetup& setup = {}) {
  if (setup.AsNobody) {
    argv.insert(argv.begin(), {"setpriv", "--reuid=65534", "--regid=65534", "--clear-groups"});
  }
  char out_name[] = "/tmp/merovane-run-out-XXXXXX";
  char err_name[] = "/tmp/merovane-run-err-XXXXXX";
  const int out_fd = mkstemp(out_name);
  const int err_fd = mkstemp(err_name);
  const pid_t child = fork();
  if (child == 0) {
    if (chdir(folder.c_str()) != 0) _exit(126);
    const int null_fd = open("/dev/null", O_RDONLY);
    dup2(null_fd, STDIN_FILENO);
    if (setup.Out == StandardOutput::DevFull) {
      dup2(open("/dev/full", O_WRONLY), STDOUT_FILENO);
    } else if (setup.Out == StandardOutput::Closed) {
      close(STDOUT_FILENO);
    } else {
      dup2(out_fd, STDOUT_FILENO);
    }
    dup2(err_fd, STDERR_FILENO);
    if (setup.FileSizeLimit > 0) {
      std::signal(SIGXFSZ, SIG_IGN);  // ignored stays ignored across exec
      const rlimit limit{setup.FileSizeLimit, setup.FileSizeLimit};
      setrlimit(RLIMIT_FSIZE, &limit);
    }
    std::vector<char*> args;
    for (std::string& arg : argv) args.push_back(arg.data());
    args.push_back(nullptr);
    execvp(args[0], args.data());
    _exit(127);
  }
  int status = 0;
  waitpid(child, &status, 0);
  close(out_fd);
  close(err_fd);
  CommandResult result;
  result.ExitCode = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
  result.Out = ReadFile(out_name);
  result.Err = ReadFile(err_name);
  std::filesystem::remove(out_name);
  std::filesystem::remove(err_name);
  return result;
}

// Runs the host stand-in built with the tests. As "nobody" it runs a copy
// of the program, its heavy module and the library from a folder anyone may
// enter, since the build tree may sit in a folder only root can enter (a
// clone under /root).
inline CommandResult RunMerovane(std::vector<std::string> arguments, const std::filesystem::path& folder,
                                 const RunSetup& setup = {}) {
  namespace fs = std::filesystem;
  if (!setup.AsNobody) {
    arguments.insert(arguments.begin(), MEROVANE_HOST_PATH);
    return RunProgram(std::move(arguments), folder, setup);
  }
  char copy_name[] = "/tmp/merovane-host-XXXXXX";
  const fs::path copy = mkdtemp(copy_name);
  fs::permissions(copy, fs::perms::owner_all | fs::perms::group_read | fs::perms::group_exec |
                            fs::perms::others_read | fs::perms::others_exec);
  const fs::path host = MEROVANE_HOST_PATH;
  for (const fs::path& file : {host, host.parent_path() / "merovane-heavy.so", fs::path(MEROVANE_LIBRARY_PATH)}) {
    fs::copy_file(file, copy / file.filename());
  }
  arguments.insert(arguments.begin(), (copy / host.filename()).string());
  CommandResult result = RunProgram(std::move(arguments), folder, setup);
  fs::remove_all(copy);
  return result;
}

}  // namespace host_testing
