// Every fault the file system can throw at the settings load, injected into
// stat, open, fcntl(F_SETLK), read and close of the settings file
// (fault_shim.h), each one a row of the table below, and memory running out
// while it is read. For each the outcome the loading rules
// give, both from the reader and from the library through its export:
// - an error that names the file's absolute path and the reason, with the
//   record untouched; or
// - the settings read, from the whole text, or from the text as far as
//   reading got (the bytes not read count as zero, so the text ends there);
// and always: the descriptor closed, no lock left behind, no descriptor
// leaked, the file's bytes and modification time unchanged.
#include <gtest/gtest.h>

#include <cerrno>
#include <cstring>
#include <optional>
#include <ostream>
#include <string>

#include "fault_checks.h"
#include "fault_shim.h"
#include "ini_file.h"
#include "ini_load.h"
#include "support/plugin_fixture.h"
#include "setup.h"

namespace {

using namespace testing_support;

// Read in full, the file gives a 65 x 17 grid, Count 345 and R1 12.5.
const std::string Settings = "[Setup]\nAspect rate=1\nCount=345\nR1=12.5\n";
const std::size_t AfterAspectLine = Settings.find("Count");
const std::size_t InsideCount = Settings.find("345") + 2;  // "Count=34" read, "5" not
// A comment with a two-byte character before the values.
const std::string SettingsWithAccent = "[Setup]\n; \xC3\xA9t\xC3\xA9\nAspect rate=1\nCount=345\n";

constexpr settings::SetupValues Whole{0, 1, 345, 12.5, 10.0, 0, 0, true};
constexpr settings::SetupValues UpToAspect{0, 1, 2, 20.0, 10.0, 0, 0, true};
constexpr settings::SetupValues UpToCount34{0, 1, 34, 20.0, 10.0, 0, 0, true};
constexpr settings::SetupValues Defaults = settings::SetupDefaults;
constexpr settings::SetupValues WholeAccent{0, 1, 345, 20.0, 10.0, 0, 0, true};

struct FaultCase {
  const char* Name;
  const std::string* Bytes;
  fault::Plan Plan;                            // Path is filled in by the test
  std::optional<ini::LoadErrorKind> Error;     // the load fails with this ...
  const char* Reason;                          // ... and this reason
  settings::SetupValues Values;                     // otherwise the settings read
};

// Test listings show a case by its name.
void PrintTo(const FaultCase& c, std::ostream* out) { *out << c.Name; }

fault::Plan StatFails(int error, int times = 1) { fault::Plan p; p.StatErrno = error; p.StatFailures = times; return p; }
fault::Plan OpenFails(int error, int times = 1) { fault::Plan p; p.OpenErrno = error; p.OpenFailures = times; return p; }
fault::Plan LockFails(int error, int times = 1) { fault::Plan p; p.LockErrno = error; p.LockFailures = times; return p; }
fault::Plan ReadsInChunks(std::size_t chunk) { fault::Plan p; p.ReadChunk = chunk; return p; }
fault::Plan ReadStops(std::size_t after, int error) { fault::Plan p; p.StopAfter = after; p.StopErrno = error; return p; }
fault::Plan ReadInterrupted(std::size_t at, int times) { fault::Plan p; p.InterruptAt = at; p.Interruptions = times; return p; }
fault::Plan CloseFails(int error) { fault::Plan p; p.CloseErrno = error; return p; }

const std::string Locked = "locked by another process";

const FaultCase Cases[] = {
    // stat refused for another reason than "nothing there": an error.
    {"StatNoPermission", &Settings, StatFails(EACCES), ini::LoadErrorKind::CannotInspect, "Permission denied", {}},
    {"StatInputOutputError", &Settings, StatFails(EIO), ini::LoadErrorKind::CannotInspect, "Input/output error", {}},
    // open refused: an error naming the path and the system's reason.
    {"OpenNoPermission", &Settings, OpenFails(EACCES), ini::LoadErrorKind::CannotOpen, "Permission denied", {}},
    {"OpenTooManyFiles", &Settings, OpenFails(EMFILE), ini::LoadErrorKind::CannotOpen, "Too many open files", {}},
    {"OpenInputOutputError", &Settings, OpenFails(EIO), ini::LoadErrorKind::CannotOpen, "Input/output error", {}},
    // the file removed between the existence test and open: there is no file.
    {"OpenFileGoneMeanwhile", &Settings, OpenFails(ENOENT), std::nullopt, "", Defaults},
    // stat and open interrupted by a signal (network and FUSE file systems):
    // asked again.
    {"StatInterruptedTwice", &Settings, StatFails(EINTR, 2), std::nullopt, "", Whole},
    {"OpenInterruptedTwice", &Settings, OpenFails(EINTR, 2), std::nullopt, "", Whole},
    // F_SETLK refused because another process holds a conflicting lock.
    {"LockConflictEACCES", &Settings, LockFails(EACCES), ini::LoadErrorKind::Locked, Locked.c_str(), {}},
    {"LockConflictEAGAIN", &Settings, LockFails(EAGAIN), ini::LoadErrorKind::Locked, Locked.c_str(), {}},
    // F_SETLK refused because locks cannot be had here: read without one.
    {"LockNotSupportedENOLCK", &Settings, LockFails(ENOLCK), std::nullopt, "", Whole},
    {"LockNotSupportedEINVAL", &Settings, LockFails(EINVAL), std::nullopt, "", Whole},
    {"LockNotSupportedEOPNOTSUPP", &Settings, LockFails(EOPNOTSUPP), std::nullopt, "", Whole},
    {"LockNotSupportedENOSYS", &Settings, LockFails(ENOSYS), std::nullopt, "", Whole},
    {"LockRefusedEBADF", &Settings, LockFails(EBADF), std::nullopt, "", Whole},
    {"LockRefusedEFAULT", &Settings, LockFails(EFAULT), std::nullopt, "", Whole},
    {"LockRefusedEDEADLK", &Settings, LockFails(EDEADLK), std::nullopt, "", Whole},
    // interrupted by a signal: asked again.
    {"LockInterruptedTwice", &Settings, LockFails(EINTR, 2), std::nullopt, "", Whole},
    // short reads: the loop reads on to the end.
    {"ReadOneByteAtATime", &Settings, ReadsInChunks(1), std::nullopt, "", Whole},
    {"ReadSevenBytesAtATime", &Settings, ReadsInChunks(7), std::nullopt, "", Whole},
    // interrupted reads: asked again.
    {"ReadInterruptedAtStart", &Settings, ReadInterrupted(0, 3), std::nullopt, "", Whole},
    {"ReadInterruptedMidway", &Settings, ReadInterrupted(AfterAspectLine, 2), std::nullopt, "", Whole},
    // a read that fails or ends early: the text ends where reading stopped.
    {"ReadErrorAtStart", &Settings, ReadStops(0, EIO), std::nullopt, "", Defaults},
    {"ReadErrorAfterALine", &Settings, ReadStops(AfterAspectLine, EIO), std::nullopt, "", UpToAspect},
    {"ReadErrorInsideAValue", &Settings, ReadStops(InsideCount, EIO), std::nullopt, "", UpToCount34},
    {"ReadEndsEarlyFileShrank", &Settings, ReadStops(AfterAspectLine, 0), std::nullopt, "", UpToAspect},
    // cut inside a two-byte character, the zero that follows makes the UTF-8
    // ill-formed, and an ill-formed file counts as empty.
    {"ReadErrorInsideAUtf8Character", &SettingsWithAccent, ReadStops(11, EIO), std::nullopt, "", Defaults},
    {"ReadErrorAfterAUtf8Character", &SettingsWithAccent, ReadStops(SettingsWithAccent.find("Count"), EIO),
     std::nullopt, "", UpToAspect},
    {"ReadInterruptedInsideAUtf8Character", &SettingsWithAccent, ReadInterrupted(11, 1), std::nullopt, "", WholeAccent},
    // close failing loses nothing: the file was only read, and the
    // descriptor is released all the same.
    {"CloseInputOutputError", &Settings, CloseFails(EIO), std::nullopt, "", Whole},
    {"CloseInterrupted", &Settings, CloseFails(EINTR), std::nullopt, "", Whole},
};

void ExpectSameSettings(const settings::SetupValues& actual, const settings::SetupValues& expected) {
  EXPECT_EQ(actual.Type, expected.Type);
  EXPECT_EQ(actual.AspectRate, expected.AspectRate);
  EXPECT_EQ(actual.Count, expected.Count);
  EXPECT_EQ(Bits(actual.R1), Bits(expected.R1));
  EXPECT_EQ(Bits(actual.R2), Bits(expected.R2));
  EXPECT_EQ(actual.Columns, expected.Columns);
  EXPECT_EQ(actual.Twist, expected.Twist);
  EXPECT_EQ(actual.Crystallized, expected.Crystallized);
}

class FaultFixture : public testing::Test {
 protected:
  void Prepare(const std::string& bytes, const fault::Plan& plan) {
    path_ = dir_.Write("settings.ini", bytes);
    BackdateFile(path_);
    before_ = FileSnapshot::Of(path_);
    descriptors_ = OpenDescriptorCount();
    plan_ = plan;
    plan_.Path = path_;
  }
  void TearDown() override { fault::Reset(); }

