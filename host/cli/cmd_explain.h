// `merovane explain SETTINGS [--json]`: tells what the library reads from a
// settings file and why a value falls back to its default.
#pragma once

namespace CLI {
class App;
}

void AddExplainCommand(CLI::App& app);
