// A whole generation from settings-file bytes, through the exported
// PluginExecKZ3 as a host calls it: the bytes are written to a settings
// file, the call fills a host record that was filled with a known pattern,
// and then
// - the call succeeded (the file is ours and readable), and the file still
//   holds the same bytes;
// - RowCount and ColCount are one of the three pairs, and agree with the
//   "Aspect rate" the reader finds in the same bytes;
// - every coordinate of the used block is finite;
// - the seam column repeats column 0 and the closing row repeats row 0, byte
//   for byte;
// - points that the polygon cross-section must leave alone (KeepMask set, or
//   every point for a negative side count) still hold the pattern;
// - every byte outside the used block, KeepMask included, still holds the
//   pattern.
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cmath>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <string>
#include <string_view>
#include <vector>

#include "fuzz_check.h"
#include "support/record_check.h"
#include "ini_load.h"
#include "merovane.h"
#include "setup.h"
#include "uRegLoad.h"

namespace {

constexpr std::size_t Slack = 64;  // the host's record goes on past the bytes the plug-in may touch
constexpr std::size_t RecordSize = MEROVANE_GRID_SIZE + Slack;

// The host's record as it was before every call. Every eighth byte of the
// points is 0x3F, so each stored double is finite and a left-alone point
// passes the finiteness check; about half of the KeepMask bytes are zero.
std::vector<std::uint8_t> MakePattern() {
  std::vector<std::uint8_t> pattern(RecordSize);
  std::uint32_t state = 0x9E3779B9u;
  for (std::size_t k = 0; k < RecordSize; ++k) {
    state = state * 1664525u + 1013904223u;
    pattern[k] = static_cast<std::uint8_t>(state >> 24);
  }
  for (std::size_t k = MEROVANE_OFFSET_POINTS + 7; k < MEROVANE_OFFSET_POINTS + MEROVANE_POINTS_SIZE; k += 8) {
    pattern[k] = 0x3F;
  }
  for (std::size_t k = MEROVANE_OFFSET_KEEP_MASK; k < MEROVANE_GRID_SIZE; ++k) pattern[k] &= 1;
  return pattern;
}

const std::vector<std::uint8_t> Pattern = MakePattern();
std::vector<std::uint8_t> Record = Pattern;
std::string SettingsPath;

void WriteSettings(std::string_view bytes) {
  const int fd = open(SettingsPath.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0600);
  FUZZ_CHECK(fd >= 0);
  FUZZ_CHECK(write(fd, bytes.data(), bytes.size()) == static_cast<ssize_t>(bytes.size()));
  FUZZ_CHECK(close(fd) == 0);
}

bool FileHolds(std::string_view bytes) {
  const int fd = open(SettingsPath.c_str(), O_RDONLY | O_CLOEXEC);
  FUZZ_CHECK(fd >= 0);
  std::string contents(bytes.size() + 1, '\0');
  const ssize_t got = read(fd, contents.data(), contents.size());
  close(fd);
  return got == static_cast<ssize_t>(bytes.size()) && std::memcmp(contents.data(), bytes.data(), bytes.size()) == 0;
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
  char pattern[] = "/tmp/merovane-fuzz-XXXXXX";
  FUZZ_CHECK(mkdtemp(pattern) != nullptr);
  SettingsPath = std::string(pattern) + "/settings.ini";
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  if (size > 65536) return -1;
  const std::string_view bytes(reinterpret_cast<const char*>(data), size);
  WriteSettings(bytes);

  const std::u16string path(SettingsPath.begin(), SettingsPath.end());
  const char16_t* holder = path.c_str();
  PluginExecKZ3(&holder, Record.data());
  FUZZ_CHECK(PluginErrKZ3() == nullptr);
  FUZZ_CHECK(FileHolds(bytes));

  const settings::SetupValues setup =
      settings::ReadSetup(ini::ModelFromBytes(std::string(bytes), settings::SetupQuery()), LocaleDecimalSeparator());
  FUZZ_CHECK(testing_support::CheckGeneratedRecord(setup, Record.data(), Pattern.data(), RecordSize).empty());
  std::int32_t rows = 0, cols = 0;
  std::memcpy(&rows, Record.data() + MEROVANE_OFFSET_ROW_COUNT, 4);
  std::memcpy(&cols, Record.data() + MEROVANE_OFFSET_COL_COUNT, 4);

  // Back to the pattern for the next input.
  std::memcpy(Record.data(), Pattern.data(), MEROVANE_OFFSET_POINTS);
  for (int i = 0; i < rows; ++i) {
    std::memcpy(Record.data() + MEROVANE_POINT_OFFSET(i, 0), Pattern.data() + MEROVANE_POINT_OFFSET(i, 0),
                MEROVANE_POINT_SIZE * static_cast<std::size_t>(cols));
  }
  return 0;
}
