// Files that sit beside the running program: the library it loads, the
// other host program.
#pragma once

#include <string>
#include <string_view>

// The path of `file_name` in the running executable's folder; `file_name`
// alone when that folder cannot be found.
std::string PathBesideExecutable(std::string_view file_name);
