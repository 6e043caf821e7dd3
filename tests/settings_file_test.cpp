// Loading a settings file from the file system: what names nothing, what is
// an error, locks, that the file is never changed, and the memory a large
// file takes.
#include <fcntl.h>
#include <grp.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <sys/wait.h>
#include <unistd.h>

#include <climits>
#include <filesystem>
#include <functional>

#include "ini_load.h"
#include "support/plugin_fixture.h"
#include "setup.h"

using namespace testing_support;

namespace {

// Snapshot of a file used to prove a load left it untouched. Equality needs the same bytes and the
// same modification time to the nanosecond, so a rewrite with identical contents still counts as a
// change.
struct FileState {
  std::string Bytes;
  timespec Modified{};
  bool operator==(const FileState& o) const {
    return Bytes == o.Bytes && Modified.tv_sec == o.Modified.tv_sec && Modified.tv_nsec == o.Modified.tv_nsec;
  }
};

// Takes the time with lstat, so for a link it is the link's own time, not its target's. If lstat
// fails, the time stays zero. The bytes are read through the path.
FileState StateOf(const std::string& path) {
  FileState state;
  struct stat info {};
  if (lstat(path.c_str(), &info) == 0) state.Modified = info.st_mtim;
  std::ifstream in(path, std::ios::binary);
  state.Bytes.assign(std::istreambuf_iterator<char>(in), {});
  return state;
}

// Counts the entries of /proc/self/fd. The iterator holds a descriptor of its own while counting,
// but it does so on every call, so comparing two counts cancels it out and shows only descriptors
// a load left open.
int OpenDescriptors() {
  return static_cast<int>(std::distance(std::filesystem::directory_iterator("/proc/self/fd"), {}));
}

// Read when the model reports the file was read, NamesNothing when loading succeeded without
// reading a file, and Error when a LoadError was thrown.
enum class Outcome { Read, NamesNothing, Error };

// Kind and Message are filled only for Error. Count is the setup value read from the model, and 0
// after an error.
struct LoadResult {
  Outcome What;
  ini::LoadErrorKind Kind{};
  std::string Message;
  std::int32_t Count = 0;
};

// Catches only LoadError and turns it into an Error result; any other exception escapes and fails
// the test. The setup is read relative to ".".
LoadResult Load(const std::string& path) {
  try {
    const ini::Model model = ini::LoadModel(Utf16(path), settings::SetupQuery());
    return {model.Info.FileRead ? Outcome::Read : Outcome::NamesNothing, {}, {}, settings::ReadSetup(model, u".").Count};
  } catch (const ini::LoadError& error) {
    return {Outcome::Error, error.Kind, error.what(), 0};
  }
}

}  // namespace

// A regular file, and links that end at one, are read with Count 5. Every path that does not end
// at a regular file is taken as naming nothing rather than as an error, and then Count is 2, the
// value read when no file is.
TEST(SettingsFile, WhatNamesNothingAndWhatReads) {
  const TempDir dir;
  const std::string file = dir.Write("s.ini", "[Setup]\nCount=5\n");
  std::filesystem::create_directory(dir.Path / "folder");
  std::filesystem::create_symlink(file, dir.Path / "link.ini");
  std::filesystem::create_symlink(dir.Path / "link.ini", dir.Path / "link-to-link.ini");
  std::filesystem::create_symlink(dir.Path / "gone.ini", dir.Path / "dangling.ini");
  std::filesystem::create_symlink(dir.Path / "folder", dir.Path / "folder-link");
  // loop-a and loop-b point at each other, so resolving either fails with too many links; the case
  // below expects that to name nothing.
  std::filesystem::create_symlink(dir.Path / "loop-b", dir.Path / "loop-a");
  std::filesystem::create_symlink(dir.Path / "loop-a", dir.Path / "loop-b");
  const struct {
    const char* Name;
    std::string Path;
    Outcome Expected;
    std::int32_t Count;
  } cases[] = {
      {"file", file, Outcome::Read, 5},
      {"link to a file is followed", (dir.Path / "link.ini").string(), Outcome::Read, 5},
      {"chain of links", (dir.Path / "link-to-link.ini").string(), Outcome::Read, 5},
      {"empty path", "", Outcome::NamesNothing, 2},
      {"missing file", (dir.Path / "absent.ini").string(), Outcome::NamesNothing, 2},
      {"missing folder on the way", (dir.Path / "none" / "s.ini").string(), Outcome::NamesNothing, 2},
      {"file used as a folder", file + "/s.ini", Outcome::NamesNothing, 2},
      {"directory", (dir.Path / "folder").string(), Outcome::NamesNothing, 2},
      {"dangling link", (dir.Path / "dangling.ini").string(), Outcome::NamesNothing, 2},
      {"link to a directory", (dir.Path / "folder-link").string(), Outcome::NamesNothing, 2},
      {"link loop", (dir.Path / "loop-a").string(), Outcome::NamesNothing, 2},
  };
  // Taken after all setup and before any load, so the checks after the loop see only what the
  // loads did.
  const FileState before = StateOf(file);
  const int descriptors = OpenDescriptors();
  for (const auto& c : cases) {
    const LoadResult r = Load(c.Path);
    EXPECT_EQ(r.What, c.Expected) << c.Name << ": " << r.Message;
    EXPECT_EQ(r.Count, c.Count) << c.Name;
  }
  // The loads must not change the file, leave a descriptor open, or create the missing targets
  // named by absent.ini or by the dangling link.
  EXPECT_EQ(StateOf(file), before);
  EXPECT_EQ(OpenDescriptors(), descriptors);
  EXPECT_FALSE(std::filesystem::exists(dir.Path / "absent.ini"));
  EXPECT_FALSE(std::filesystem::exists(dir.Path / "gone.ini"));
}

