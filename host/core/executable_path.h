// Files that belong with the running program: the library it loads and its
// heavy module. In a build folder they sit beside the program (bin/); an
// installed program (`cmake --install`: PREFIX/bin/merovane) finds them in
// the install's library folder, whose place relative to bin/ is fixed when
// the build is configured.
#pragma once

#include <string>
#include <string_view>

// The installed library's and module's folders as seen from the installed
// program's folder ("../lib/x86_64-linux-gnu", "../lib/x86_64-linux-gnu/merovane"),
// or absolute when the install put them outside its prefix.
extern const char* const InstalledLibraryFolder;
extern const char* const InstalledModuleFolder;

// `file_name` beside the running executable when a file of that name is
// there, else in `installed_folder` (one of the two above) taken from the
// executable's folder, normalised ("/usr/lib/x86_64-linux-gnu/libMerovane.so"),
// when no other user than root and this one can change that file or any
// folder above it; else the path beside the executable, which does not
// exist. `file_name` alone when the executable's folder cannot be found.
std::string ProgramFilePath(std::string_view file_name, std::string_view installed_folder);

// The same for a file that belongs with another loaded piece of code (the
// Python package's extension): `file_name` in `folder` (a folder path with
// its trailing slash) when a file of that name is there, else in
// `installed_folder` taken from `folder` under the same condition as above.
std::string FilePathFrom(const std::string& folder, std::string_view file_name, std::string_view installed_folder);
