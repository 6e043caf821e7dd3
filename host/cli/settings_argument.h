// Settings files named on the command line must be there. The library takes
// a path that names nothing, or a folder, for its built-in defaults (see
// merovane.h); a command given a mistyped name would then write the default
// ring as if asked for it.
#pragma once

namespace CLI {
class App;
}

// Has `command` refuse, while its arguments are parsed and before it runs,
// each file its "settings" argument names that is missing or a folder
// (RequireSettingsFile, core/settings_guard.h): one message, nothing done.
void RequireNamedSettingsFiles(CLI::App& command);
