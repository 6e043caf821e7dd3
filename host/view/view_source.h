// Where the view's shape comes from: the settings file (or the built-in
// defaults), generated through the library, and the page's edits written
// back to that file. The one file the view ever writes is the settings file
// named on the command line.
#pragma once

#include <cstddef>
#include <mutex>
#include <optional>
#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

#include "core/plugin_library.h"
#include "formats/mesh_export.h"
#include "view/view_state.h"
#include "watch/settings_edit.h"

// One of the eight values as the settings file spells it.
struct ValueText {
  std::string Key;   // spelled as in the key table
  std::string Text;  // as the file holds it, in this locale: "22.5", or "22,5" where the separator is ","
};

// One edit the page made, kept so that it can be taken back and made again:
// the file's bytes before and after it, and the values it changed as they
// read before and after (for a file that changed on disk since).
struct JournalEntry {
  std::string Label;  // what the page shows: "R1 = 22.5", "the values of trefoil.ini"
  std::string Before, After;
  std::vector<ValueText> ValuesBefore, ValuesAfter;
};

// The edits made through this view, oldest first; those before Done are in
// the file, the rest were undone and can be redone. A new edit drops them.
struct EditJournal {
  std::vector<JournalEntry> Entries;
  std::size_t Done = 0;
};

// How many edits the journal keeps, and how many bytes of file text in all
// (each edit keeps the file before and after it); the oldest go first, the
// newest always stays.
inline constexpr std::size_t JournalLength = 100;
inline constexpr std::size_t JournalBytes = 16 * 1024 * 1024;

struct ViewSource {
  const PluginLibrary* Library = nullptr;
  std::optional<std::string> SettingsPath;  // none: the built-in defaults, nothing to edit
  std::string DecimalSeparator;              // the locale's, UTF-8: how float values are read and written
  MeshFilesWriter Printing = nullptr;        // the download formats beyond glTF
  int Smooth = 1;                            // the shape smoothed this many times over (mesh/smooth_grid.h)
  ViewState* State = nullptr;
  std::mutex Refreshing;  // one refresh at a time, so that an older one never publishes over a newer one
  std::mutex Editing;     // one edit at a time: two pages' edits from the same file are one written, one refused
  EditJournal Journal;    // under Editing
  // The journal's labels as the state shows them, under their own lock so
  // that the state can be read while an edit is being written.
  mutable std::mutex LabelsGuard;
  std::optional<std::string> UndoLabel, RedoLabel;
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

// Writes each value (as the settings file spells it in this locale: the page
// sends what was typed) into the settings file, if its bytes still have
// `fingerprint`, then refreshes; one edit at a time, so that of two edits
// made from the same bytes the second is refused (Conflict). Before
// anything is written, the edited text is read with the library's own
// reader in this locale: every value must read back from the file, or the
// edit is refused and the file stays as it was. The written edit goes into
// the journal under `label`. Throws EditRefused for an unknown key, a value
// the reader would not take (the message says why, control characters
// escaped) or when there is no settings file; HostError when the file cannot
// be written.
SettingWrite EditSettings(ViewSource& source, const std::vector<ValueText>& values, std::string_view fingerprint,
                          const std::string& label);

// One value: EditSettings with the label "KEY = VALUE".
SettingWrite EditSetting(ViewSource& source, std::string_view key, std::string_view value,
                         std::string_view fingerprint);

// Takes back the journal's last edit made (Undo), or makes again the first
// one undone (Redo), through the same checked write, if the file's bytes
// still have `fingerprint`. When the file is as that edit left it (or found
// it), its earlier bytes come back exactly; when it was saved by another
// program since, only the edit's values are written back into it, so that
// nothing of that save is lost. Throws EditRefused when there is nothing to
// take back or make again.
SettingWrite UndoEdit(ViewSource& source, std::string_view fingerprint);
SettingWrite RedoEdit(ViewSource& source, std::string_view fingerprint);

// What the page shows on its undo and redo buttons: the labels of the edits
// they would take back and make again, if any.
struct JournalLabels {
  std::optional<std::string> Undo, Redo;
};
JournalLabels CurrentJournalLabels(const ViewSource& source);
