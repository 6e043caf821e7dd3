// The host's core pieces that every command leans on: text escaped for a
// terminal, UTF-8/16 conversions, doubles as text, standard error through
// the escape, paths removed when a signal ends the process, and the outputs
// a command may not write.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <bit>
#include <csignal>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <iterator>
#include <optional>
#include <string>
#include <vector>

#include "core/host_error.h"
#include "core/number_text.h"
#include "core/output_guard.h"
#include "core/standard_error.h"
#include "core/temporary_files.h"
#include "core/terminal_text.h"
#include "core/utf_text.h"
#include "support/plugin_fixture.h"

namespace {

namespace fs = std::filesystem;
using testing_support::TempDir;

// Reads the whole file as bytes, so an escape sequence or a stray byte written to it comes back
// exactly as it was written.
std::string ReadFile(const fs::path& path) {
  std::ifstream in(path, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), {});
}

TEST(TerminalText, ControlCharactersAndBrokenUtf8AreShownEscaped) {
  struct Case {
    const char* Name;
    std::string Text;
    std::string Shown;  // line ends kept; with them escaped, "\n" becomes \x0A
  };
  for (const Case& c : {
           Case{"plain", "ring.ini: R1 is 12.5", "ring.ini: R1 is 12.5"},
           Case{"escape_sequence", "\x1b[2J\x1b]0;title\x07", "\\x1B[2J\\x1B]0;title\\x07"},
           Case{"nul_tab_return", std::string("a\0b\tc\rd", 7), "a\\x00b\\x09c\\x0Dd"},
           Case{"delete", "a\x7f", "a\\x7F"},
           Case{"c1_controls", "\xc2\x80-\xc2\x9b-\xc2\x9f-\xc2\xa0", "\\x80-\\x9B-\\x9F-\xc2\xa0"},  // U+00A0 is text
           Case{"other_utf8_kept", "\xd9\xab \xe2\x80\xa6 \xf0\x9f\x99\x82", "\xd9\xab \xe2\x80\xa6 \xf0\x9f\x99\x82"},
           Case{"bytes_that_are_no_utf8", "\x9b\xff\xc0\xaf", "\\x9B\\xFF\\xC0\\xAF"},
           Case{"cut_sequence", "a\xe2\x80", "a\\xE2\\x80"},
           Case{"surrogate", "\xed\xa0\x80", "\\xED\\xA0\\x80"},
           Case{"line_end", "one\ntwo\n", "one\ntwo\n"},
       }) {
    SCOPED_TRACE(c.Name);
    // With the second argument true, line ends stay as they are; the call after the loop passes
    // false, and then "\n" is escaped like any other control. A C1 control is escaped once per
    // character, by its code point: the two bytes C2 80 show as \x80. A byte outside a well-formed
    // sequence is escaped on its own, as with each of the three bytes of the surrogate.
    EXPECT_EQ(EscapeControlCharacters(c.Text, true), c.Shown);
  }
  EXPECT_EQ(EscapeControlCharacters("one\ntwo", false), "one\\x0Atwo");
}

