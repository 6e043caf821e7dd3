#include "cli/host_command.h"

#include <exception>
#include <iostream>

#include "core/standard_output.h"

int RunHost(CLI::App& app, int argc, char** argv) {
  CheckedStandardOutput output;  // std::cout writes through it until the end
  try {
    try {
      app.parse(argc, argv);
    } catch (const CLI::ParseError& error) {
      const int status = app.exit(error);  // usage errors on standard error, --help on standard output
      if (status != 0) return status;
    }
    FlushStandardOutput();
  } catch (const std::exception& error) {
    std::cerr << "merovane: " << error.what() << '\n';
    return 1;
  }
  return 0;
}
