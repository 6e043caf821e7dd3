// File-level findings about the bytes of a settings file and their text.
#include <algorithm>
#include <cstdio>

#include "diagnostics/diagnostics_context.h"

namespace diagnostics {
namespace {

std::string Hex(unsigned byte) {
  char text[8];
  std::snprintf(text, sizeof text, "0x%02X", byte);
  return text;
}

// The line of the text on which byte `offset` lies: line breaks are CR LF, a
// lone CR or a lone LF, as the reader splits lines.
std::uint32_t LineOfByte(std::string_view bytes, std::size_t offset) {
  std::uint32_t line = 1;
  for (std::size_t i = 0; i < offset && i < bytes.size(); ++i) {
    if (bytes[i] == '\n' || (bytes[i] == '\r' && (i + 1 >= bytes.size() || bytes[i + 1] != '\n'))) ++line;
  }
  return line;
}

// A text without a byte-order mark whose every other byte is zero is UTF-16.
// Settings files are mostly ASCII, so most pairs of the first kilobyte show
// the zero on the same side. Returns "little-endian", "big-endian" or empty.
std::string Utf16WithoutMark(std::string_view bytes) {
  const std::size_t pairs = std::min<std::size_t>(bytes.size(), 1024) / 2;
  if (pairs == 0) return {};
  std::size_t little = 0, big = 0;
  for (std::size_t k = 0; k < pairs; ++k) {
    const char first = bytes[2 * k], second = bytes[2 * k + 1];
    if (first != 0 && second == 0) ++little;
    if (first == 0 && second != 0) ++big;
  }
  if (2 * little >= pairs && little > big) return "little-endian";
  if (2 * big >= pairs && big > little) return "big-endian";
  return {};
}

// Byte offset of the U+0000 that ended the text.
std::optional<std::size_t> NulByteOffset(std::string_view bytes, ini::Encoding encoding) {
  switch (encoding) {
    case ini::Encoding::Utf8:
    case ini::Encoding::Utf8Bom: {
      const std::size_t at = bytes.find('\0');
      if (at != std::string_view::npos) return at;
      break;
    }
    case ini::Encoding::Utf16LE:
    case ini::Encoding::Utf16BE:
      for (std::size_t at = 2; at + 1 < bytes.size(); at += 2) {
        if (bytes[at] == 0 && bytes[at + 1] == 0) return at;
      }
      break;
  }
  return std::nullopt;
}

}  // namespace

bool TextUnreadable(const Context& c) {
  for (const SettingsFinding& finding : c.Out.Findings) {
    if (finding.Code == "invalid-utf8" || finding.Code == "utf16-without-mark") return true;
  }
  return false;
}

void FindEncodingProblems(const Context& c) {
  const ini::TextInfo& info = c.Model.Info;
  if (info.Enc == ini::Encoding::Utf8) {
    if (const std::string order = Utf16WithoutMark(c.Bytes); !order.empty()) {
      SettingsFinding finding{"utf16-without-mark", 1, 0,
                              "the file looks like UTF-16 " + order +
                                  " text without a byte-order mark: the library reads it as UTF-8, where its first "
                                  "zero byte ends the text, so every key takes its default; save it as UTF-8, or as "
                                  "UTF-16 with a byte-order mark",
                              {}, {}};
      c.Out.Findings.push_back(std::move(finding));
      return;  // the bad bytes and the early end that follow are this one fault
    }
  }
  if (info.InvalidUtf8Offset) {
    const std::size_t offset = *info.InvalidUtf8Offset;
    const unsigned byte = static_cast<unsigned char>(c.Bytes[offset]);
    c.Out.Findings.push_back(SettingsFinding{
        "invalid-utf8", LineOfByte(c.Bytes, offset), offset,
        "byte " + Hex(byte) + " at offset " + std::to_string(offset) +
            " is not valid UTF-8, so the library reads the whole file as empty and every key takes its default; a "
            "character saved in another encoding (such as Latin-1)? Save the file as UTF-8",
        {}, {}});
  }
  if (info.NulLine) {
    const std::optional<std::size_t> offset = NulByteOffset(c.Bytes, info.Enc);
    std::string message;
    if (info.Enc == ini::Encoding::Utf16LE && c.Bytes.substr(0, 4) == std::string_view("\xFF\xFE\0\0", 4)) {
      message = "the file starts with the UTF-32 mark FF FE 00 00, which the library reads as the UTF-16 mark "
                "followed by a U+0000 character: the text ends at once and every key takes its default; save it as "
                "UTF-8 or UTF-16";
    } else {
      message = "a U+0000 (zero) character ends the text here: the library reads nothing after it";
      if (offset) message += " (the " + std::to_string(c.Bytes.size() - *offset - 1) + " bytes after it are not read)";
    }
    c.Out.Findings.push_back(SettingsFinding{"nul-ends-text", *info.NulLine, offset, std::move(message), {}, {}});
  }
}

}  // namespace diagnostics
