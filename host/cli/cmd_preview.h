// `merovane preview [SETTINGS] -o FILE.png|.svg`: a shaded picture of the
// surface; `merovane gallery SETTINGS... -o SHEET.png|.svg`: several side by
// side, captioned with their file names and settings.
#pragma once

#include <CLI/CLI.hpp>

#include "cli/host_options.h"

void AddPreviewCommand(CLI::App& app, const HostOptions& options);
void AddGalleryCommand(CLI::App& app, const HostOptions& options);
