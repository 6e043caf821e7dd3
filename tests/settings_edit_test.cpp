// Editing one value of a settings file: the bytes around the value stay as
// they were, the reader reads back exactly the value written, and the file
// on disk is replaced whole or not at all.
#include "watch/settings_edit.h"

#include <dlfcn.h>
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <csignal>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <functional>
#include <iterator>
#include <latch>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "ini_load.h"
#include "ini_text.h"
#include "setup.h"
#include "support/plugin_fixture.h"

// fsync and renameat2 as this program's own functions, which the settings
// edit (linked in statically) calls instead of the C library's: each fails
// with the errno set here, or passes the call on.
namespace {
std::atomic<int> FsyncFailure{0};
std::atomic<int> RenameFailure{0};
template <typename Function>
Function Next(const char* name) {
  return reinterpret_cast<Function>(dlsym(RTLD_NEXT, name));
}
}  // namespace

extern "C" int fsync(int fd) {
  if (const int error = FsyncFailure.load()) {
    errno = error;
    return -1;
  }
  static const auto next = Next<int (*)(int)>("fsync");
  return next(fd);
}

extern "C" int renameat2(int old_folder, const char* old_path, int new_folder, const char* new_path,
                         unsigned int flags) noexcept {
  if (const int error = RenameFailure.load()) {
    errno = error;
    return -1;
  }
  static const auto next = Next<int (*)(int, const char*, int, const char*, unsigned int)>("renameat2");
  return next(old_folder, old_path, new_folder, new_path, flags);
}

namespace {

namespace fs = std::filesystem;
using testing_support::DropPrivileges;
using testing_support::InChild;
using testing_support::LockInOtherProcess;
using testing_support::TempDir;

// `ascii` in UTF-16 after its byte-order mark.
std::string Utf16(const std::string& ascii, bool big_endian) {
  std::string bytes = big_endian ? "\xFE\xFF" : "\xFF\xFE";
  for (const char c : ascii) bytes += big_endian ? std::string{'\0', c} : std::string{c, '\0'};
  return bytes;
}

// The value the reader finds for `key` in the first [Setup] section, in UTF-8.
std::optional<std::string> ReadBack(const std::string& bytes, const std::u16string& key) {
  const std::u16string_view keys[] = {key};
  const ini::Model model = ini::ModelFromBytes(bytes, ini::MakeQuery(settings::SetupSectionName, keys));
  if (!model.Found || !model.Found->Keys[0]) return std::nullopt;
  return ini::ToUtf8(ini::Decode(ini::TextOf(model), model.Found->Keys[0]->Value));
}

std::string FileBytes(const fs::path& file) {
  std::ifstream in(file, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), {});
}

// Every name in `folder`: a write leaves no temporary file behind.
std::vector<std::string> Names(const fs::path& folder) {
  std::vector<std::string> names;
  for (const auto& entry : fs::directory_iterator(folder)) names.push_back(entry.path().filename().string());
  std::sort(names.begin(), names.end());
  return names;
}

struct EditCase {
  const char* Name;
  std::string Before;
  const char* Key;
  const char* Value;
  std::string After;
};

