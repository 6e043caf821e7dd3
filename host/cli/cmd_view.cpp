/*
 * Registers view. Its options fill a shared ViewOptions, and the callback completes that struct
 * with the library path and the printing writers, then hands it to the heavy module's RunView,
 * which writes to standard output.
 */
#include "cli/cmd_view.h"

#include <iostream>
#include <memory>

#include "cli/option_checks.h"
#include "cli/smooth_option.h"
#include "core/heavy_parts.h"
#include "view/view_options.h"

void AddViewCommand(CLI::App& app, const HostOptions& options) {
  auto arguments = std::make_shared<ViewOptions>();
  CLI::App* command = app.add_subcommand(
      "view", "show the surface in a local web page that follows the settings file as it changes, and edits it");
  command->add_option("settings", arguments->Settings,
                      "settings file to show and edit (one that does not exist yet is made on the first edit; none: "
                      "the built-in defaults, read only)");
  command->add_option("--port", arguments->Port, "port on 127.0.0.1, 0 to 65535 (0: any free one)")
      ->type_name("N")
      ->capture_default_str()
      ->check(WholeNumberFrom(0, 65535));
  AddSmoothOption(command, arguments->Smooth);
  command->add_flag("--no-browser", [arguments](std::int64_t) { arguments->OpenBrowser = false; },
                    "print the page's address only");
  command->callback([&options, arguments] {
    const HeavyParts& heavy = Heavy();
    // The path is copied here in the callback and not at registration, because --library may come
    // after the command's name and is set only once the parse ends.
    arguments->LibraryPath = options.LibraryPath;
    arguments->Printing = heavy.PrintingFiles;  // the page offers every format for download
    heavy.RunView(*arguments, std::cout);
  });
}
