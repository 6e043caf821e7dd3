// Loading the generation settings from the host's settings file.
#pragma once

#include <string>

#include "uSetupValues.h"

// Decimal separator of the user's locale, read once when the library loads.
const std::u16string& LocaleDecimalSeparator();

// Returns the defaults overwritten by every "Setup" value of the file at
// `path` (the host's UTF-16 code units) that converts. An empty path or one
// that names nothing gives the defaults. Throws ini::LoadError when an
// existing file cannot be read. The settings are returned rather than kept
// in a module-level record, so calls on different grids may overlap.
SetupValues RegLoad(std::u16string_view path);