// The kernel takes a path of up to PATH_MAX bytes in one call; a longer one
// is looked up a piece at a time and gives what the whole path names.
TEST(SettingsFile, PathsLongerThanPathMaxAreLookedUpToo) {
  const TempDir dir;
  DeepFolders deep(dir.Path.string(), 18);
  const std::string file = deep.Write("s.ini", "[Setup]\nCount=5\n");
  const std::string fifo = deep.MakeFifo("pipe.ini");
  // The test is only meaningful if the whole path is too long for one kernel call.
  ASSERT_GT(file.size(), std::size_t{PATH_MAX});
  // Goes up with .. and back down through a doubled slash; the case expects this to reach the same
  // file.
  const std::string back_and_forth = deep.Path + "/../" + DeepFolders::FolderName + "//s.ini";
  const std::string too_long_a_name(300, 'n');
  const struct {
    const char* Name;
    std::string Path;
    Outcome Expected;
    std::int32_t Count;
  } cases[] = {
      {"file", file, Outcome::Read, 5},
      {"file through .. and a doubled slash", back_and_forth, Outcome::Read, 5},
      {"missing file", deep.Path + "/absent.ini", Outcome::NamesNothing, 2},
      {"file used as a folder", file + "/s.ini", Outcome::NamesNothing, 2},
      {"the folder itself, with a slash at the end", deep.Path + "/", Outcome::NamesNothing, 2},
      {"a name longer than a file system takes", deep.Path + "/" + too_long_a_name, Outcome::NamesNothing, 2},
      {"a name longer than PATH_MAX", deep.Path + "/" + std::string(PATH_MAX + 10, 'n'), Outcome::NamesNothing, 2},
      {"a short path with a name longer than a file system takes", (dir.Path / too_long_a_name).string(),
       Outcome::NamesNothing, 2},
  };
  const int descriptors = OpenDescriptors();
  for (const auto& c : cases) {
    const LoadResult r = Load(c.Path);
    EXPECT_EQ(r.What, c.Expected) << c.Name << ": " << r.Message;
    EXPECT_EQ(r.Count, c.Count) << c.Name;
  }
  EXPECT_EQ(OpenDescriptors(), descriptors);

  // A FIFO at the end of a long path is refused with the same message as for a short path.
  const LoadResult from_fifo = Load(fifo);
  EXPECT_EQ(from_fifo.Kind, ini::LoadErrorKind::NotRegular);
  EXPECT_EQ(from_fifo.Message, "settings file " + fifo + " is not a regular file (a FIFO)");

  // A folder on the way that may not be searched is an error, as it is for
  // a short path.
  deep.SetSearchable(3, false);
  // Permission bits do not stop a privileged process, so the load runs in a child that drops
  // privileges first. 2 marks a failed drop, 3 a wrong result. The kind is CannotInspect here, not
  // the CannotOpen that an unreadable file gives.
  const int status = InChild([&] {
    if (!DropPrivileges()) return 2;
    const LoadResult r = Load(file);
    return r.What == Outcome::Error && r.Kind == ini::LoadErrorKind::CannotInspect &&
                   r.Message == "cannot open settings file " + file + ": Permission denied"
               ? 0
               : 3;
  });
  // Restored at once, so the folder is searchable again whatever the child returned.
  deep.SetSearchable(3, true);
  EXPECT_EQ(status, 0);
}