  // What must hold after every load, whatever the fault.
  void ExpectCleanUp() {
    const fault::Log& seen = fault::Seen();
    EXPECT_EQ(seen.Closes, seen.Opens) << "every descriptor opened on the file is closed";
    if (seen.Opens > 0) {
      errno = 0;
      EXPECT_EQ(fcntl(seen.Descriptor, F_GETFD), -1);
      EXPECT_EQ(errno, EBADF) << "descriptor " << seen.Descriptor << " is still open";
    }
    EXPECT_EQ(OpenDescriptorCount(), descriptors_);
    EXPECT_TRUE(NoLockHeld(path_));
    EXPECT_TRUE(FileSnapshot::Of(path_) == before_) << "the settings file changed";
  }

  TempDir dir_;
  std::string path_;
  FileSnapshot before_;
  int descriptors_ = 0;
  fault::Plan plan_;
};

class FileFault : public FaultFixture, public testing::WithParamInterface<FaultCase> {
 protected:
  void SetUp() override { Prepare(*GetParam().Bytes, GetParam().Plan); }
};

TEST_P(FileFault, ReaderGivesTheOutcomeAndCleansUp) {
  const FaultCase& c = GetParam();
  fault::Install(plan_);
  std::optional<settings::SetupValues> values;
  try {
    values = settings::ReadSetup(ini::LoadModel(Utf16(path_), settings::SetupQuery()), u".");
  } catch (const ini::LoadError& error) {
    fault::Reset();
    ASSERT_TRUE(c.Error.has_value()) << "unexpected error: " << error.what();
    EXPECT_EQ(error.Kind, *c.Error);
    EXPECT_EQ(error.AbsolutePath, path_);
    EXPECT_EQ(error.Reason, c.Reason);
    EXPECT_NE(std::string(error.what()).find(path_), std::string::npos) << error.what();
  }
  fault::Reset();
  if (values) {
    EXPECT_FALSE(c.Error.has_value()) << "the load should have failed";
    ExpectSameSettings(*values, c.Values);
  }
  ExpectCleanUp();
}

TEST_P(FileFault, LibraryGivesTheOutcomeAndCleansUp) {
  const FaultCase& c = GetParam();
  LoadedPlugin();  // loaded before the fault is planned
  Grid grid;
  const RecordBytes before = grid.Bytes;
  fault::Install(plan_);
  Exec(grid, path_);
  fault::Reset();
  // The library's own calls went through the shim: it opened the file
  // unless stat or open failed for good.
  const auto for_good = [](int error) { return error != 0 && error != EINTR; };
  if (!for_good(c.Plan.StatErrno) && !for_good(c.Plan.OpenErrno)) {
    EXPECT_EQ(fault::Seen().Opens, 1);
  }
  if (c.Error) {
    EXPECT_EQ(ErrorMessage(), ini::LoadError(*c.Error, path_, c.Reason).what());
    EXPECT_TRUE(grid.Bytes == before) << "a failed load leaves every byte of the record as it was";
  } else {
    EXPECT_EQ(ErrorMessage(), "");
    EXPECT_EQ(grid.Bytes[MEROVANE_OFFSET_FILLED], 1);
    EXPECT_EQ(grid.RowCount(), c.Values.AspectRate == 1 ? 65 : 33);
  }
  ExpectCleanUp();
}

INSTANTIATE_TEST_SUITE_P(Faults, FileFault, testing::ValuesIn(Cases),
                         [](const testing::TestParamInfo<FaultCase>& info) { return std::string(info.param.Name); });

// Memory running out while the file is read (its bytes cannot be held) is
// an error like the others: the path and the reason, the record untouched.
using OutOfMemory = FaultFixture;

TEST_F(OutOfMemory, LibraryNamesTheFileAndTheReason) {
  fault::Plan plan;
  plan.AllocationFails = true;
  Prepare(Settings, plan);
  LoadedPlugin();
  Grid grid;
  const RecordBytes before = grid.Bytes;
  fault::Install(plan_);
  Exec(grid, path_);
  fault::Reset();
  EXPECT_EQ(fault::Seen().Opens, 1);
  EXPECT_EQ(ErrorMessage(), "cannot read settings file " + path_ + ": not enough memory");
  EXPECT_TRUE(grid.Bytes == before) << "a failed load leaves every byte of the record as it was";
  ExpectCleanUp();
}

}  // namespace
