// `merovane explain SETTINGS [--json]`: tells what the library reads from a
// settings file and why a value falls back to its default, and what the
// settings draw (generated through the library); for a .glb, .gltf or .3mf,
// what made the file and then its recorded settings.
#pragma once

#include "cli/host_options.h"

namespace CLI {
class App;
}

void AddExplainCommand(CLI::App& app, const HostOptions& options);