// Text that is not UTF-8 to begin with (a settings file's UTF-16, a record's
// string) is escaped the same way, line ends too.
TEST(TerminalText, Utf16AndOneLineTextAreEscapedTheSameWay) {
  // Printable takes UTF-16 and has no choice about line ends: "\n" always shows as \x0A. An
  // unpaired surrogate cannot be written as UTF-8, so it becomes U+FFFD (EF BF BD) rather than an
  // escape.
  struct Case {
    const char* Name;
    std::u16string Units;
    std::string Shown;
  };
  for (const Case& c : {
           Case{"plain", u"Twsit = 1,5", "Twsit = 1,5"},
           Case{"controls_and_line_end", u"a\x1b[2J\u0085b\nc\u007f", "a\\x1B[2J\\x85b\\x0Ac\\x7F"},
           Case{"other_text_kept", u"\u066b \u00a0 \U0001F642", "\xd9\xab \xc2\xa0 \xf0\x9f\x99\x82"},
           Case{"unpaired_surrogates", std::u16string(u"a") + char16_t(0xD800) + u"b" + char16_t(0xDC00),
                "a\xef\xbf\xbd" "b\xef\xbf\xbd"},
           Case{"empty", u"", ""},
       }) {
    SCOPED_TRACE(c.Name);
    EXPECT_EQ(Printable(c.Units), c.Shown);
  }
  // PrintableText is the UTF-8 counterpart: line ends are escaped, valid characters are kept and
  // only the ill-formed bytes are shown as \xNN.
  EXPECT_EQ(PrintableText("a.ini\n\x1b]0;x\x07"), "a.ini\\x0A\\x1B]0;x\\x07");
  EXPECT_EQ(PrintableText("caf\xc3\xa9 \xff"), "caf\xc3\xa9 \\xFF");  // the é stays, the stray byte is shown
}

// Utf16FromUtf8 gives nullopt for any ill-formed input, while WellFormedUtf8 puts one U+FFFD in
// place of each maximal ill-formed part. So E2 82 before "A" is one part, a cut prefix of a
// three-byte sequence. C0 can never lead a sequence, so C0 AF counts as two parts. A0 may not
// follow ED, so the surrogate counts as three, and 90 may not follow F4, so the last case counts
// as four.
TEST(UtfText, OnlyWellFormedUtf8Converts) {
  struct Case {
    const char* Name;
    std::string Bytes;
    std::optional<std::u16string> Units;
    std::string WellFormed;  // ill-formed parts as U+FFFD, one for each maximal part
  };
  const std::string R = "\xef\xbf\xbd";  // U+FFFD
  for (const Case& c : {
           Case{"ascii_and_nul", std::string("a\0b", 3), std::u16string(u"a\0b", 3), std::string("a\0b", 3)},
           Case{"two_three_four_bytes", "\xc3\xa9\xe2\x80\xa6\xf0\x9f\x99\x82", u"\u00e9\u2026\U0001F642",
                "\xc3\xa9\xe2\x80\xa6\xf0\x9f\x99\x82"},
           Case{"stray_byte", "a\xff" "b", std::nullopt, "a" + R + "b"},
           Case{"cut_before_a_letter", "\xe2\x82" "A", std::nullopt, R + "A"},
           Case{"cut_at_the_end", "a\xf0\x9f\x99", std::nullopt, "a" + R},
           Case{"overlong", "\xc0\xaf", std::nullopt, R + R},
           Case{"surrogate", "\xed\xa0\x80", std::nullopt, R + R + R},
           Case{"beyond_u10ffff", "\xf4\x90\x80\x80", std::nullopt, R + R + R + R},
       }) {
    SCOPED_TRACE(c.Name);
    EXPECT_EQ(Utf16FromUtf8(c.Bytes), c.Units);
    EXPECT_EQ(WellFormedUtf8(c.Bytes), c.WellFormed);
    if (c.Units) {
      // Only input that converted is checked for the way back, which must give the same bytes.
      EXPECT_EQ(Utf8FromUtf16(*c.Units), c.Bytes);
    }
  }
  try {
    // With a description as its second argument, the conversion throws a HostError whose message
    // is that description followed by " is not valid UTF-8"; the stray byte stays raw in the
    // message.
    Utf16FromUtf8("a\xff.ini", "settings path a\xff.ini");
    ADD_FAILURE() << "no error";
  } catch (const HostError& error) {
    EXPECT_STREQ(error.what(), "settings path a\xff.ini is not valid UTF-8");
  }
  // The library's zero-terminated text; null is none.
  const std::uint16_t units[] = {u'R', 0x00e9, 0xD83D, 0xDE42, 0xDC00, 0};
  EXPECT_EQ(Utf8FromUtf16(units), "R\xc3\xa9\xf0\x9f\x99\x82" + R);
  EXPECT_EQ(Utf8FromUtf16(static_cast<const std::uint16_t*>(nullptr)), "");
}