// Opening a FIFO for reading blocks until a writer appears, so this test would hang if a loader
// opened such files before checking their type. The message names the kind of file, also when it
// is reached through a link.
TEST(SettingsFile, SpecialFilesAreRefusedWithoutWaiting) {
  const TempDir dir;
  const std::string fifo = (dir.Path / "pipe.ini").string();
  ASSERT_EQ(mkfifo(fifo.c_str(), 0644), 0);
  const std::string socket_path = (dir.Path / "sock.ini").string();
  // Binding creates the socket file at socket_path. It is never listened on, and the descriptor is
  // closed at the end of the test.
  const int listener = socket(AF_UNIX, SOCK_STREAM, 0);
  sockaddr_un address{};
  address.sun_family = AF_UNIX;
  // Copies at most one byte less than the buffer holds, so the zeroed last byte of the
  // value-initialised address keeps the path terminated.
  std::strncpy(address.sun_path, socket_path.c_str(), sizeof address.sun_path - 1);
  ASSERT_EQ(bind(listener, reinterpret_cast<sockaddr*>(&address), sizeof address), 0);
  std::filesystem::create_symlink(fifo, dir.Path / "pipe-link.ini");

  const struct {
    std::string Path;
    std::string Message;
  } cases[] = {
      {fifo, "settings file " + fifo + " is not a regular file (a FIFO)"},
      {(dir.Path / "pipe-link.ini").string(),
       "settings file " + (dir.Path / "pipe-link.ini").string() + " is not a regular file (a FIFO)"},
      {socket_path, "settings file " + socket_path + " is not a regular file (a socket)"},
      {"/dev/zero", "settings file /dev/zero is not a regular file (a character device)"},
  };
  for (const auto& c : cases) {
    const LoadResult r = Load(c.Path);
    EXPECT_EQ(r.What, Outcome::Error) << c.Path;
    EXPECT_EQ(r.Kind, ini::LoadErrorKind::NotRegular) << c.Path;
    EXPECT_EQ(r.Message, c.Message);
  }
  close(listener);
}

TEST(SettingsFile, FileOfTwoGibibytesIsRefused) {
  const TempDir dir;
  const std::string file = dir.Write("huge.ini", "[Setup]\nCount=5\n");
  // 1 << 31 is 2147483648 bytes, exactly 2 GiB. The expected message shows that a file of exactly
  // the limit is refused.
  ASSERT_EQ(truncate(file.c_str(), off_t{1} << 31), 0);  // sparse: no disk space taken
  const LoadResult r = Load(file);
  EXPECT_EQ(r.What, Outcome::Error);
  EXPECT_EQ(r.Kind, ini::LoadErrorKind::TooLarge);
  EXPECT_EQ(r.Message, "settings file " + file + " is too large (2147483648 bytes; the limit is 2 GiB)");
}

// Mode 0000 lets no unprivileged process open the file. The load runs in a child with privileges
// dropped, and the file must be the same afterwards.
TEST(SettingsFile, UnreadableFileIsAnErrorAndStaysUnchanged) {
  const TempDir dir;
  const std::string file = dir.Write("private.ini", "[Setup]\nCount=5\n");
  ASSERT_EQ(chmod(file.c_str(), 0000), 0);
  const FileState before = StateOf(file);
  const int status = InChild([&] {
    if (!DropPrivileges()) return 2;
    const LoadResult r = Load(file);
    return r.What == Outcome::Error && r.Kind == ini::LoadErrorKind::CannotOpen &&
                   r.Message == "cannot open settings file " + file + ": Permission denied"
               ? 0
               : 3;
  });
  EXPECT_EQ(status, 0);
  EXPECT_EQ(StateOf(file), before);
}

TEST(SettingsFile, ReadLockOfAnotherProcessDoesNotConflictAndNoLockIsLeft) {
  const TempDir dir;
  const std::string file = dir.Write("s.ini", "[Setup]\nCount=5\n");
  {
    // A read lock held by another process does not conflict with ours.
    const LockInOtherProcess reader(file, F_RDLCK);
    ASSERT_TRUE(reader.Held());
    EXPECT_EQ(Load(file).Count, 5);
  }
  // After the load no lock of ours is left: another process can write-lock.
  EXPECT_EQ(InChild([&] { return LockWholeFile(file, F_WRLCK) ? 0 : 1; }), 0);
}

TEST(SettingsFile, EveryExampleConvertsCompletely) {
  int examples = 0;
  // A LoadError from any example is not caught and fails the test.
  for (const auto& entry : std::filesystem::directory_iterator(std::string(MEROVANE_SOURCE_DIR) + "/examples")) {
    if (entry.path().extension() != ".ini") continue;
    ++examples;
    const ini::Model model = ini::LoadModel(Utf16(entry.path().string()), settings::SetupQuery());
    settings::SetupReport report;
    settings::ReadSetup(model, u".", &report);
    ASSERT_NE(report.SetupSection, nullptr) << entry.path();
    for (const auto& key : report.Keys) EXPECT_EQ(key.Failure, ini::ConvertFailure::None) << entry.path();
  }
  // Requiring at least 8 examples keeps an empty or moved folder from passing with nothing
  // checked.
  EXPECT_GE(examples, 8);
}

