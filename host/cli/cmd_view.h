// `merovane view [SETTINGS] [--port N] [--no-browser]`: the shape in a local
// web page that follows the settings file and edits it (host/view).
#pragma once

#include <CLI/CLI.hpp>

#include "cli/host_options.h"

void AddViewCommand(CLI::App& app, const HostOptions& options);
