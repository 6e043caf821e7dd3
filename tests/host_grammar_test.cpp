// The command line of `merovane` as a user meets it: --help and --version on
// every command, every refused command line one "merovane: " line with
// status 2, the program-wide options on either side of the command's name,
// outputs in folders that are not there yet, and info in plain words.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <set>
#include <string>
#include <vector>

#include "support/host_command_runner.h"
#include "support/plugin_fixture.h"

namespace {

namespace fs = std::filesystem;
using host_testing::CommandResult;
using host_testing::ReadFile;
using host_testing::RunMerovane;
using testing_support::TempDir;

std::set<fs::path> FolderContents(const fs::path& folder) {
  std::set<fs::path> contents;
  for (const fs::directory_entry& entry : fs::recursive_directory_iterator(folder)) contents.insert(entry.path());
  return contents;
}

// One refused command line: status 2, one line naming what was wrong,
// nothing on standard output, nothing written.
void ExpectUsageError(const std::vector<std::string>& arguments, const std::string& named) {
  // Each call gets a fresh folder holding s.ini, so cases that name s.ini find a settings file and
  // the refusal must come from the command line's grammar, not from a missing file.
  TempDir dir;
  dir.Write("s.ini", "[Setup]\nType=1\n");
  // The snapshot is taken after s.ini is written, so only files or folders the run itself creates
  // make the later comparison fail.
  const auto before = FolderContents(dir.Path);
  const CommandResult run = RunMerovane(arguments, dir.Path);
  EXPECT_EQ(run.ExitCode, 2) << run.Err;
  // rfind with position 0 checks only for a prefix: it returns 0 exactly when Err starts with
  // "merovane: ".
  EXPECT_EQ(run.Err.rfind("merovane: ", 0), 0u) << run.Err;
  // Exactly one newline, and the check below that it is the last character, together mean one
  // whole line with nothing after it.
  EXPECT_EQ(std::count(run.Err.begin(), run.Err.end(), '\n'), 1) << run.Err;
  EXPECT_EQ(run.Err.back(), '\n') << run.Err;
  // named is matched as a substring, so a case can give just the part that identifies the fault,
  // as "--size 60: ", rather than the whole message.
  EXPECT_NE(run.Err.find(named), std::string::npos) << "should name " << named << ": " << run.Err;
  EXPECT_EQ(run.Out, "");
  // FolderContents compares paths only, not sizes or contents; an empty snapshot difference means
  // the refused run created no new entry at any depth.
  EXPECT_EQ(FolderContents(dir.Path), before);
}

// One row per command form: Command is the prefix each test appends to, BadValue and
// MissingArgument are tails that must be refused, and each *Named string must appear in the
// refusal.
struct CommandCase {
  const char* Name;
  std::vector<std::string> Command;  // empty: the program without a command
  std::vector<std::string> BadValue;
  std::string BadValueNamed;  // what the message names
  // An empty MissingArgument tests the command with nothing added, as "generate" with no -o, so
  // the message must name what is required.
  std::vector<std::string> MissingArgument;
  std::string MissingNamed;
};

class EveryCommand : public testing::TestWithParam<CommandCase> {
 protected:
  // Copies the case's Command and appends tail, so one prefix serves every test; for
  // without_a_command the result is tail alone.
  std::vector<std::string> With(std::vector<std::string> tail) const {
    std::vector<std::string> arguments = GetParam().Command;
    arguments.insert(arguments.end(), tail.begin(), tail.end());
    return arguments;
  }
};

// For every case below, --help must succeed, print nothing on standard error, and show both
// "Usage:" and --library on standard output.
TEST_P(EveryCommand, HelpListsItsOptions) {
  TempDir dir;
  const CommandResult run = RunMerovane(With({"--help"}), dir.Path);
  EXPECT_EQ(run.ExitCode, 0) << run.Err;
  EXPECT_EQ(run.Err, "");
  EXPECT_NE(run.Out.find("Usage:"), std::string::npos) << run.Out;
  EXPECT_NE(run.Out.find("--library"), std::string::npos) << run.Out;
  // The runner starts in dir, so an empty folder shows --help wrote no file.
  EXPECT_TRUE(fs::is_empty(dir.Path));
}

TEST_P(EveryCommand, VersionTellsTheProgramsAndTheLibrarys) {
  TempDir dir;
  const CommandResult run = RunMerovane(With({"--version"}), dir.Path);
  EXPECT_EQ(run.ExitCode, 0) << run.Err;
  // The output must begin with "merovane " and MEROVANE_VERSION on the first line, and the second
  // line must start with "library" and the same display name that info shows.
  EXPECT_EQ(run.Out.rfind(std::string("merovane ") + MEROVANE_VERSION + "\nlibrary  \"Merovane\",9", 0), 0u)
      << run.Out;
  EXPECT_TRUE(fs::is_empty(dir.Path));
}

TEST_P(EveryCommand, RefusesAnUnknownOption) {
  ExpectUsageError(With({"--frobnicate"}), "unknown option --frobnicate");
}

// The generate and gallery tails repeat the required -o themselves, so the bad value, not the
// missing output, is what gets refused.
TEST_P(EveryCommand, RefusesABadValue) { ExpectUsageError(With(GetParam().BadValue), GetParam().BadValueNamed); }

TEST_P(EveryCommand, RefusesAMissingArgument) {
  ExpectUsageError(With(GetParam().MissingArgument), GetParam().MissingNamed);
}

// For preview, for example, the three refusals run "preview -o p.png --frobnicate", "preview -o
// p.png --pixels 65536" and "preview -o p.png --pixels"; the lambda makes each Name the test's
// suffix, as Grammar/EveryCommand.RefusesABadValue/preview.
INSTANTIATE_TEST_SUITE_P(
    Grammar, EveryCommand,
    testing::Values(
        CommandCase{"without_a_command", {}, {"--pixels", "8"}, "--pixels: \"8\" is not a whole number from 64",
                    {"--out"}, "--out needs a value: --out FOLDER"},
        CommandCase{"generate", {"generate"}, {"-o", "a.glb", "--size", "60"}, "--size 60: ", {}, "-o FILE is needed"},
        CommandCase{"generate_output", {"generate", "-o", "a.glb"}, {"-o", "a.dwg"}, "unknown extension \".dwg\"",
                    {"-o"}, "--output needs a value: -o FILE"},
        CommandCase{"preview", {"preview", "-o", "p.png"}, {"--pixels", "65536"}, "\"65536\" is not a whole number",
                    {"--pixels"}, "--pixels needs a value: --pixels N"},
        CommandCase{"gallery", {"gallery", "s.ini"}, {"-o", "g.png", "--pixels", "1e3"}, "\"1e3\" is not a whole",
                    {}, "-o FILE is needed"},
        CommandCase{"gallery_settings", {"gallery", "-o", "g.png"}, {"--pixels", "-100"}, "\"-100\" is not a whole",
                    {}, "at least one settings file is needed"},
        CommandCase{"explain", {"explain"}, {"--json=maybe", "s.ini"}, "--json is a flag and takes no value", {},
                    "a settings file is needed"},
        CommandCase{"info", {"info"}, {"s.ini"}, "unexpected argument \"s.ini\"", {"--library"},
                    "--library needs a value: --library FILE"},
        CommandCase{"view", {"view"}, {"--port", "70000"}, "\"70000\" is not a whole number from 0 to 65535",
                    {"--port"}, "--port needs a value: --port N"}),
    [](const testing::TestParamInfo<CommandCase>& info) { return std::string(info.param.Name); });

// Unlike CommandCase's substrings, Message is compared whole, with "merovane: " before it and a
// newline after it.
struct MessageCase {
  const char* Name;
  std::vector<std::string> Arguments;
  std::string Message;  // the whole line on standard error
};

class UsageMessages : public testing::TestWithParam<MessageCase> {};

// The refusals a user of the other forms of the command line meets say what
// to give instead.
TEST_P(UsageMessages, SayWhatToGiveInstead) {
  TempDir dir;
  dir.Write("s.ini", "[Setup]\nType=1\n");
  // adir exists so output_is_a_folder names a real folder; output_names_a_folder uses new/, which
  // does not exist, so its trailing slash alone must mark it as a folder.
  fs::create_directory(dir.Path / "adir");
  const auto before = FolderContents(dir.Path);
  const CommandResult run = RunMerovane(GetParam().Arguments, dir.Path);
  EXPECT_EQ(run.ExitCode, 2);
  EXPECT_EQ(run.Err, "merovane: " + GetParam().Message + "\n");
  // No new/ appears either: the refusal comes before any output folder is made.
  EXPECT_EQ(FolderContents(dir.Path), before);
}

// The cases cover options given on the wrong side of the command's name, options that belong to
// another command, outputs that are folders or lack an extension, surplus arguments and --watch
// without a settings file.
INSTANTIATE_TEST_SUITE_P(
    Grammar, UsageMessages,
    testing::Values(
        MessageCase{"out_given_to_generate",
                    {"generate", "s.ini", "--out", "dd"},
                    "generate: there is no option --out here: generate names each file it writes with -o FILE, for "
                    "example -o folder/shape.glb (a missing folder is made); --out FOLDER is for merovane without a "
                    "command"},
        MessageCase{"out_before_a_command",
                    {"--out", "dd", "preview", "-o", "p.png"},
                    "--out is an option of merovane without a command; preview names each file it writes with -o "
                    "FILE, for example -o folder/shape.png (a missing folder is made); --out FOLDER is for merovane "
                    "without a command"},
        MessageCase{"quiet_before_a_command",
                    {"-q", "info"},
                    "--quiet is an option of merovane without a command; options of info follow its name (merovane "
                    "info --help lists them)"},
        MessageCase{"settings_before_a_command",
                    {"s.ini", "generate", "-o", "a.glb"},
                    "s.ini comes after the command's name: merovane generate s.ini"},
        MessageCase{"picture_size_in_pixels",
                    {"preview", "-o", "p.png", "--size", "300"},
                    "preview: there is no option --size here: a picture is drawn to fit, whatever the model's length; "
                    "its width and height in pixels are --pixels N"},
        MessageCase{"picture_size_short",
                    {"gallery", "s.ini", "-o", "g.png", "-s", "60mm"},
                    "gallery: there is no option -s here: a picture is drawn to fit, whatever the model's length; "
                    "its width and height in pixels are --pixels N"},
        MessageCase{"output_is_a_folder",
                    {"generate", "-o", "adir"},
                    "cannot write adir: it is a folder; name a file in it, such as adir/shape.glb"},
        MessageCase{"output_names_a_folder",
                    {"preview", "-o", "new/"},
                    "cannot write new/: it is a folder; name a file in it, such as new/shape.png"},
        MessageCase{"output_without_extension",
                    {"gallery", "s.ini", "-o", "sheet"},
                    "cannot write sheet: the name has no extension to choose the format by (known: .png, .svg)"},
        MessageCase{"extra_argument",
                    {"generate", "s.ini", "-o", "a.glb", "t.ini"},
                    "generate: unexpected argument \"t.ini\" (merovane generate --help lists what it takes)"},
        MessageCase{"watch_without_settings",
                    {"preview", "--watch", "-o", "p.png"},
                    "--watch needs a settings file to watch"}),
    [](const testing::TestParamInfo<MessageCase>& info) { return std::string(info.param.Name); });

// --library is taken on either side of the command's name: a library that
// is not there is named in the failure (status 1, not a usage error).
TEST(Grammar, LibraryIsTakenBeforeOrAfterTheCommand) {
  // Six placements of --library: before the command, after it, between its other arguments, and in
  // the form without a command; each must reach the library load and fail there with status 1.
  for (const std::vector<std::string>& arguments :
       std::vector<std::vector<std::string>>{{"--library", "nowhere.so", "generate", "-o", "-"},
                                             {"generate", "-o", "-", "--library", "nowhere.so"},
                                             {"preview", "--library", "nowhere.so", "-o", "p.png"},
                                             {"gallery", "s.ini", "-o", "g.png", "--library", "nowhere.so"},
                                             {"info", "--library", "nowhere.so"},
                                             {"--out", "o", "--library", "nowhere.so"}}) {
    // The rows' first arguments all differ, so the trace tells which row failed.
    SCOPED_TRACE(arguments.front());
    TempDir dir;
    dir.Write("s.ini", "[Setup]\nType=1\n");
    const CommandResult run = RunMerovane(arguments, dir.Path);
    EXPECT_EQ(run.ExitCode, 1);
    EXPECT_EQ(run.Err.rfind("merovane: cannot load library nowhere.so", 0), 0u) << run.Err;
  }
  TempDir dir;
  // --version still succeeds when the library cannot load, and reports the load failure on its
  // library line instead.
  const CommandResult version = RunMerovane({"explain", "--version", "--library", "nowhere.so"}, dir.Path);
  EXPECT_EQ(version.ExitCode, 0);
  EXPECT_NE(version.Out.find("library  not loaded: cannot load library nowhere.so"), std::string::npos) << version.Out;
}

// An output in a folder that is not there yet: every command makes the
// folder, as the command without a name makes its output folder.
TEST(Grammar, OutputsInMissingFoldersMakeThem) {
  // Made lists files that must exist and be non-empty after the run; it can hold more files than
  // there are -o options.
  struct Case {
    std::vector<std::string> Arguments;
    std::vector<std::string> Made;
  };
  // The .gltf output also yields c/shape.bin beside it; the last case, without a command, writes
  // s.glb and s.png named after s.ini into a missing two-level folder.
  for (const Case& c : {Case{{"generate", "-o", "a/b/shape.glb", "-o", "c/shape.gltf", "-o", "d/p.txt"},
                             {"a/b/shape.glb", "c/shape.gltf", "c/shape.bin", "d/p.txt"}},
                        Case{{"generate", "-o", "e/shape.stl"}, {"e/shape.stl"}},
                        Case{{"preview", "-o", "f/g/p.png", "--pixels", "64"}, {"f/g/p.png"}},
                        Case{{"gallery", "s.ini", "-o", "h/sheet.svg", "--pixels", "64"}, {"h/sheet.svg"}},
                        Case{{"s.ini", "--out", "i/j", "--pixels", "64"}, {"i/j/s.glb", "i/j/s.png"}}}) {
    SCOPED_TRACE(c.Arguments.front());
    TempDir dir;
    dir.Write("s.ini", "[Setup]\nType=1\n");
    const CommandResult run = RunMerovane(c.Arguments, dir.Path);
    EXPECT_EQ(run.ExitCode, 0) << run.Err;
    // A file that is not there makes fs::file_size throw, which gtest reports as a failure too.
    for (const std::string& made : c.Made) EXPECT_GT(fs::file_size(dir.Path / made), 0u) << made;
  }
  // A file where the folder would be cannot become one.
  TempDir dir;
  dir.Write("s.ini", "[Setup]\nType=1\n");
  // s.ini is a regular file, so the folder s.ini cannot be created; status 1 marks a failed run,
  // not a usage error.
  const CommandResult run = RunMerovane({"generate", "-o", "s.ini/shape.glb"}, dir.Path);
  EXPECT_EQ(run.ExitCode, 1);
  EXPECT_EQ(run.Err.rfind("merovane: cannot create the output folder s.ini: ", 0), 0u) << run.Err;
}

// --pixels is the picture's width and height, wherever a picture is made.
TEST(Grammar, PixelsSizeEveryPicture) {
  // Both runs share one folder: preview writes p.svg, and the run without a command, given --out
  // ., writes defaults.png there.
  TempDir dir;
  for (const std::vector<std::string>& arguments :
       std::vector<std::vector<std::string>>{{"preview", "-o", "p.svg", "--pixels", "96"},
                                             {"--out", ".", "--pixels", "96"}}) {
    // ASSERT stops at the first failed run, before the files that run should have written are
    // read.
    ASSERT_EQ(RunMerovane(arguments, dir.Path).ExitCode, 0);
  }
  EXPECT_NE(ReadFile(dir.Path / "p.svg").find("width=\"96"), std::string::npos);
  const std::string png = ReadFile(dir.Path / "defaults.png");
  // A PNG has an 8-byte signature, a 4-byte chunk length and the 4-byte "IHDR" type, so width and
  // height are the big-endian 32-bit values at bytes 16 to 23; 0x60 is 96.
  ASSERT_GT(png.size(), 24u);
  EXPECT_EQ(png.substr(16, 8), std::string("\0\0\0\x60\0\0\0\x60", 8)) << "IHDR width and height";
}

// info names each field of the library's identification in words, and
// gives its date stamp as a calendar date.
TEST(Grammar, InfoSaysWhatEachFieldIs) {
  TempDir dir;
  const CommandResult run = RunMerovane({"info"}, dir.Path);
  ASSERT_EQ(run.ExitCode, 0) << run.Err;
  // The first line holds the library file's path, which depends on where the library lies; only
  // its start "library file     /" is checked, which requires an absolute path.
  const std::string after_path = run.Out.substr(run.Out.find('\n') + 1);
  EXPECT_EQ(run.Out.rfind("library file     /", 0), 0u) << run.Out;
  // The rest is compared exactly, including the column spacing, the indented identification fields
  // and the final newline.
  EXPECT_EQ(after_path,
            "display name     \"Merovane\",9\n"
            "identification, as the library fills it in for a host:\n"
            "  tag            QV3\n"
            "  plug-in code   -MRVN\n"
            "  key            Q7mR2vXk9PdLw4TzH8nBc3YfJ6sGa5Ue\n"
            "  identifier     PG_Merov\n"
            "  number         0\n"
            "  dated          14 December 2026, 09:30:00.000 (stored as 46370.395833333336, days since 30 December "
            "1899)\n"
            "  answer         false (always: the call has no failure to report)\n");
}

}  // namespace
