// The library's exports: the generation entry, its error message and the
// identification of the plug-in.
#include <climits>
#include <cstdint>
#include <cstring>
#include <exception>
#include <new>
#include <optional>
#include <string>
#include <string_view>

#include <unicode/ustring.h>

#include "ini_file.h"
#include "ini_load.h"
#include "ini_text.h"
#include "merovane.h"
#include "uExecute.h"
#include "uPass.h"
#include "uRegLoad.h"

namespace {

// Strings handed to the host live in the library image.
constexpr char16_t DisplayString[] = u"\"Merovane\",9";
constexpr char16_t TagString[] = u"QV3";
constexpr char16_t CodeString[] = u"-MRVN";
constexpr char16_t KeyString[] = u"Q7mR2vXk9PdLw4TzH8nBc3YfJ6sGa5Ue";
constexpr char16_t IdentString[] = u"PG_Merov";
static_assert(sizeof KeyString / sizeof KeyString[0] == 33, "the key has 32 characters");

const MerovaneUnit* AsUnits(const char16_t* s) { return reinterpret_cast<const MerovaneUnit*>(s); }

// The failure of this thread's latest PluginExecKZ3 call, if it failed, as
// NUL-terminated UTF-16. Plain arrays, with no destructor: glibc unloads no
// library while a thread-local destructor of it is pending, so a
// thread_local string would keep the library in memory for as long as the
// thread lives, and the host's dlclose and dlopen would get the old image.
constexpr std::size_t ErrorCapacity = 1024;  // code units, the terminating zero included
thread_local char16_t LastError[ErrorCapacity];
thread_local bool LastCallFailed = false;

// UTF-16 length of UTF-8 text (an ill-formed byte becomes one U+FFFD).
std::size_t Utf16Length(std::string_view utf8) {
  if (utf8.size() > static_cast<std::size_t>(INT32_MAX)) return SIZE_MAX;
  int32_t length = 0;
  UErrorCode status = U_ZERO_ERROR;
  u_strFromUTF8WithSub(nullptr, 0, &length, utf8.data(), static_cast<int32_t>(utf8.size()), 0xFFFD, nullptr, &status);
  return U_SUCCESS(status) || status == U_BUFFER_OVERFLOW_ERROR ? static_cast<std::size_t>(length) : SIZE_MAX;
}

bool IsContinuationByte(char c) { return (static_cast<unsigned char>(c) & 0xC0) == 0x80; }

// Bytes in the longest start of `utf8` that is whole characters and at most
// `units` UTF-16 units long.
std::size_t HeadWithin(std::string_view utf8, std::size_t units) {
  std::size_t end = 0;
  std::size_t used = 0;
  while (end < utf8.size()) {
    std::size_t next = end + 1;
    while (next < utf8.size() && IsContinuationByte(utf8[next])) ++next;
    const std::size_t cost = Utf16Length(utf8.substr(end, next - end));
    if (cost > units - used) break;
    used += cost;
    end = next;
  }
  return end;
}

// Where the longest end of `utf8` that is whole characters and at most
// `units` UTF-16 units long begins.
std::size_t TailWithin(std::string_view utf8, std::size_t units) {
  std::size_t start = utf8.size();
  std::size_t used = 0;
  while (start > 0) {
    std::size_t previous = start - 1;
    while (previous > 0 && IsContinuationByte(utf8[previous])) --previous;
    const std::size_t cost = Utf16Length(utf8.substr(previous, start - previous));
    if (cost > units - used) break;
    used += cost;
    start = previous;
  }
  return start;
}

// Writes `utf8` into LastError from `at`, as much of it as fits before the
// terminating zero's place. Returns where the next text goes.
std::size_t Put(std::size_t at, std::string_view utf8) {
  const std::size_t room = ErrorCapacity - 1 - at;
  std::size_t length = Utf16Length(utf8);
  if (length > room) {
    utf8 = utf8.substr(0, HeadWithin(utf8, room));
    length = Utf16Length(utf8);
    if (length > room) return at;
  }
  int32_t written = 0;
  UErrorCode status = U_ZERO_ERROR;
  u_strFromUTF8WithSub(LastError + at, static_cast<int32_t>(room), &written, utf8.data(),
                       static_cast<int32_t>(utf8.size()), 0xFFFD, nullptr, &status);
  return U_SUCCESS(status) ? at + static_cast<std::size_t>(written) : at;
}

// Records the message `before` + `path` + `after` (UTF-8). A message too
// long for LastError keeps the words and shortens the path in its middle to
// its start, "…" and its end, which holds the file's name.
void RecordFailure(std::string_view before, std::string_view path, std::string_view after) noexcept {
  LastCallFailed = true;
  constexpr std::size_t room = ErrorCapacity - 1;
  constexpr std::string_view ellipsis = "\u2026";
  const std::size_t before_length = Utf16Length(before);
  const std::size_t after_length = Utf16Length(after);
  const std::size_t words =
      before_length <= room && after_length <= room - before_length ? before_length + after_length : room;
  std::size_t at = Put(0, before);
  if (Utf16Length(path) <= room - words) {
    at = Put(at, path);
  } else if (words < room - 1) {
    // A third of the room for the path's start, the rest for its end.
    const std::size_t for_path = room - words - 1;
    const std::size_t head = HeadWithin(path, for_path / 3);
    const std::size_t tail = TailWithin(path, for_path - Utf16Length(path.substr(0, head)));
    at = Put(at, path.substr(0, head));
    at = Put(at, ellipsis);
    at = Put(at, path.substr(tail));
  }
  at = Put(at, after);
  LastError[at] = u'\0';
}

void RecordFailure(const ini::LoadError& error) noexcept {
  const std::string_view message = error.what();
  const std::size_t path_end = error.PathOffset + error.AbsolutePath.size();
  RecordFailure(message.substr(0, error.PathOffset), message.substr(error.PathOffset, error.AbsolutePath.size()),
                message.substr(path_end));
}

// Memory ran out while the settings were loaded. Spelling the path needs a
// little memory too, which a failed large request usually leaves.
void RecordOutOfMemory(std::u16string_view path) noexcept {
  try {
    const std::optional<std::string> utf8 = ini::ToUtf8(path);
    if (utf8 && !utf8->empty()) {
      RecordFailure("cannot read settings file ", ini::AbsolutePathForMessage(*utf8), ": not enough memory");
      return;
    }
  } catch (...) {
    // below: the message without the path
  }
  RecordFailure("settings could not be loaded: not enough memory", {}, {});
}

// Copies the host's path: every code unit before the first zero unit, read
// once each and exactly as stored.
std::u16string CopyPath(const void* path_holder) {
  const unsigned char* path = nullptr;
  std::memcpy(&path, path_holder, sizeof path);
  std::u16string copy;
  if (path == nullptr) return copy;
  for (std::size_t i = 0;; ++i) {
    char16_t unit;
    std::memcpy(&unit, path + 2 * i, sizeof unit);
    if (unit == 0) return copy;
    copy.push_back(unit);
  }
}

}  // namespace