// Each value, including -0.0, the smallest subnormal, the smallest normal and the most negative
// finite double, must come back from strtod with identical bits; the values are compared as
// integers so that -0 and 0 differ.
TEST(NumberText, TheShortestTextReadsBackToTheSameBits) {
  for (const double value : {20.0, 12.5, 0.1, -0.0, 1e300, 5e-324, 2.2250738585072014e-308, -1.7976931348623157e308,
                             1.0 / 3}) {
    const std::string text = ShortestText(value);
    EXPECT_EQ(std::bit_cast<std::uint64_t>(std::strtod(text.c_str(), nullptr)), std::bit_cast<std::uint64_t>(value))
        << text;
  }
  // A whole number is written with no ".0", the sign of -0 is kept, and a large exponent takes the
  // "e+" form.
  EXPECT_EQ(ShortestText(20), "20");
  EXPECT_EQ(ShortestText(12.5), "12.5");
  EXPECT_EQ(ShortestText(0.1), "0.1");
  EXPECT_EQ(ShortestText(-0.0), "-0");
  EXPECT_EQ(ShortestText(1e300), "1e+300");
}

// CompleteUtf8Length gives how many leading bytes can be written now, holding back a lead byte
// whose sequence may still be finished by later bytes. Continuation bytes with no lead, or a byte
// such as FF that never leads a sequence, cannot be finished, so they are not held back.
TEST(TerminalText, AnUnfinishedSequenceWaitsForItsEnd) {
  EXPECT_EQ(CompleteUtf8Length("abc"), 3u);
  EXPECT_EQ(CompleteUtf8Length("a\xc2"), 1u);
  EXPECT_EQ(CompleteUtf8Length("a\xf0\x9f\x99"), 1u);
  EXPECT_EQ(CompleteUtf8Length("a\xf0\x9f\x99\x82"), 5u);
  EXPECT_EQ(CompleteUtf8Length("a\x80\x80\x80"), 4u);  // no lead: nothing to wait for
  EXPECT_EQ(CompleteUtf8Length("a\xff"), 2u);
}

