// The examples the page offers to start from (examples/*.ini, compiled in):
// starting from one writes its eight values into the settings file through
// the checked edit, as one edit the page can undo; the file's comments,
// other sections and keys stay.
#pragma once

#include <string>
#include <string_view>

#include "view/view_source.h"

// The examples as a JSON array: {name ("trefoil.ini"), about (its opening
// comment), values (the eight, spelled as this locale's file holds them)}.
std::string ExamplesJson(const ViewSource& source);

// Writes the eight values of the example `name` into the settings file, if
// its bytes still have `fingerprint` (see EditSettings). Throws EditRefused
// for a name that is no example.
SettingWrite StartFromExample(ViewSource& source, std::string_view name, std::string_view fingerprint);