extern "C" {

MEROVANE_EXPORT void MEROVANE_CALL PluginExecKZ3(const void* path_holder, void* grid) {
  // No exception may reach a C host: it would abort the host's process.
  std::u16string path;
  try {
    path = CopyPath(path_holder);
    const SetupValues setup = RegLoad(path);
    Execute(setup, CSGrid(grid));
    LastCallFailed = false;
  } catch (const ini::LoadError& error) {
    RecordFailure(error);
  } catch (const std::bad_alloc&) {
    RecordOutOfMemory(path);
  } catch (const std::exception& error) {
    RecordFailure(error.what(), {}, {});
  } catch (...) {
    RecordFailure("settings could not be loaded: unexpected failure", {}, {});
  }
}

MEROVANE_EXPORT const MerovaneUnit* MEROVANE_CALL PluginErrKZ3(void) {
  return LastCallFailed ? AsUnits(LastError) : nullptr;
}

MEROVANE_EXPORT const MerovaneUnit* MEROVANE_CALL PluginNameKZ3(void) { return AsUnits(DisplayString); }

MEROVANE_EXPORT uint8_t MEROVANE_CALL PluginRgstKZ3(const MerovaneUnit** tag_out, const MerovaneUnit** code_out,
                                                    const MerovaneUnit** key_out, const MerovaneUnit** ident_out,
                                                    int32_t* value_out, double* date_out) {
  // The cells need no alignment of their own.
  const MerovaneUnit* const addresses[4] = {AsUnits(TagString), AsUnits(CodeString), AsUnits(KeyString),
                                            AsUnits(IdentString)};
  std::memcpy(tag_out, &addresses[0], sizeof addresses[0]);
  std::memcpy(code_out, &addresses[1], sizeof addresses[1]);
  std::memcpy(key_out, &addresses[2], sizeof addresses[2]);
  std::memcpy(ident_out, &addresses[3], sizeof addresses[3]);
  const int32_t zero = 0;
  std::memcpy(value_out, &zero, sizeof zero);
  const double stamp = MerovDate();
  std::memcpy(date_out, &stamp, sizeof stamp);
  return 0;
}

}  // extern "C"