// Everything written to std::cerr while the filter lives reaches
// descriptor 2 escaped, a C1 control cut between two writes included.
TEST(StandardError, WritesThroughTheEscape) {
  TempDir dir;
  const fs::path captured = dir.Path / "err";
  // Descriptor 2 is saved, pointed at the capture file and restored afterwards; the extra
  // descriptor from open is closed once it has been duplicated.
  const int saved = dup(STDERR_FILENO);
  const int file = open(captured.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
  dup2(file, STDERR_FILENO);
  close(file);
  {
    const EscapedStandardError errors;
    std::cerr << "merovane: \x1b[31mred\x1b[0m " << 12 << '\n';
    // Each split sequence crosses two writes: C2 then 9B must be joined and escaped as one \x9B,
    // and E2 80 then A6 must be joined and kept as one character.
    std::cerr << "cut \xc2";
    std::cerr << "\x9b and \xe2\x80";
    std::cerr << "\xa6 kept\n" << std::flush;
  }
  // Flushed after the filter's scope ends and before descriptor 2 is restored, so that everything
  // buffered reaches the file.
  std::cerr.flush();
  dup2(saved, STDERR_FILENO);
  close(saved);
  EXPECT_EQ(ReadFile(captured), "merovane: \\x1B[31mred\\x1B[0m 12\ncut \\x9B and \xe2\x80\xa6 kept\n");
}

// In a child process: registers `file` and `folder` (holding it) for
// removal, then raises `signal`.
void RegisterAndRaise(const fs::path& folder, const fs::path& file, int signal) {
  // The handlers are installed before anything is registered; the test expects the child to be
  // ended by the signal itself, with both guards still alive when it is raised.
  InstallProcessSignals();
  fs::create_directory(folder);
  std::ofstream(file) << "private";
  const RemovedOnSignal folder_guard(folder.string(), RemovedOnSignal::Kind::Folder);
  const RemovedOnSignal file_guard(file.string());
  raise(signal);
}

TEST(TemporaryFiles, SigintAndSigtermRemoveWhatIsRegisteredAndEndTheProcess) {
  for (const int signal : {SIGINT, SIGTERM}) {
    SCOPED_TRACE(strsignal(signal));
    TempDir dir;
    const fs::path folder = dir.Path / "private", file = folder / "settings";
    const pid_t child = fork();
    if (child == 0) {
      // The test runner may have ignored SIGINT; an ignored SIGINT stays ignored (see the next
      // test), so without this line the SIGINT case would never end the child.
      std::signal(SIGINT, SIG_DFL);
      RegisterAndRaise(folder, file, signal);
      // Reached only if the signal did not end the child, which then fails the WIFSIGNALED check.
      _exit(0);
    }
    int status = 0;
    waitpid(child, &status, 0);
    EXPECT_TRUE(WIFSIGNALED(status) && WTERMSIG(status) == signal) << "ended by the signal itself";
    // The file lies inside the folder, so the folder being gone shows that both registered paths
    // were removed.
    EXPECT_FALSE(fs::exists(folder));
  }
}

TEST(TemporaryFiles, ReleasedPathsStayAndAnIgnoredSigintStaysIgnored) {
  TempDir dir;
  const fs::path kept = dir.Path / "kept";
  const pid_t child = fork();
  if (child == 0) {
    // Ignored before the handlers are installed, so the raise of SIGINT below must leave the child
    // running.
    std::signal(SIGINT, SIG_IGN);  // as a shell starts a background job
    InstallProcessSignals();
    std::ofstream(kept) << "whole";
    RemovedOnSignal guard(kept.string());
    raise(SIGINT);  // ignored
    // After Release the path is no longer registered, so the SIGTERM that ends the child leaves
    // the file in place.
    guard.Release();
    raise(SIGTERM);
    _exit(0);
  }
  int status = 0;
  waitpid(child, &status, 0);
  EXPECT_TRUE(WIFSIGNALED(status) && WTERMSIG(status) == SIGTERM);
  EXPECT_TRUE(fs::exists(kept));
}

// A signal that comes while a path is being made and registered waits
// until both are done: the path is then removed, not left behind.
TEST(TemporaryFiles, SignalsHeldWaitUntilThePathIsRegistered) {
  TempDir dir;
  const fs::path file = dir.Path / "made";
  int reached[2];
  ASSERT_EQ(pipe(reached), 0);
  const pid_t child = fork();
  if (child == 0) {
    InstallProcessSignals();
    // Declared outside the held block so that the registration lasts until the signal is
    // delivered.
    RemovedOnSignal guard;
    {
      const SignalsHeld held;
      // SIGTERM stays pending while SignalsHeld lives; it is delivered when the block ends, after
      // the file is made, registered and reported through the pipe.
      raise(SIGTERM);
      std::ofstream(file) << "made";
      guard = RemovedOnSignal(file.string());
      (void)!write(reached[1], "y", 1);
    }
    _exit(0);
  }
  // The parent closes its own write end so that read returns 0 (end of file) if the child dies
  // before writing, instead of blocking.
  close(reached[1]);
  char byte = 0;
  EXPECT_EQ(read(reached[0], &byte, 1), 1) << "the signal ended the process before the path was made";
  close(reached[0]);
  int status = 0;
  waitpid(child, &status, 0);
  EXPECT_TRUE(WIFSIGNALED(status) && WTERMSIG(status) == SIGTERM);
  EXPECT_FALSE(fs::exists(file));
}

TEST(TemporaryFiles, AFileSizeLimitIsAWriteError) {
  const pid_t child = fork();
  if (child == 0) {
    // SIGXFSZ starts at its default, which kills the process; after InstallProcessSignals it must
    // be ignored, so that a write past a file-size limit fails with an error instead of ending the
    // process.
    std::signal(SIGXFSZ, SIG_DFL);
    InstallProcessSignals();
    struct sigaction action {};
    sigaction(SIGXFSZ, nullptr, &action);
    _exit(action.sa_handler == SIG_IGN ? 0 : 1);
  }
  int status = 0;
  waitpid(child, &status, 0);
  EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << "SIGXFSZ not ignored";
}

TEST(OutputGuard, TheSameOutputTwiceIsRefused) {
  TempDir dir;
  dir.Write("old.txt", "points");
  fs::create_hard_link(dir.Path / "old.txt", dir.Path / "hard.txt");
  fs::create_symlink("old.txt", dir.Path / "soft.txt");
  fs::create_directory(dir.Path / "sub");
  const std::string at = dir.Path.string() + "/";
  struct Case {
    std::vector<std::string> Outputs;
    bool Refused;
  };
  // The same output is refused whether it is named twice, spelled through "." or "sub/..", reached
  // by a hard link, or reached through a symbolic link. Names that differ only in case, or only in
  // extension, are different files. "-" is standard output, but a path ending in "/-" is an
  // ordinary file.
  for (const Case& c : {Case{{"-", at + "a.glb", "-"}, true}, Case{{at + "a.glb", at + "sub/../a.glb"}, true},
                        Case{{at + "a.glb", at + "./a.glb"}, true}, Case{{at + "old.txt", at + "hard.txt"}, true},
                        Case{{at + "soft.txt", at + "old.txt"}, true}, Case{{at + "a.glb", at + "sub/a.glb"}, false},
                        Case{{"-", at + "-"}, false}, Case{{at + "a.glb", at + "a.gltf", at + "A.glb"}, false}}) {
    SCOPED_TRACE(c.Outputs.back());
    bool refused = false;
    try {
      RefuseRepeatedOutputs(c.Outputs);
    } catch (const HostError&) {
      refused = true;
    }
    EXPECT_EQ(refused, c.Refused);
  }
}

TEST(OutputGuard, NoNewFileAmongTheDevices) {
  TempDir dir;
  // The first link points at a name in /dev that does not exist; the second points at a device.
  fs::create_symlink("/dev/merovane-none", dir.Path / "to-dev.glb");
  fs::create_symlink("/dev/null", dir.Path / "null.glb");
  EXPECT_TRUE(MakesFileAmongDevices("/dev/stdout.glb"));
  EXPECT_TRUE(MakesFileAmongDevices("/dev/../dev/new.glb"));
  EXPECT_TRUE(MakesFileAmongDevices("/dev/no-folder/new.glb"));
  EXPECT_TRUE(MakesFileAmongDevices((dir.Path / "to-dev.glb").string()));  // a link to nothing in /dev
  EXPECT_FALSE(MakesFileAmongDevices("/dev/null"));  // a device: written as it is
  EXPECT_FALSE(MakesFileAmongDevices((dir.Path / "null.glb").string()));
  EXPECT_FALSE(MakesFileAmongDevices((dir.Path / "new.glb").string()));
  EXPECT_FALSE(MakesFileAmongDevices("-"));
  // Another file system mounted below /dev is a place for files.
  struct stat devices {}, shared_memory {};
  // The /dev/shm case is checked only where that folder is a separate file system, that is, where
  // its st_dev differs from that of /dev.
  if (stat("/dev", &devices) == 0 && stat("/dev/shm", &shared_memory) == 0 &&
      devices.st_dev != shared_memory.st_dev) {
    EXPECT_FALSE(MakesFileAmongDevices("/dev/shm/merovane-none.glb"));
  }
}

}  // namespace
