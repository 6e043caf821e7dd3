// `--watch` of the generating commands: the command's work done once, and
// again after every save of the settings file, until Ctrl-C (SIGINT) or
// SIGTERM.
#pragma once

#include <functional>
#include <optional>
#include <string>
#include <vector>

// Runs `write` at once, exactly as the command without --watch does (an
// error then ends the command: bad arguments, a library that does not load,
// a settings file that cannot be read), and again after each save of
// `settings_file`. After a save an error (a file locked by another process,
// unreadable, gone, a folder) is one line on standard error, and watching
// goes on;
// `write` writes nothing when the library cannot read the file. Each run
// that succeeds says "wrote" and `outputs` on standard error. Returns when
// SIGINT or SIGTERM arrives, after the run under way, if any, has finished.
// Throws HostUsageError when there is no settings file, HostError when it
// cannot be watched.
void RunOnEverySave(const std::optional<std::string>& settings_file, const std::vector<std::string>& outputs,
                    const std::function<void()>& write);
