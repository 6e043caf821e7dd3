// Settings bytes as a file for the library, which reads settings only from
// a file: regenerating from the settings a mesh file carries.
#pragma once

#include <string>
#include <string_view>

#include "core/temporary_files.h"

// A private copy: a folder of our own under the temporary folder (mkdtemp,
// mode 0700), holding one file made by mkstemp (mode 0600) whose name owes
// nothing to the bytes or to where they came from. The file and the folder
// are removed when the copy goes, on every path, and by SIGINT or SIGTERM
// while it exists (core/temporary_files.h).
class PrivateSettingsCopy {
 public:
  // Throws HostError with the reason when the folder or file cannot be made
  // or written; nothing is left behind then.
  explicit PrivateSettingsCopy(std::string_view bytes);
  PrivateSettingsCopy(const PrivateSettingsCopy&) = delete;
  PrivateSettingsCopy& operator=(const PrivateSettingsCopy&) = delete;
  ~PrivateSettingsCopy();

  const std::string& Path() const { return file_; }

 private:
  void Remove() noexcept;
  std::string folder_;
  std::string file_;
  RemovedOnSignal folder_on_signal_;
  RemovedOnSignal file_on_signal_;
};
