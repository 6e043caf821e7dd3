// The eight settings as the library reads them, for the summary, the
// gallery's captions and the choice of shading. Read with the library's own
// reader (ini/) and the locale's decimal separator, so what is shown is what
// the library generated with.
#pragma once

#include <optional>
#include <string>

#include "mesh_build.h"
#include "setup.h"

// The settings in `settings_path` (none: the built-in defaults). Throws
// HostError with the reader's reason when an existing file cannot be read.
ini::SetupValues ReadSettings(const std::optional<std::string>& settings_path);

// "Type 1 · Aspect rate 0 · Count 2 · R1 20 · R2 10 · Columns 0 · Twsit 0 ·
// Crystallized 1", the keys spelled as in the file.
std::string SettingsLine(const ini::SetupValues& settings);

// Polygon tubes (3 to 8 sides) get sharp corners; every other value of
// Columns lays the round tube.
TubeShading ShadingFor(const ini::SetupValues& settings);
