// Checks of option values while the command line is parsed, in our words:
// a refused value ends the parse as a usage error naming the option.
#pragma once

#include <CLI/CLI.hpp>

// Accepts the decimal digits of a whole number from `low` to `high`, with
// no sign, space or fraction.
CLI::Validator WholeNumberFrom(int low, int high);

// Adds --pixels N to `command`: a picture's width and height, from
// MinPictureSize to MaxPictureSize (picture/picture.h), into `pixels`.
void AddPixelsOption(CLI::App& command, int& pixels, const char* help);
