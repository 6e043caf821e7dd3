/*
 * Parses the command line, letting CLI11 answer its own parse errors and printing any other
 * exception with the program's prefix.
 */
#include "host_command.h"

#include <exception>
#include <iostream>

int RunHost(CLI::App& app, int argc, char** argv) {
  try {
    app.parse(argc, argv);
  } catch (const CLI::ParseError& error) {
    return app.exit(error);
  } catch (const std::exception& error) {
    std::cerr << "merovane: " << error.what() << '\n';
    return 1;
  }
  return 0;
}
