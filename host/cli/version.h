// `--version`, on the program and on every command: this program's version
// and, when it loads, the library's display string and date stamp.
#pragma once

#include <CLI/CLI.hpp>

#include "cli/host_options.h"

// Adds --version to `app` and to each of its commands; call once every
// command is added. The library is the one --library names.
void AddVersionFlags(CLI::App& app, const HostOptions& options);
