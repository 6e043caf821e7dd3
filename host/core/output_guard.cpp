/*
 * Checks the output paths of one command before anything is written, and makes their missing
 * folders. Two outputs are judged the same by device and inode when both exist, else by each path
 * resolved the way opening it for writing would resolve it. Each check throws for the first output
 * that fails it.
 */
#include "core/output_guard.h"

#include <sys/stat.h>

#include <algorithm>
#include <filesystem>
#include <system_error>

#include "core/host_error.h"

namespace fs = std::filesystem;

namespace {

// The path as opening it for writing resolves it: the links of its
// existing part followed, the last name's too when it is a link to nothing
// (opening creates the link's target), "." and ".." taken out. Empty when
// that cannot be worked out.
fs::path Resolved(const std::string& path) {
  // `missing` takes symlink_status's errors, so a path naming nothing just ends the loop instead
  // of failing the resolution.
  std::error_code error, missing;  // a path that names nothing is no error here
  fs::path resolved = fs::absolute(path, error);
  // At most 40 links are followed, so a cycle of links cannot loop forever; a relative target is
  // taken from the link's folder, and an absolute one replaces the path, as operator/ does.
  for (int hop = 0; hop < 40 && !error && fs::is_symlink(fs::symlink_status(resolved, missing)); ++hop) {
    resolved = resolved.parent_path() / fs::read_symlink(resolved, error);
  }
  if (!error) resolved = fs::weakly_canonical(resolved, error);
  return error ? fs::path() : resolved;
}

bool SameOutput(const std::string& a, const std::string& b) {
  // "-" is standard output: the same only as another "-", never as a file path.
  if (a == "-" || b == "-") return a == b;
  struct stat first {}, second {};
  if (stat(a.c_str(), &first) == 0 && stat(b.c_str(), &second) == 0) {
    return first.st_dev == second.st_dev && first.st_ino == second.st_ino;
  }
  const fs::path resolved = Resolved(a);
  return !resolved.empty() && resolved == Resolved(b);
}

}  // namespace

void RefuseRepeatedOutputs(const std::vector<std::string>& outputs) {
  for (std::size_t i = 0; i < outputs.size(); ++i) {
    for (std::size_t j = 0; j < i; ++j) {
      // Each output is compared with every earlier one, so the error names the later of the two.
      if (!SameOutput(outputs[j], outputs[i])) continue;
      if (outputs[i] == "-") throw HostError("standard output (-) is given as an output twice");
      throw HostError("cannot write " + outputs[i] + " twice: " +
                      (outputs[i] == outputs[j] ? std::string("it is given as an output twice")
                                                : "it is the same file as the output " + outputs[j]));
    }
  }
}

bool MakesFileAmongDevices(const std::string& path) {
  struct stat status {};
  // Past this point the path does not exist; its folder is compared with /dev name by name, so
  // /dev/a/b counts and /devices does not.
  if (path == "-" || stat(path.c_str(), &status) == 0) return false;  // there already
  const fs::path folder = Resolved(path).parent_path();
  const fs::path devices("/dev");
  const auto [end, ignored] = std::mismatch(devices.begin(), devices.end(), folder.begin(), folder.end());
  if (end != devices.end()) return false;  // not in /dev
  struct stat devices_status {}, folder_status {};
  if (stat(devices.c_str(), &devices_status) != 0 || stat(folder.c_str(), &folder_status) != 0) return true;
  // The same device as /dev means /dev's own file system; a folder such as /dev/shm on its own
  // mount is allowed.
  return folder_status.st_dev == devices_status.st_dev;
}

void RefuseFilesAmongDevices(const std::vector<std::string>& outputs) {
  for (const std::string& output : outputs) {
    if (MakesFileAmongDevices(output)) {
      throw HostError("cannot write " + output + ": there is no such device, and no new file is made in /dev");
    }
  }
}

void RefuseFolderOutputs(const std::vector<std::string>& outputs, const std::string& example_extension) {
  for (const std::string& output : outputs) {
    std::error_code error;
    // Empty is skipped before back() is read; a name ending in "/" counts as a folder whether or
    // not it exists.
    if (output.empty() || output == "-" || (output.back() != '/' && !fs::is_directory(output, error))) continue;
    const std::string folder = output.back() == '/' ? output.substr(0, output.size() - 1) : output;
    throw HostUsageError("cannot write " + output + ": it is a folder; name a file in it, such as " + folder +
                         "/shape" + example_extension);
  }
}

void MakeOutputFolders(const std::vector<std::string>& outputs) {
  for (const std::string& output : outputs) {
    const fs::path folder = fs::path(output).parent_path();
    std::error_code error;
    // A bare file name has an empty parent and needs no folder.
    if (output == "-" || folder.empty() || fs::is_directory(folder, error)) continue;
    fs::create_directories(folder, error);
    if (error) throw HostError("cannot create the output folder " + folder.string() + ": " + error.message());
  }
}