TEST(SettingEdit, ChangesOnlyTheValueTheLibraryReads) {
  const std::string le_before = Utf16("; c\r\n[Setup]\r\nColumns = 0\r\n[Other]\r\n", false);
  const std::vector<EditCase> cases = {
      {"lf", "; ring\n[Setup]\nColumns=0\nR1=20\n[Other]\nColumns=9\n", "Columns", "4",
       "; ring\n[Setup]\nColumns=4\nR1=20\n[Other]\nColumns=9\n"},
      {"crlf", "[Setup]\r\nR1=20\r\nColumns=0\r\n", "Columns", "4", "[Setup]\r\nR1=20\r\nColumns=4\r\n"},
      {"last line without line break", "[Setup]\r\nColumns=0", "Columns", "12", "[Setup]\r\nColumns=12"},
      {"utf-8 byte-order mark", "\xEF\xBB\xBF[Setup]\nR2=10\n", "R2", "7,5", "\xEF\xBB\xBF[Setup]\nR2=7,5\n"},
      {"utf-16le", le_before, "Columns", "4", Utf16("; c\r\n[Setup]\r\nColumns = 4\r\n[Other]\r\n", false)},
      {"utf-16be, a value beyond ASCII", Utf16("[Setup]\nR1=1\n", true), "R1", "\xC3\xA9",
       Utf16("[Setup]\nR1=", true) + std::string("\x00\xE9\x00\n", 4)},
      {"another letter case, blanks around the =", "[ sETUP ]\n  columns   =\t0  \n", "Columns", "4",
       "[ sETUP ]\n  columns   =\t4  \n"},
      {"a comment after the value is part of the value", "[Setup]\nColumns = 0 ; round\n", "Columns", "4",
       "[Setup]\nColumns = 4\n"},
      {"only the first pair of the key", "[Setup]\nColumns=0\nColumns=7\n", "Columns", "4",
       "[Setup]\nColumns=4\nColumns=7\n"},
      {"an empty value", "[Setup]\nColumns=\nR1=1\n", "Columns", "4", "[Setup]\nColumns=4\nR1=1\n"},
      {"missing: after the first [Setup]'s last pair", "[setup]\r\nR1=1\r\n; note\r\n\r\n[Setup]\r\nColumns=0\r\n",
       "Columns", "4", "[setup]\r\nR1=1\r\nColumns=4\r\n; note\r\n\r\n[Setup]\r\nColumns=0\r\n"},
      {"missing: a pair before any header is not read", "Columns=1\n[Setup]\n", "Columns", "4",
       "Columns=1\n[Setup]\nColumns=4\n"},
      {"missing: after a last line without line break", "[Setup]\nType=1", "Columns", "4",
       "[Setup]\nType=1\nColumns=4"},
      {"missing: lone CR line endings", "[Setup]\rType=1\r[X]\r", "Columns", "4",
       "[Setup]\rType=1\rColumns=4\r[X]\r"},
      {"missing: utf-16le", Utf16("[Setup]\r\nType=1\r\n", false), "Columns", "4",
       Utf16("[Setup]\r\nType=1\r\nColumns=4\r\n", false)},
      {"no [Setup]: one added at the end", "; only\r\n[Other]\r\nX=1", "Columns", "4",
       "; only\r\n[Other]\r\nX=1\r\n[Setup]\r\nColumns=4\r\n"},
      {"no [Setup]: a text ended by U+0000 gets it before the U+0000", std::string("[A]\n\0[Setup]\n", 13),
       "Columns", "4", std::string("[A]\n[Setup]\nColumns=4\n\0[Setup]\n", 31)},
      {"an empty file", "", "Columns", "4", "[Setup]\nColumns=4\n"},
      {"only a byte-order mark", "\xEF\xBB\xBF", "Columns", "4", "\xEF\xBB\xBF[Setup]\nColumns=4\n"},
  };
  for (const EditCase& c : cases) {
    SCOPED_TRACE(c.Name);
    const std::string edited = WithSettingValue(c.Before, c.Key, c.Value);
    EXPECT_EQ(edited, c.After);
    const std::u16string key(c.Key, c.Key + std::char_traits<char>::length(c.Key));
    EXPECT_EQ(ReadBack(edited, key), c.Value);
  }
}

TEST(SettingEdit, RefusesWhatTheReaderWouldNotReadBack) {
  const std::string file = "[Setup]\nColumns=0\n";
  const std::vector<std::pair<const char*, const char*>> bad_values = {
      {"4\n5", "line break"}, {"4\r", "line break"}, {"4\t5", "control character"}, {" 4", "blanks"},
      {"4 ", "blanks"},       {"\xFF", "not valid UTF-8"}, {"\xED\xA0\x80", "not valid UTF-8"}};
  for (const auto& [value, reason] : bad_values) {
    try {
      WithSettingValue(file, "Columns", value);
      ADD_FAILURE() << "accepted value \"" << value << "\"";
    } catch (const SettingEditError& error) {
      EXPECT_NE(std::string(error.what()).find(reason), std::string::npos) << error.what();
    }
  }
  for (const char* key : {"", "Col=umns", "; Columns", "[Columns", " Columns", "Col\numns"}) {
    EXPECT_THROW(WithSettingValue(file, key, "4"), SettingEditError) << "key \"" << key << "\"";
  }
  // A file the reader reads nothing of is not edited into something else.
  EXPECT_THROW(WithSettingValue("[Setup]\nR1=\xE9\n", "Columns", "4"), SettingEditError);
}

