// Where the view's shape comes from: the settings file (or the built-in
// defaults), generated through the library, and the page's edits written
// back to that file. The one file the view ever writes is the settings file
// named on the command line.
#pragma once

#include <mutex>
#include <optional>
#include <string>
#include <string_view>

#include "core/plugin_library.h"
#include "formats/mesh_export.h"
#include "view/view_state.h"
#include "watch/settings_edit.h"

struct ViewSource {
  const PluginLibrary* Library = nullptr;
  std::optional<std::string> SettingsPath;  // none: the built-in defaults, nothing to edit
  std::string DecimalSeparator;              // the locale's, UTF-8: how float values are written
  MeshFilesWriter Printing = nullptr;        // the download formats beyond glTF
  int Smooth = 1;                            // the shape smoothed this many times over (mesh/smooth_grid.h)
  ViewState* State = nullptr;
  std::mutex Refreshing;  // one refresh at a time, so that an older one never publishes over a newer one
  std::mutex Editing;     // one edit at a time: two pages' edits from the same file are one written, one refused
};

// Reads the settings file and, when it changed since the last refresh,
// generates from it and publishes the new shape; a file that cannot be read
// or generated from publishes the library's message and keeps the last good
// shape. Never throws for a fault of the file.
void RefreshView(ViewSource& source);

// A value the page asked for that cannot be written: what() says why.
struct EditRefused : std::runtime_error {
  using std::runtime_error::runtime_error;
};

// Writes `value` (as the page gives numbers: "12.5") for `key` (one of the
// eight, spelled as in the key table) into the settings file, if its bytes
// still have `fingerprint`, then refreshes; one edit at a time, so that of
// two edits made from the same bytes the second is refused. Throws
// EditRefused for an unknown key, a value that is not of the key's type
// (the message shows them with control characters escaped), or when there
// is no settings file; HostError when the file cannot be written.
SettingWrite EditSetting(ViewSource& source, std::string_view key, std::string_view value,
                         std::string_view fingerprint);
