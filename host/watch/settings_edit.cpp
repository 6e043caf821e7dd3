/*
 * Reads a settings file and fingerprints its bytes with SHA-256, and edits or replaces it only
 * while that fingerprint still matches. WithSettingValue parses the bytes with the ini library,
 * asking for one key of the Setup section. It then splices new bytes at offsets mapped from the
 * text's code units: over the old value, after the section's last pair, or as a new section at the
 * end. The two writers resolve a link to its final target, reread it and compare fingerprints
 * before editing. They then hand the result to ReplaceIfUnchanged with a check that recomputes the
 * fingerprint. On a mismatch at either point they return Conflict with the file as it is.
 */
#include "watch/settings_edit.h"

#include <openssl/evp.h>

#include <optional>

#include "core/file_write.h"
#include "core/utf_text.h"
#include "ini_file.h"
#include "ini_load.h"
#include "ini_parse.h"
#include "ini_text.h"
#include "setup.h"

namespace fs = std::filesystem;

namespace {

// The reader trims every code unit up to U+0020 off a name or a value and
// splits lines at CR and LF, so a name or value written back must have none
// at its ends and no control character inside to be read back as written.
void CheckReadsBack(std::string_view what, std::string_view text) {
  if (!Utf16FromUtf8(text)) throw SettingEditError(std::string(what) + " is not valid UTF-8");
  for (const char c : text) {
    // UTF-8 lead and continuation bytes are all 0x80 or above, so only ASCII controls trip this
    // test: a tab (0x09) or a CR (0x0D) is refused.
    if (static_cast<unsigned char>(c) < 0x20) {
      throw SettingEditError(std::string(what) + " holds a line break or another control character");
    }
  }
  // Only the space is tested here, because the loop above already refused every other unit the
  // reader trims.
  if (!text.empty() && (text.front() == ' ' || text.back() == ' ')) {
    throw SettingEditError(std::string(what) + " has blanks at its ends, which the reader drops");
  }
}

void CheckKey(std::string_view key) {
  if (key.empty()) throw SettingEditError("the key is empty");
  CheckReadsBack("the key", key);
  if (key.find('=') != std::string_view::npos) throw SettingEditError("the key holds \"=\"");
  if (key.front() == ';' || key.front() == '[') {
    throw SettingEditError("the key starts with \"" + std::string(1, key.front()) +
                           "\", which makes its line a comment or a section header");
  }
}

// `utf8` (well-formed) in the code units of `encoding`.
std::string Encoded(std::string_view utf8, ini::Encoding encoding) {
  // Nothing is added for a BOM: every edit lands at or after TextBegin, so the file's own mark
  // stays.
  if (encoding == ini::Encoding::Utf8 || encoding == ini::Encoding::Utf8Bom) return std::string(utf8);
  const bool big_endian = encoding == ini::Encoding::Utf16BE;
  // The dereference relies on callers passing text that CheckReadsBack accepted, or ASCII such as
  // "[Setup]" and the line ending.
  const std::u16string units = *Utf16FromUtf8(utf8);
  std::string bytes;
  for (const char16_t unit : units) {
    const char high = static_cast<char>(unit >> 8), low = static_cast<char>(unit & 0xFF);
    // Any encoding other than Utf16BE takes the little-endian order: 'é' (U+00E9) gives E9 00 in
    // LE and 00 E9 in BE.
    bytes += big_endian ? high : low;
    bytes += big_endian ? low : high;
  }
  return bytes;
}

// The file's own line ending: the first one its text uses, LF when it has none.
std::string_view LineEndingOf(const ini::Text& text) {
  return ini::WithUnits(text, [](const auto& units) -> std::string_view {
    for (std::size_t k = 0; k < units.size(); ++k) {
      if (units[k] == u'\n') return "\n";
      // "a=1\r\nb=2" gives "\r\n"; a CR that is last or is followed by anything but LF gives "\r".
      if (units[k] == u'\r') return k + 1 < units.size() && units[k + 1] == u'\n' ? "\r\n" : "\r";
    }
    return "\n";
  });
}

// Where a new pair goes in the section that starts on line `header_line`:
// the code unit after the line break of its last pair (or of its header).
// `needs_break_before` is set when that line is the text's last and has no
// line break.
std::size_t AfterLastPair(const ini::Text& text, std::uint32_t header_line, bool& needs_break_before) {
  std::size_t last_end = 0;
  bool inside = false;
  ini::ForEachLine(text, [&](const ini::Line& line) {
    if (line.Kind == ini::LineKind::Header) {
      // A later header with another number ends the section, so pairs of a second [Setup] further
      // down never move last_end.
      inside = line.Number == header_line;
      if (inside) last_end = line.Whole.End;
    } else if (inside && line.Kind == ini::LineKind::Pair) {
      last_end = line.Whole.End;
    }
  });
  return ini::WithUnits(text, [&](const auto& units) {
    std::size_t at = last_end;
    while (at < units.size() && units[at] != u'\r' && units[at] != u'\n') ++at;
    needs_break_before = at == units.size();
    // A CRLF is stepped over as one break, so the new pair never lands between its CR and its LF.
    if (at < units.size() && units[at] == u'\r') {
      ++at;
      if (at < units.size() && units[at] == u'\n') ++at;
    } else if (at < units.size()) {
      ++at;  // a lone LF
    }
    return at;
  });
}

bool EndsWithLineBreak(const ini::Text& text) {
  return ini::WithUnits(text, [](const auto& units) {
    return units.size() > 0 && (units[units.size() - 1] == u'\r' || units[units.size() - 1] == u'\n');
  });
}

}  // namespace

