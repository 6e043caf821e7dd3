// Loading a settings file into the model: the reader's one entry point for
// file access.
#pragma once

#include <string>

#include "ini_file.h"
#include "ini_lookup.h"
#include "ini_model.h"

namespace ini {

// Loads the file named by `path` (UTF-16 code units as the host gave them),
// keeping of its lines what `query` can reach. An empty path, a path naming
// nothing, a directory or a dangling link gives an empty model. A path that
// is not valid UTF-16 (an unpaired surrogate) has no UTF-8 spelling for the
// operating system, so it names nothing either. Throws LoadError for an
// existing file that cannot be read.
Model LoadModel(std::u16string_view path, const Query& query);

// The same from bytes already in memory (tests, fuzzing, diagnostics). The
// model keeps `bytes`.
Model ModelFromBytes(std::string bytes, const Query& query);

}  // namespace ini