namespace {

// A field of /proc/self/status ("VmRSS", "VmHWM") in bytes, or -1.
long long StatusBytes(const std::string& field) {
  // Matches "field:" only at the start of a line. stoll skips the spaces and stops at " kB", so
  // "VmRSS:     2048 kB" gives 2048 * 1024 = 2097152.
  std::ifstream status("/proc/self/status");
  for (std::string line; std::getline(status, line);) {
    if (line.rfind(field + ":", 0) == 0) return std::stoll(line.substr(field.size() + 1)) * 1024;
  }
  return -1;
}

// Sent from the child to the parent as raw bytes through a pipe, which works because it holds only
// plain values.
struct CallMemory {
  long long PeakBytes = -1;  // resident memory the call added at its peak; -1: not measured
  std::int32_t Rows = 0;     // of the grid it generated
};

// One PluginExecKZ3 call on `path` in a child process, after a first call on
// a small file (ICU's data, the locale and the record are in place by then):
// the peak of resident memory during the call above what the process held
// before it.
CallMemory MeasureCall(const TempDir& dir, const std::string& path) {
  // Measuring in a forked child keeps the test process's own peak untouched and gives each shape a
  // fresh process.
  const std::string warm = dir.Write("warm.ini", "[Setup]\nAspect rate=1\n");
  LoadedPlugin();
  int result[2];
  // On failure PeakBytes stays -1, which the test reports as not measured.
  if (pipe(result) != 0) return {};
  const pid_t child = fork();
  if (child == 0) {
    Grid grid;
    Exec(grid, warm);
    std::ofstream("/proc/self/clear_refs") << "5";  // the peak starts again from here
    CallMemory memory;
    const long long before = StatusBytes("VmRSS");
    Exec(grid, path);
    const long long peak = StatusBytes("VmHWM");
    // Filled only if both readings succeeded and the call set no error message; otherwise the
    // parent sees -1.
    if (before >= 0 && peak >= 0 && ErrorMessage().empty()) memory = CallMemory{peak - before, grid.RowCount()};
    (void)!write(result[1], &memory, sizeof memory);
    // _exit skips the forked copy's static destructors and exit handlers.
    _exit(0);
  }
  // With the write end closed here, the read gets end of file if the child dies before writing,
  // and a short read falls back to not measured.
  close(result[1]);
  CallMemory memory;
  if (read(result[0], &memory, sizeof memory) != static_cast<ssize_t>(sizeof memory)) memory = {};
  close(result[0]);
  waitpid(child, nullptr, 0);
  return memory;
}

}  // namespace

TEST(SettingsFile, LargeFileTakesAtMostTwiceItsSizeInMemory) {
  // 32 MiB of what a broken or hostile host may hand over. "Aspect rate" on
  // the second line shows that the file was read (a 65-row grid).
  constexpr std::size_t Size = std::size_t{32} << 20;
  // Allowance on top of twice the size: a 32 MiB file may add up to 2 * 32 + 16 = 80 MiB.
  constexpr long long Fixed = 16 << 20;
  const std::string head = "[Setup]\nAspect rate=1\n";
  const struct {
    const char* Name;
    std::string Repeated;  // written until the file has Size bytes
    std::string Before;    // written once, before it
  } shapes[] = {
      {"short lines", "k=v\n", ""},
      {"headers only", "[Setup]\n", ""},
      {"non-ASCII keys", "\xD0\xBA\xD0\xBB\xD1\x8E\xD1\x87=1\n", ""},  // ключ=1
      {"one long float value", "1", "R1="},
  };
  for (const auto& shape : shapes) {
    SCOPED_TRACE(shape.Name);
    const TempDir dir;
    std::string bytes = head + shape.Before;
    bytes.reserve(Size + shape.Repeated.size());
    while (bytes.size() < Size) bytes += shape.Repeated;
    const std::string path = dir.Write("large.ini", bytes);
    const std::size_t file_size = bytes.size();
    // Frees the parent's copy of the contents before the child is forked.
    bytes = std::string();

    const CallMemory memory = MeasureCall(dir, path);
    ASSERT_GE(memory.PeakBytes, 0) << "not measured";
    EXPECT_EQ(memory.Rows, 65);
    EXPECT_LE(memory.PeakBytes, 2 * static_cast<long long>(file_size) + Fixed)
        << memory.PeakBytes / (1 << 20) << " MiB at the peak for a file of " << file_size / (1 << 20) << " MiB";
  }
}