std::string SettingsFingerprint(std::string_view bytes) {
  unsigned char digest[EVP_MAX_MD_SIZE];
  unsigned int length = 0;
  // EVP_Digest returns 1 on success; SHA-256 fills 32 bytes, which give 64 lower-case hex
  // characters.
  if (EVP_Digest(bytes.data(), bytes.size(), digest, &length, EVP_sha256(), nullptr) != 1) {
    throw HostError("cannot compute a SHA-256 fingerprint");
  }
  static constexpr char Hex[] = "0123456789abcdef";
  std::string hex;
  for (unsigned int k = 0; k < length; ++k) {
    hex += Hex[digest[k] >> 4];
    hex += Hex[digest[k] & 0xF];
  }
  return hex;
}

SettingsFileText ReadSettingsFileText(const fs::path& file) {
  std::error_code error;
  // The error code is not checked: if the status query fails, the read below reports its own
  // reason.
  if (fs::is_directory(file, error)) throw HostError("cannot read settings file " + file.string() + ": it is a folder");
  std::optional<std::string> bytes;
  try {
    bytes = ini::ReadSettingsFile(file.string());
  } catch (const ini::LoadError& load_error) {
    throw HostError(load_error.what());
  }
  // No file gives empty Bytes, Exists false and an empty Fingerprint, which is what an empty
  // expected fingerprint compares equal to.
  if (!bytes) return {};
  SettingsFileText text{std::move(*bytes), true, {}};
  text.Fingerprint = SettingsFingerprint(text.Bytes);
  return text;
}

std::string WithSettingValue(std::string_view bytes, std::string_view key, std::string_view value) {
  CheckKey(key);
  CheckReadsBack("the value", value);
  const std::u16string key16 = *Utf16FromUtf8(key);
  const std::u16string_view keys[] = {key16};
  const ini::Query query = ini::MakeQuery(settings::SetupSectionName, keys);
  const ini::Model model = ini::ModelFromBytes(std::string(bytes), query);
  // The message gives the byte offset, counted by the parser, of the first bad sequence.
  if (model.Info.InvalidUtf8Offset) {
    throw SettingEditError("the file is not valid UTF-8 (byte " + std::to_string(*model.Info.InvalidUtf8Offset) +
                           "), so the library reads nothing of it; mend it in an editor first");
  }
  const ini::Text text = ini::TextOf(model);
  // Maps a code-unit index to a byte offset: with TextBegin 2 (a UTF-16 BOM), unit 5 is byte 12;
  // in UTF-8 it is byte TextBegin + 5.
  const auto byte_at = [&](std::size_t unit) { return model.TextBegin + (text.Wide() ? 2 * unit : unit); };
  const std::string_view eol = LineEndingOf(text);
  const std::string pair = std::string(key) + "=" + std::string(value);

  std::string edited(bytes);
  if (model.Found && model.Found->Keys[0]) {
    const ini::Span old_value = model.Found->Keys[0]->Value;
    // Only the value's span changes; the key's spelling and letter case, the "=" and whatever lies
    // outside the span stay as they were.
    edited.replace(byte_at(old_value.Begin), byte_at(old_value.End) - byte_at(old_value.Begin),
                   Encoded(value, model.Info.Enc));
  } else if (model.Found) {
    bool needs_break_before = false;
    const std::size_t at = AfterLastPair(text, model.Found->Line, needs_break_before);
    // When the section's line is the file's last and has no break, the break goes before the pair,
    // so the file still ends without one: "k=1" becomes "k=1\nn=v".
    const std::string added = needs_break_before ? std::string(eol) + pair : pair + std::string(eol);
    edited.insert(byte_at(at), Encoded(added, model.Info.Enc));
  } else {
    // An empty text gets no leading break; a text ending in "x=1" without a break gets one before
    // "[Setup]".
    const bool needs_break_before = text.Size() > 0 && !EndsWithLineBreak(text);
    const std::string added =
        (needs_break_before ? std::string(eol) : "") + "[Setup]" + std::string(eol) + pair + std::string(eol);
    edited.insert(byte_at(text.Size()), Encoded(added, model.Info.Enc));
  }
  return edited;
}

