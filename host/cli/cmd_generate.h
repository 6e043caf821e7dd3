// `merovane generate [SETTINGS] -o FILE...`: writes the surface in the
// formats the output files' extensions name.
#pragma once

#include <CLI/CLI.hpp>

#include "cli/host_options.h"

void AddGenerateCommand(CLI::App& app, const HostOptions& options);
