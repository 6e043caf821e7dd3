// The library's exports: the generation entry, its error message and the
// identification of the plug-in.
#include <cstring>
#include <exception>
#include <string>

#include <unicode/ustring.h>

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

// The failure of this thread's latest PluginExecKZ3 call, if it failed.
thread_local std::u16string LastError;
thread_local bool LastCallFailed = false;

void RecordFailure(const char* utf8_message) {
  LastCallFailed = true;
  LastError.assign(std::strlen(utf8_message) + 1, u'\0');
  int32_t length = 0;
  UErrorCode status = U_ZERO_ERROR;
  u_strFromUTF8WithSub(LastError.data(), static_cast<int32_t>(LastError.size()), &length, utf8_message, -1, 0xFFFD,
                       nullptr, &status);
  LastError.resize(U_SUCCESS(status) ? static_cast<std::size_t>(length) : 0);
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
  try {
    const SetupValues setup = RegLoad(CopyPath(path_holder));
    Execute(setup, CSGrid(grid));
    LastCallFailed = false;
  } catch (const std::exception& error) {
    RecordFailure(error.what());
  } catch (...) {
    RecordFailure("settings could not be loaded: unexpected failure");
  }
}

MEROVANE_EXPORT const MerovaneUnit* MEROVANE_CALL PluginErrKZ3(void) {
  return LastCallFailed ? AsUnits(LastError.c_str()) : nullptr;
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
