// What made a file: the settings it was generated with (the eight values,
// the settings file's name and every byte of it, the locale's decimal
// separator they were read with), the library that generated it, this
// program's version and the real size. Every mesh writer carries the same
// record, encoded once here as one JSON object, so that a file can be
// explained and generated again from it.
#pragma once

#include <nlohmann/json_fwd.hpp>

#include <cstddef>
#include <optional>
#include <string>
#include <string_view>

#include "mesh/model_size.h"
#include "setup.h"

struct Provenance {
  settings::SetupValues Values = settings::SetupDefaults;  // as the library read them
  std::optional<std::string> SettingsName;   // the settings file's name, without its folder; none: no file given
  std::optional<std::string> SettingsBytes;  // every byte of it; none: no file given, or nothing at the path
  std::string DecimalSeparator = ".";        // the locale's, UTF-8, which float values were read with
  // Set when the file records the values alone (an STL header's short form
  // has room for no more): then the library's display string and date are
  // not known, and SettingsBytes, when a reader fills them in, are a
  // settings file written from the values in this locale's syntax, not the
  // original file (see ShortProvenance).
  bool ValuesOnly = false;
  std::string LibraryDisplay;                // the library's display string, UTF-8
  double LibraryDate = 0;                    // the library's date stamp
  std::string Program = "merovane";
  std::string ProgramVersion;
  std::optional<ModelSize> Size;             // none: the grid's own units
  int Smooth = 1;                            // the mesh smoothed this many times over (1: the library's points alone)
};

// A record is outside input: its text is refused beyond this size (checked
// against a file's declared sizes before anything is read) and its JSON
// beyond this depth of nesting (before anything recursive runs on it).
inline constexpr std::size_t RecordByteLimit = std::size_t{64} << 20;
inline constexpr int RecordDepthLimit = 64;

// The record as a JSON object, for writers that hold JSON themselves.
nlohmann::json ProvenanceRecord(const Provenance& made);

// The record as one line of JSON. `ascii_only` escapes every other character
// (\uXXXX), for formats whose text must be ASCII (a PLY header).
std::string EncodeProvenance(const Provenance& made, bool ascii_only = false);

// `text` as JSON, within RecordByteLimit and RecordDepthLimit. Throws
// HostError with the reason ("not JSON", "nested deeper than 64 levels"),
// without a file name.
nlohmann::json ParseRecordJson(std::string_view text);

// Reads a record EncodeProvenance wrote, of this version or an older one
// (a record without "smooth" is of a surface not smoothed). Throws HostError with the reason
// (without a file name: the caller knows the file) when `json` is not such a
// record: not JSON, a member missing or of the wrong type, settings bytes
// that are not characters U+0000 to U+00FF.
Provenance DecodeProvenance(std::string_view json);

// The short form for an 80-byte header (binary STL): program and version,
// the eight values in the settings file's order, "smooth" and the number of
// times over for a smoothed surface, the decimal separator, the size and as
// much of the settings file's name as fits; at most `room`
// bytes, never starting with "solid" (which would make readers take the
// file for text STL).
std::string ShortProvenance(const Provenance& made, std::size_t room);

// Whether an 80-byte header holds a short form (it starts with "merovane ").
bool HoldsShortProvenance(std::string_view header);

// Reads a short form ShortProvenance wrote (`header` up to its first zero
// byte): a record with ValuesOnly set, the values, the separator and the
// size; the settings file's name as far as it was kept (none for
// "(defaults)" with the built-in values), and no bytes. Throws HostError
// with the reason, as DecodeProvenance does, when it is cut short before
// the size or a part does not read.
Provenance DecodeShortProvenance(std::string_view header);
