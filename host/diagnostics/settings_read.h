// The eight settings as short text, for the summary, the pictures' captions
// and what explain tells of a mesh file's record: each "KEY VALUE" as the
// key table names the key, in its order.
#pragma once

#include <cstddef>
#include <string>
#include <vector>

#include "setup.h"

// The eight settings as "Type 1", "Aspect rate 0", … "Crystallized 1", in
// the file's order and spelling, floats in the shortest text that reads back
// to the same value (with "." as the decimal point).
std::vector<std::string> SettingsItems(const settings::SetupValues& settings);

// `items` joined with " · ", `per_line` to a line.
std::vector<std::string> JoinSettings(const std::vector<std::string>& items, std::size_t per_line);