TEST(SettingWrite, ReplacesTheFileKeepingItsModeAndLeavingNothingElse) {
  const TempDir dir;
  const std::string file = dir.Write("ring.ini", "; mine\n[Setup]\nColumns=0\n[Notes]\nx=y\n");
  ASSERT_EQ(chmod(file.c_str(), 0640), 0);
  const SettingsFileText before = ReadSettingsFileText(file);
  ASSERT_TRUE(before.Exists);
  EXPECT_EQ(before.Fingerprint, SettingsFingerprint(before.Bytes));
  EXPECT_EQ(before.Fingerprint.size(), 64u);

  const SettingWriteResult result = WriteSettingValue(file, "Columns", "4", before.Fingerprint);
  EXPECT_EQ(result.Outcome, SettingWrite::Written);
  EXPECT_EQ(FileBytes(file), "; mine\n[Setup]\nColumns=4\n[Notes]\nx=y\n");
  EXPECT_EQ(result.Now.Bytes, FileBytes(file));
  EXPECT_EQ(result.Now.Fingerprint, ReadSettingsFileText(file).Fingerprint);
  struct stat info {};
  ASSERT_EQ(stat(file.c_str(), &info), 0);
  EXPECT_EQ(info.st_mode & 07777, 0640u);
  EXPECT_EQ(Names(dir.Path), std::vector<std::string>{"ring.ini"});

  // The fingerprint the write gave is the one the next write compares with.
  EXPECT_EQ(WriteSettingValue(file, "R1", "9", result.Now.Fingerprint).Outcome, SettingWrite::Written);
  EXPECT_EQ(FileBytes(file), "; mine\n[Setup]\nColumns=4\nR1=9\n[Notes]\nx=y\n");
}

TEST(SettingWrite, RefusesAFileThatChangedSinceItWasRead) {
  const TempDir dir;
  const std::string file = dir.Write("ring.ini", "[Setup]\nColumns=0\n");
  const SettingsFileText seen = ReadSettingsFileText(file);
  dir.Write("ring.ini", "[Setup]\nColumns=6\n");  // an editor saved meanwhile

  const SettingWriteResult result = WriteSettingValue(file, "Columns", "4", seen.Fingerprint);
  EXPECT_EQ(result.Outcome, SettingWrite::Conflict);
  EXPECT_EQ(result.Now.Bytes, "[Setup]\nColumns=6\n");
  EXPECT_EQ(FileBytes(file), "[Setup]\nColumns=6\n");
  EXPECT_EQ(Names(dir.Path), std::vector<std::string>{"ring.ini"});

  // A file that appeared where the page saw none is a conflict too, and so is
  // one that went away.
  const std::string fresh = (dir.Path / "new.ini").string();
  dir.Write("new.ini", "[Setup]\n");
  EXPECT_EQ(WriteSettingValue(fresh, "Columns", "4", "").Outcome, SettingWrite::Conflict);
  fs::remove(fresh);
  EXPECT_EQ(WriteSettingValue(fresh, "Columns", "4", seen.Fingerprint).Outcome, SettingWrite::Conflict);
  EXPECT_FALSE(fs::exists(fresh));
}

TEST(SettingWrite, CreatesAFileThatDoesNotExistYet) {
  const TempDir dir;
  const fs::path file = dir.Path / "new.ini";
  const SettingsFileText none = ReadSettingsFileText(file);
  EXPECT_FALSE(none.Exists);
  EXPECT_EQ(none.Fingerprint, "");
  const mode_t old_mask = umask(022);
  const SettingWriteResult result = WriteSettingValue(file, "Columns", "4", none.Fingerprint);
  umask(old_mask);
  EXPECT_EQ(result.Outcome, SettingWrite::Written);
  EXPECT_EQ(FileBytes(file), "[Setup]\nColumns=4\n");
  struct stat info {};
  ASSERT_EQ(stat(file.c_str(), &info), 0);
  EXPECT_EQ(info.st_mode & 07777, 0644u);
}

