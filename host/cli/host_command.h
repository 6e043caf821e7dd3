// How a run of the host stand-in's command line goes: every command
// registered, the command line parsed, and how it ends.
//
// Each command lives in its own cmd_*.cpp and registers itself on the
// application with an Add…Command function; RunHostProgram calls them all.
#pragma once

#include <CLI/CLI.hpp>

// Parses the command line, which runs the chosen command's callback. --help
// and --version print on standard output (status 0). Every failure is one
// line "merovane: <message>" on standard error: a command line the parser
// refuses in our words (cli/usage_message.h) and a HostUsageError with
// status 2, any other failure, a failed write to standard output included,
// with status 1. Everything on
// standard error goes out with its control characters escaped
// (core/standard_error.h). Returns the exit status: 0 only when everything
// asked for was done.
int RunHost(CLI::App& app, int argc, char** argv);

// The whole of the host program: every command registered on one
// application, run. Returns the exit status.
int RunHostProgram(int argc, char** argv);