namespace {

// A link is written through to its final target, so that the link stays.
fs::path WrittenTarget(const fs::path& file) {
  fs::path target = file;
  std::error_code error;
  if (fs::is_symlink(file, error)) {
    // canonical follows every link in the chain and fails when the final target does not exist.
    target = fs::canonical(file, error);
    if (error) throw HostError("cannot write " + file.string() + ": it is a link to a file that does not exist");
  }
  return target;
}

SettingWriteResult ReplaceWith(const fs::path& target, const std::string& shown, std::string edited,
                               std::string_view expected_fingerprint) {
  const ExpectedFile is_expected = [&](const std::optional<std::string>& bytes) {
    // A present file passes only with the expected fingerprint; an absent one passes only when the
    // expected fingerprint is empty.
    return bytes ? SettingsFingerprint(*bytes) == expected_fingerprint : expected_fingerprint.empty();
  };
  if (ReplaceIfUnchanged(target, shown, edited, is_expected) == Replacement::FileChanged) {
    // Saved by another program since it was read: the file as it is now.
    try {
      return {SettingWrite::Conflict, ReadSettingsFileText(target)};
    } catch (const HostError&) {
      // Reread failures are not thrown: the caller still gets Conflict, with an empty,
      // non-existing text.
      return {SettingWrite::Conflict, SettingsFileText{}};  // being written (locked) or gone meanwhile
    }
  }
  SettingsFileText written{std::move(edited), true, {}};
  // The caller can pass this fingerprint as the expected one for its next write without rereading.
  written.Fingerprint = SettingsFingerprint(written.Bytes);
  return {SettingWrite::Written, std::move(written)};
}

}  // namespace

SettingWriteResult WriteSettingValue(const fs::path& file, std::string_view key, std::string_view value,
                                     std::string_view expected_fingerprint) {
  const std::string shown = file.string();
  const fs::path target = WrittenTarget(file);
  SettingsFileText now = ReadSettingsFileText(target);
  // This first check refuses before any edit is made; ReplaceWith checks again just before the
  // exchange.
  if (now.Fingerprint != expected_fingerprint) return {SettingWrite::Conflict, std::move(now)};
  std::string edited;
  try {
    edited = WithSettingValue(now.Bytes, key, value);
  } catch (const SettingEditError& edit_error) {
    // The same error type is rethrown, now naming the key and the path as given rather than the
    // link's target.
    throw SettingEditError("cannot set " + std::string(key) + " in " + shown + ": " + edit_error.what());
  }
  return ReplaceWith(target, shown, std::move(edited), expected_fingerprint);
}

SettingWriteResult WriteSettingsBytes(const fs::path& file, std::string bytes, std::string_view expected_fingerprint) {
  const fs::path target = WrittenTarget(file);
  SettingsFileText now = ReadSettingsFileText(target);
  if (now.Fingerprint != expected_fingerprint) return {SettingWrite::Conflict, std::move(now)};
  // Unlike WriteSettingValue, the bytes are written as given: no key or UTF-8 checks are made.
  return ReplaceWith(target, file.string(), std::move(bytes), expected_fingerprint);
}
