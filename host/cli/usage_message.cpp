#include "cli/usage_message.h"

#include <string_view>
#include <vector>

#include "core/host_error.h"

namespace {

// The command the parser was in: the one named, or the program itself.
const CLI::App& CommandOf(const CLI::App& app) {
  const std::vector<CLI::App*> chosen = app.get_subcommands();
  return chosen.empty() ? app : *chosen.front();
}

std::string CommandName(const CLI::App& app, const CLI::App& command) {
  return &command == &app ? std::string("merovane") : "merovane " + command.get_name();
}

// Where to read what `command` takes.
std::string HelpHint(const CLI::App& app, const CLI::App& command) {
  return " (" + CommandName(app, command) + " --help lists what it takes)";
}

// The words after "merovane: " that name the command, if it is one.
std::string Prefix(const CLI::App& app, const CLI::App& command) {
  return &command == &app ? std::string() : command.get_name() + ": ";
}

bool WritesPictures(const std::string& command) { return command == "preview" || command == "gallery"; }

// What to give in place of `option`, an option `command` does not have but
// another form of the command line does; empty when there is nothing to say.
std::string InsteadOf(const std::string& command, const std::string& option) {
  if (option == "--out" && (command == "generate" || WritesPictures(command))) {
    return command + " names each file it writes with -o FILE, for example -o " +
           (command == "generate" ? "folder/shape.glb" : "folder/shape.png") +
           " (a missing folder is made); --out FOLDER is for merovane without a command";
  }
  if ((option == "--size" || option == "-s") && WritesPictures(command)) {
    return "a picture is drawn to fit, whatever the model's length; its width and height in pixels are --pixels N";
  }
  return {};
}

// The option's name as the parser's message gives it ("--size", "-o",
// "settings"), taken from the start of the message up to `end`.
std::string NameBefore(std::string_view message, std::string_view end) {
  const std::size_t at = message.find(end);
  return std::string(message.substr(0, at == std::string_view::npos ? 0 : at));
}

// How `name` is written on the command line, with the kind of value it
// takes: "-o FILE", "--size LENGTH", "the settings file".
std::string Spelled(const CLI::App& command, const std::string& name) {
  const CLI::Option* option = command.get_option_no_throw(name);
  if (option == nullptr) return name;
  if (option->get_positional()) {
    return option->get_items_expected_max() > 1 ? "at least one settings file" : "a settings file";
  }
  const std::string spelled = option->get_name(false, true);  // "-o,--output"
  const std::string first = spelled.substr(0, spelled.find(','));
  return option->get_type_name().empty() ? first : first + " " + option->get_type_name();
}

std::string UnknownArgument(const CLI::App& app, const CLI::App& command, const std::string& argument) {
  const std::string prefix = Prefix(app, command);
  if (argument.size() > 1 && argument[0] == '-') {
    const std::string option = argument.substr(0, argument.find('='));
    const std::string instead = InsteadOf(command.get_name(), option);
    if (!instead.empty()) return prefix + "there is no option " + option + " here: " + instead;
    return prefix + "unknown option " + option + HelpHint(app, command);
  }
  return prefix + "unexpected argument \"" + argument + "\"" + HelpHint(app, command);
}

}  // namespace

std::string UsageMessage(const CLI::App& app, const CLI::ParseError& error) {
  const CLI::App& command = CommandOf(app);
  const std::string prefix = Prefix(app, command);
  for (const CLI::App* where : {&command, &app}) {
    const std::vector<std::string> unknown = where->remaining();
    if (!unknown.empty()) return UnknownArgument(app, command, unknown.front());
  }
  const std::string message = error.what();
  if (dynamic_cast<const CLI::RequiredError*>(&error) != nullptr) {
    return prefix + Spelled(command, NameBefore(message, " is required")) + " is needed" + HelpHint(app, command);
  }
  if (dynamic_cast<const CLI::ArgumentMismatch*>(&error) != nullptr) {
    // "--size: 1 required TEXT missing", or "Expected exactly 1 arguments to --size, got 0"
    std::string name = NameBefore(message, ":");
    if (const std::size_t to = message.find(" arguments to "); to != std::string::npos) {
      name = NameBefore(std::string_view(message).substr(to + 14), ",");
    }
    return prefix + name + " needs a value: " + Spelled(command, name) + HelpHint(app, command);
  }
  if (dynamic_cast<const CLI::ValidationError*>(&error) != nullptr) {
    return prefix + message;  // "--pixels 8: ..." in the checks' own words (cli/option_checks.h)
  }
  if (dynamic_cast<const CLI::ConversionError*>(&error) != nullptr) {
    // "Could not convert: --json = maybe": a flag given a value it cannot take
    const std::size_t from = message.find(": ");
    const std::string name = NameBefore(std::string_view(message).substr(from == std::string::npos ? 0 : from + 2),
                                        " = ");
    if (!name.empty()) return prefix + name + " is a flag and takes no value" + HelpHint(app, command);
  }
  return prefix + "the command line is not one merovane understands" + HelpHint(app, command);
}

void RefuseDefaultOptionsBeforeCommands(CLI::App& app) {
  for (CLI::App* command : app.get_subcommands({})) {
    command->preparse_callback([&app, command](std::size_t) {
      for (const CLI::Option* option : app.get_options()) {
        const std::string name = option->get_name();
        if (option->count() == 0 || name == "--library" || name == "--help" || name == "--version") continue;
        if (option->get_positional()) {
          throw HostUsageError(option->as<std::string>() + " comes after the command's name: merovane " +
                               command->get_name() + " " + option->as<std::string>());
        }
        const std::string instead = InsteadOf(command->get_name(), name);
        throw HostUsageError(name + " is an option of merovane without a command; " +
                             (instead.empty() ? "options of " + command->get_name() +
                                                    " follow its name (merovane " + command->get_name() +
                                                    " --help lists them)"
                                              : instead));
      }
    });
  }
}
