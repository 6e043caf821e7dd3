// What `merovane [SETTINGS]` does without a command: the surface as a .glb
// and a .png in an output folder, and a one-screen summary.
#pragma once

#include <CLI/CLI.hpp>

#include "cli/host_options.h"

void AddDefaultAction(CLI::App& app, const HostOptions& options);
