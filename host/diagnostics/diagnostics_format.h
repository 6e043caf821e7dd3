// Spelling settings values and file text for the diagnostics' messages; a
// settings file's text goes through Printable (core/terminal_text.h).
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

#include "core/terminal_text.h"
#include "setup.h"

// A double spelled as the settings reader takes it: the shortest decimal
// that reads back to the same bits (the reader rounds correctly), with
// `separator` as the decimal separator ("12.5", "12,5", "1e+300").
std::string FloatText(double value, std::u16string_view separator);

// The value the library uses for `key`, spelled as a settings file would
// hold it: integers in decimal, booleans as 1 or 0, floats as FloatText.
std::string SetupValueText(const settings::SetupValues& values, settings::SetupField field, std::u16string_view separator);

// A settings file that gives `values` when read with `separator`: section
// Setup and the eight keys in the key table's order, one "KEY=VALUE" line
// each, values as SetupValueText spells them.
std::string SettingsFileFor(const settings::SetupValues& values, std::u16string_view separator);

// A count with its thousands grouped: 1234567 gives "1,234,567".
std::string Grouped(std::size_t count);