TEST(SettingWrite, WritesThroughALinkAndRefusesALinkToNothing) {
  const TempDir dir;
  fs::create_directory(dir.Path / "real");
  const std::string target = dir.Write("real/ring.ini", "[Setup]\nColumns=0\n");
  const fs::path link = dir.Path / "ring.ini";
  fs::create_symlink("real/ring.ini", link);
  const SettingsFileText seen = ReadSettingsFileText(link);
  EXPECT_EQ(WriteSettingValue(link, "Columns", "4", seen.Fingerprint).Outcome, SettingWrite::Written);
  EXPECT_TRUE(fs::is_symlink(link));
  EXPECT_EQ(FileBytes(target), "[Setup]\nColumns=4\n");
  EXPECT_EQ(Names(dir.Path / "real"), std::vector<std::string>{"ring.ini"});

  const fs::path dangling = dir.Path / "gone.ini";
  fs::create_symlink("real/missing.ini", dangling);
  EXPECT_THROW(WriteSettingValue(dangling, "Columns", "4", ""), HostError);
  EXPECT_FALSE(fs::exists(dir.Path / "real/missing.ini"));
}

TEST(SettingWrite, ErrorsNameTheFileAndWriteNothing) {
  const TempDir dir;
  const std::string file = dir.Write("ring.ini", "[Setup]\nColumns=0\n");
  const SettingsFileText seen = ReadSettingsFileText(file);
  const auto message_of = [&](const fs::path& path, const char* value) -> std::string {
    try {
      WriteSettingValue(path, "Columns", value, seen.Fingerprint);
    } catch (const HostError& error) {
      return error.what();
    }
    return "(written)";
  };
  EXPECT_EQ(message_of(file, "4\n[Other]"),
            "cannot set Columns in " + file + ": the value holds a line break or another control character");
  {
    LockInOtherProcess writer(file, F_WRLCK);
    ASSERT_TRUE(writer.Held());
    EXPECT_EQ(message_of(file, "4"), "settings file " + file + " is locked by another process");
  }
  EXPECT_EQ(message_of(dir.Path, "4"), "cannot read settings file " + dir.Path.string() + ": it is a folder");
  EXPECT_EQ(FileBytes(file), "[Setup]\nColumns=0\n");
  EXPECT_EQ(Names(dir.Path), std::vector<std::string>{"ring.ini"});
}

// Root may write anything: these run as "nobody", in a child process.
TEST(SettingWrite, RefusesWhatThisUserMayNotWrite) {
  struct Case {
    const char* Name;
    mode_t FileMode;
    mode_t FolderMode;
  };
  for (const Case& c : {Case{"a read-only file in a folder anyone may write", 0444, 0777},
                        Case{"a writable file in a folder only root may write", 0666, 0755}}) {
    SCOPED_TRACE(c.Name);
    const TempDir dir;
    const std::string file = dir.Write("ring.ini", "[Setup]\nColumns=0\n");
    ASSERT_EQ(chmod(file.c_str(), c.FileMode), 0);
    ASSERT_EQ(chmod(dir.Path.c_str(), c.FolderMode), 0);
    const int status = InChild([&] {
      if (!DropPrivileges()) return 2;
      try {
        WriteSettingValue(file, "Columns", "4", ReadSettingsFileText(file).Fingerprint);
      } catch (const HostError& error) {
        return std::string(error.what()) == "cannot write " + file + ": Permission denied" ? 0 : 3;
      }
      return 4;
    });
    EXPECT_EQ(status, 0) << "2: no privileges dropped, 3: another message, 4: written";
    EXPECT_EQ(FileBytes(file), "[Setup]\nColumns=0\n");
    EXPECT_EQ(Names(dir.Path), std::vector<std::string>{"ring.ini"});
  }
}

