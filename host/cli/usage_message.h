// A command line the parser refused, told in one line of our own words.
#pragma once

#include <CLI/CLI.hpp>

#include <string>

// The message (without the "merovane: " before it) for `error`, raised while
// `app` parsed a command line: which command, what was wrong with which
// argument, and where to look for what it takes. An argument the command
// does not know comes first, since it often explains another error ("--out
// dd" given to a command that wants "-o FILE"). Help and version requests
// are no error and have no message.
std::string UsageMessage(const CLI::App& app, const CLI::ParseError& error);

// Has `app` refuse its own options and settings argument when a command is
// given: they belong to the program without a command, and a command would
// otherwise run without them, silently. The program-wide options (--library,
// --help, --version) are not refused. Call once every command is added.
void RefuseDefaultOptionsBeforeCommands(CLI::App& app);
