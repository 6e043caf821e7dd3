// Text between the host's UTF-8 (the command line, file names, messages,
// JSON) and the library's UTF-16 (the paths it is handed, the names and
// messages it returns, a settings file's text), through ICU. Every
// conversion of the host's goes through here.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

// `utf8` as UTF-16, or nothing when it is not well-formed UTF-8.
std::optional<std::u16string> Utf16FromUtf8(std::string_view utf8);

// The same for text that must be UTF-8: throws HostError("WHAT is not valid
// UTF-8"), `what` naming the text ("settings path a.ini").
std::u16string Utf16FromUtf8(std::string_view utf8, std::string_view what);

// `units` as UTF-8, each unpaired surrogate as U+FFFD.
std::string Utf8FromUtf16(std::u16string_view units);

// The same for zero-terminated UTF-16 in 16-bit units, as the library
// returns its names and messages; empty for null.
std::string Utf8FromUtf16(const std::uint16_t* units);

// `bytes` with each ill-formed part (a maximal part of a sequence that
// cannot go on) replaced by U+FFFD, as a JSON writer that replaces them
// would: text that any UTF-8 reader takes.
std::string WellFormedUtf8(std::string_view bytes);