// Another program saves the file while the edit is being written: by a
// rename over it, in place, or as a new file where there was none. Whenever
// the save lands, before the edit read the file, while it was writing its
// temporary file or right at the swap, the editor's bytes are what the file
// holds afterwards: the edit is refused, or it went in first and the save
// replaced it. Never the edit written over the save.
TEST(SettingWrite, AnotherProgramsSaveDuringTheEditIsNeverOverwritten) {
  enum class Save { ByRename, InPlace, NewFile };
  struct Kind {
    const char* Name;
    Save How;
  };
  constexpr int Rounds = 150;
  for (const Kind kind : {Kind{"by rename", Save::ByRename}, Kind{"in place", Save::InPlace},
                          Kind{"a new file", Save::NewFile}}) {
    SCOPED_TRACE(kind.Name);
    const TempDir dir;
    const fs::path file = dir.Path / "ring.ini";
    int written = 0, refused = 0, lost = 0;
    for (int round = 0; round < Rounds; ++round) {
      fs::remove(file);
      if (kind.How != Save::NewFile) dir.Write("ring.ini", "; round " + std::to_string(round) + "\n[Setup]\nColumns=0\n");
      const std::string seen = ReadSettingsFileText(file).Fingerprint;
      const std::string saved = "[Setup]\nColumns=6\n; the editor's save " + std::to_string(round) + "\n";
      // The save lands from 0 to 2 ms after the edit starts: across the
      // whole edit, which takes about a millisecond on a disk, most of it
      // in fsync.
      const auto delay = std::chrono::microseconds(round * 2000 / Rounds);
      std::latch start(2);
      SettingWrite outcome{};
      std::thread edit([&] {
        start.arrive_and_wait();
        outcome = WriteSettingValue(file, "Columns", "4", seen).Outcome;
      });
      std::thread editor([&] {
        start.arrive_and_wait();
        std::this_thread::sleep_for(delay);
        if (kind.How == Save::InPlace) {
          std::ofstream(file, std::ios::binary | std::ios::trunc) << saved;
        } else {
          const fs::path beside = dir.Path / "ring.ini.saving~";
          std::ofstream(beside, std::ios::binary) << saved;
          fs::rename(beside, file);
        }
      });
      edit.join();
      editor.join();
      (outcome == SettingWrite::Written ? written : refused) += 1;
      if (FileBytes(file) != saved) lost += 1;
      ASSERT_EQ(Names(dir.Path), std::vector<std::string>{"ring.ini"}) << "round " << round;
    }
    EXPECT_EQ(lost, 0) << "rounds whose save was overwritten by the edit, of " << Rounds << " (" << written
                       << " written, " << refused << " refused)";
  }
}

// A write that fails once its temporary file exists (the file-size limit
// reached, fsync or the swap failing) removes that temporary, leaves the file
// as it was and names the file and the reason. Each runs in a child process,
// where the fault cannot touch the next.
TEST(SettingWrite, AFailedWriteRemovesItsTemporaryFile) {
  struct Fault {
    const char* Name;
    std::function<void()> Set;
    const char* Reason;
  };
  const std::vector<Fault> faults = {
      {"the file-size limit",
       [] {
         std::signal(SIGXFSZ, SIG_IGN);
         const rlimit limit{8, 8};
         setrlimit(RLIMIT_FSIZE, &limit);
       },
       "File too large"},
      {"fsync", [] { FsyncFailure = EIO; }, "Input/output error"},
      {"the swap", [] { RenameFailure = EIO; }, "Input/output error"},
  };
  for (const Fault& fault : faults) {
    for (const bool exists : {true, false}) {
      SCOPED_TRACE(std::string(fault.Name) + (exists ? ", over a file" : ", a new file"));
      const TempDir dir;
      const std::string file = (dir.Path / "ring.ini").string();
      if (exists) dir.Write("ring.ini", "[Setup]\nColumns=0\n");
      const int status = InChild([&] {
        const std::string seen = ReadSettingsFileText(file).Fingerprint;
        fault.Set();
        try {
          WriteSettingValue(file, "Columns", "4", seen);
        } catch (const HostError& error) {
          return std::string(error.what()) == "cannot write " + file + ": " + fault.Reason ? 0 : 3;
        }
        return 4;
      });
      EXPECT_EQ(status, 0) << "3: another message, 4: written";
      EXPECT_EQ(Names(dir.Path), exists ? std::vector<std::string>{"ring.ini"} : std::vector<std::string>{});
      if (exists) {
        EXPECT_EQ(FileBytes(file), "[Setup]\nColumns=0\n");
      }
    }
  }
}

}  // namespace
