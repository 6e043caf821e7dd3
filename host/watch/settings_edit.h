// Editing one value of a settings file in place, and writing the file back
// atomically. Everything but the value's text stays byte for byte: comments,
// other sections and keys, lines the reader skips, the byte-order mark, the
// encoding (UTF-8, UTF-8 with BOM, UTF-16 LE/BE with BOM) and the line
// endings. The key found is the one the library reads: the first pair of
// that name, letter case disregarded as the reader disregards it, in the
// first [Setup] section.
#pragma once

#include <filesystem>
#include <string>
#include <string_view>

#include "core/host_error.h"

// A value, a key or a file that cannot be edited as asked (a line break in
// the value, a file that is not valid UTF-8, ...). what() is the reason; a
// caller that names the file adds it. Derived from HostError so that a
// command's usual catch reports it.
struct SettingEditError : HostError {
  using HostError::HostError;
};

struct SettingsFileText {
  std::string Bytes;        // the file's bytes as read (empty and Exists=false when there is no file yet)
  bool Exists = false;
  std::string Fingerprint;  // SHA-256 of Bytes in lower-case hex; empty when there is no file
};

// The fingerprint of `bytes` as ReadSettingsFileText gives it for a file holding them.
std::string SettingsFingerprint(std::string_view bytes);

// Reads the file the way the library does (following links, a shared lock
// without waiting). A path naming nothing gives Exists=false. Throws
// HostError naming the file and the reason (a folder, locked by another
// process, unreadable, ...).
SettingsFileText ReadSettingsFileText(const std::filesystem::path& file);

// `bytes` with `key`'s value in the first [Setup] section replaced (or the
// key added after the section's last pair, or a [Setup] section added at the
// end), everything else byte for byte, in the file's own encoding and line
// ending (the first one the file uses; LF in a file without one). `key` and
// `value` are UTF-8. A "; comment" after a value is part of the value to the
// reader, so it is replaced with it. Throws SettingEditError when the
// reader would not read `value` back as given (a line break or another
// control character, blanks at either end, not UTF-8), when `key` is not a
// name the reader can find (empty, "=" in it, blanks at either end, ...), or
// when the reader sees no text in `bytes` to edit (not valid UTF-8, or a
// U+0000 before the place the edit goes).
std::string WithSettingValue(std::string_view bytes, std::string_view key, std::string_view value);

enum class SettingWrite { Written, Conflict };

struct SettingWriteResult {
  SettingWrite Outcome;
  SettingsFileText Now;  // the file after the write, or as it is (on a conflict)
};

// Sets `key` to `value` in `file` (see WithSettingValue), creating the file
// when there is none. Refused (Conflict, nothing written) when the file's
// bytes no longer match `expected_fingerprint` (empty: "no file yet"), also
// when another program saves it while the edit is being written: a
// temporary file in the same folder is written, given the file's mode (and
// owner, where allowed) and flushed with fsync; then the file is checked
// again (its bytes, and no other program's write lock on it) and exchanged
// with the temporary, and the file that came out must be the very one
// checked, unchanged (device, inode, size, modification time, bytes), or it
// is put back and the edit refused. A save that lands after the exchange
// replaces the edit, as any later save does. The folder is flushed last. A
// failure on the way removes the temporary file and leaves the file as it
// was. A file this process may not write is refused, although the folder's
// permission would let the rename replace it. A link is written through: its
// final target is replaced and the link stays a link (a link to nothing is
// refused). Throws SettingEditError (see WithSettingValue) or HostError on
// I/O errors, the message naming the file and the reason.
SettingWriteResult WriteSettingValue(const std::filesystem::path& file, std::string_view key,
                                     std::string_view value, std::string_view expected_fingerprint);

// Replaces the whole of `file` with `bytes`, refused and written exactly as
// WriteSettingValue is (the same fingerprint checks, links, mode, owner and
// flushes): for a caller that made the edited text itself, or puts back
// bytes it wrote before.
SettingWriteResult WriteSettingsBytes(const std::filesystem::path& file, std::string bytes,
                                      std::string_view expected_fingerprint);
