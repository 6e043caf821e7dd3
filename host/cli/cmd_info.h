// `merovane info`: what the library says about itself.
#pragma once

#include <CLI/CLI.hpp>

#include "cli/host_options.h"

void AddInfoCommand(CLI::App& app, const HostOptions& options);
