#include "watch/settings_edit.h"

#include <fcntl.h>
#include <openssl/evp.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <optional>
#include <random>
#include <utility>

#include "core/temporary_files.h"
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
    if (static_cast<unsigned char>(c) < 0x20) {
      throw SettingEditError(std::string(what) + " holds a line break or another control character");
    }
  }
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
  if (encoding == ini::Encoding::Utf8 || encoding == ini::Encoding::Utf8Bom) return std::string(utf8);
  const bool big_endian = encoding == ini::Encoding::Utf16BE;
  const std::u16string units = *Utf16FromUtf8(utf8);
  std::string bytes;
  for (const char16_t unit : units) {
    const char high = static_cast<char>(unit >> 8), low = static_cast<char>(unit & 0xFF);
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

std::string ErrnoText() { return std::strerror(errno); }

// Closes a descriptor on every path.
struct Descriptor {
  int Fd = -1;
  ~Descriptor() {
    if (Fd >= 0) ::close(Fd);
  }
};

// The new file beside the settings file, removed on every path out (and on
// SIGINT or SIGTERM) unless it was put in place.
struct TemporaryBeside {
  fs::path Path;
  Descriptor File;
  RemovedOnSignal OnSignal;
  bool Kept = false;
  ~TemporaryBeside() {
    if (!Kept && !Path.empty()) ::unlink(Path.c_str());
  }
};

// A file's bytes and what it was when read: the device, inode, size and
// modification time tell another file, or the same file written since, from
// it. Locked: another program holds a write lock on it (it is being saved).
struct FileAsItIs {
  std::string Bytes;
  struct stat Info {};
  bool Locked = false;
};

bool SameFile(const struct stat& a, const struct stat& b) {
  return a.st_dev == b.st_dev && a.st_ino == b.st_ino && a.st_size == b.st_size &&
         a.st_mtim.tv_sec == b.st_mtim.tv_sec && a.st_mtim.tv_nsec == b.st_mtim.tv_nsec;
}

// The file at `path` as it is now, read through one descriptor, or nothing
// when the path names nothing. `fail` reports any other error.
template <typename Fail>
std::optional<FileAsItIs> ReadAsItIs(const fs::path& path, const Fail& fail) {
  Descriptor file{::open(path.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC | O_NOCTTY)};
  if (file.Fd < 0) {
    if (errno == ENOENT) return std::nullopt;
    fail(ErrnoText());
  }
  FileAsItIs now;
  if (::fstat(file.Fd, &now.Info) != 0) fail(ErrnoText());
  if (!S_ISREG(now.Info.st_mode)) fail("it is no longer a regular file");
  // An open file description lock: closing this descriptor drops it and no
  // record lock the process holds elsewhere.
  struct flock lock {};
  lock.l_type = F_RDLCK;
  lock.l_whence = SEEK_SET;
  if (::fcntl(file.Fd, F_OFD_SETLK, &lock) != 0) now.Locked = errno == EAGAIN || errno == EACCES;
  char buffer[8192];
  for (;;) {
    const ssize_t got = ::read(file.Fd, buffer, sizeof buffer);
    if (got < 0 && errno == EINTR) continue;
    if (got < 0) fail(ErrnoText());
    if (got == 0) break;
    now.Bytes.append(buffer, static_cast<std::size_t>(got));
  }
  return now;
}

// Whether `now` is the file the edit was made from: its fingerprint is
// `expected` ("" for no file) and nobody is writing it.
bool IsUnchanged(const std::optional<FileAsItIs>& now, std::string_view expected) {
  if (!now) return expected.empty();
  return !now->Locked && SettingsFingerprint(now->Bytes) == expected;
}

enum class Replacement { Done, FileChanged };

// Writes `bytes` to a new file beside `target` and puts it in place of
// `target`, unless `target` is no longer the file whose bytes have
// `expected_fingerprint` ("": no file). The new file is written and flushed
// first; then the file is checked (its bytes, and whether another program
// holds a write lock), and the new one exchanged with it (renameat2
// RENAME_EXCHANGE), so that the file that came out can be checked again: it
// must be the very file checked, unchanged. An editor's save that landed
// before the exchange (by a rename, or in place) is then put back, and the
// edit is refused; one that lands after it replaces the edit, as a later
// save does. A file that did not exist is put in place only if none has
// appeared (RENAME_NOREPLACE). Where the file system has neither, the last
// check is a stat and compare right before rename().
Replacement ReplaceIfUnchanged(const fs::path& target, const std::string& shown, const std::string& bytes,
                               std::string_view expected_fingerprint) {
  const auto fail = [&](const std::string& reason) { throw HostError("cannot write " + shown + ": " + reason); };
  struct stat old_info {};
  const bool existed = ::stat(target.c_str(), &old_info) == 0;
  if (!existed && errno != ENOENT) fail(ErrnoText());
  // The rename needs only the folder's permission: a file this process may
  // not write is refused here, as an editor refuses it.
  if (existed && ::faccessat(AT_FDCWD, target.c_str(), W_OK, AT_EACCESS) != 0) fail(ErrnoText());

  const fs::path folder = target.has_parent_path() ? target.parent_path() : fs::path(".");
  std::random_device random;
  TemporaryBeside temp;
  for (int attempt = 0; temp.File.Fd < 0; ++attempt) {
    std::string temp_name = target.filename().string();
    temp_name.insert(0, 1, '.');
    temp_name.append(".").append(std::to_string(random())).append(".tmp");
    const fs::path candidate = folder / temp_name;
    // A new settings file gets the mode the umask gives; an existing one keeps its own (set below).
    temp.File.Fd = ::open(candidate.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0666);
    if (temp.File.Fd < 0 && (errno != EEXIST || attempt == 100)) fail(ErrnoText());
    if (temp.File.Fd >= 0) {
      temp.Path = candidate;
      temp.OnSignal = RemovedOnSignal(candidate.string());
    }
  }
  if (existed) {
    // Another user's file stays theirs where this process may give it away;
    // where it may not, the file is still written, as the new owner's.
    if (old_info.st_uid != ::geteuid() || old_info.st_gid != ::getegid()) {
      if (::fchown(temp.File.Fd, old_info.st_uid, old_info.st_gid) != 0) {
        (void)!::fchown(temp.File.Fd, -1, old_info.st_gid);
      }
    }
    if (::fchmod(temp.File.Fd, old_info.st_mode & 07777) != 0) fail(ErrnoText());
  }
  for (std::size_t done = 0; done < bytes.size();) {
    const ssize_t n = ::write(temp.File.Fd, bytes.data() + done, bytes.size() - done);
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) fail(ErrnoText());
    done += static_cast<std::size_t>(n);
  }
  if (::fsync(temp.File.Fd) != 0) fail(ErrnoText());
  const int fd = std::exchange(temp.File.Fd, -1);
  if (::close(fd) != 0) fail(ErrnoText());

  // The file as it is now, after the slow part: still the one the edit was made from?
  const std::optional<FileAsItIs> checked = ReadAsItIs(target, fail);
  if (!IsUnchanged(checked, expected_fingerprint)) return Replacement::FileChanged;

  if (!checked) {
    if (::renameat2(AT_FDCWD, temp.Path.c_str(), AT_FDCWD, target.c_str(), RENAME_NOREPLACE) != 0) {
      if (errno == EEXIST) return Replacement::FileChanged;
      if (errno != EINVAL && errno != ENOSYS) fail(ErrnoText());
      struct stat last {};
      if (::lstat(target.c_str(), &last) == 0) return Replacement::FileChanged;
      if (::rename(temp.Path.c_str(), target.c_str()) != 0) fail(ErrnoText());
    }
  } else if (::renameat2(AT_FDCWD, temp.Path.c_str(), AT_FDCWD, target.c_str(), RENAME_EXCHANGE) == 0) {
    // The temporary name now holds the file that was in place. While it
    // holds another program's save, a signal must not remove it.
    temp.OnSignal.Release();
    const std::optional<FileAsItIs> replaced = ReadAsItIs(temp.Path, fail);
    if (!replaced || !SameFile(replaced->Info, checked->Info) || !IsUnchanged(replaced, expected_fingerprint)) {
      if (::renameat2(AT_FDCWD, temp.Path.c_str(), AT_FDCWD, target.c_str(), RENAME_EXCHANGE) != 0) {
        temp.Kept = true;
        fail("another program saved it meanwhile, and its save could not be put back (" + ErrnoText() +
             "): it is " + temp.Path.string());
      }
      return Replacement::FileChanged;  // the edit, now under the temporary name, goes
    }
    // The old file goes: the temporary's removal below.
  } else {
    if (errno != EINVAL && errno != ENOSYS) fail(ErrnoText());
    struct stat last {};
    if (::stat(target.c_str(), &last) != 0 || !SameFile(last, checked->Info)) return Replacement::FileChanged;
    if (::rename(temp.Path.c_str(), target.c_str()) != 0) fail(ErrnoText());
    temp.Kept = true;
  }
  if (!checked) temp.Kept = true;
  // The rename itself reaches the disk with the folder.
  Descriptor folder_fd{::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC)};
  if (folder_fd.Fd >= 0) ::fsync(folder_fd.Fd);
  return Replacement::Done;
}

}  // namespace

std::string SettingsFingerprint(std::string_view bytes) {
  unsigned char digest[EVP_MAX_MD_SIZE];
  unsigned int length = 0;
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
  if (fs::is_directory(file, error)) throw HostError("cannot read settings file " + file.string() + ": it is a folder");
  std::optional<std::string> bytes;
  try {
    bytes = ini::ReadSettingsFile(file.string());
  } catch (const ini::LoadError& load_error) {
    throw HostError(load_error.what());
  }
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
  if (model.Info.InvalidUtf8Offset) {
    throw SettingEditError("the file is not valid UTF-8 (byte " + std::to_string(*model.Info.InvalidUtf8Offset) +
                           "), so the library reads nothing of it; mend it in an editor first");
  }
  const ini::Text text = ini::TextOf(model);
  const auto byte_at = [&](std::size_t unit) { return model.TextBegin + (text.Wide() ? 2 * unit : unit); };
  const std::string_view eol = LineEndingOf(text);
  const std::string pair = std::string(key) + "=" + std::string(value);

  std::string edited(bytes);
  if (model.Found && model.Found->Keys[0]) {
    const ini::Span old_value = model.Found->Keys[0]->Value;
    edited.replace(byte_at(old_value.Begin), byte_at(old_value.End) - byte_at(old_value.Begin),
                   Encoded(value, model.Info.Enc));
  } else if (model.Found) {
    bool needs_break_before = false;
    const std::size_t at = AfterLastPair(text, model.Found->Line, needs_break_before);
    const std::string added = needs_break_before ? std::string(eol) + pair : pair + std::string(eol);
    edited.insert(byte_at(at), Encoded(added, model.Info.Enc));
  } else {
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
    target = fs::canonical(file, error);
    if (error) throw HostError("cannot write " + file.string() + ": it is a link to a file that does not exist");
  }
  return target;
}

SettingWriteResult ReplaceWith(const fs::path& target, const std::string& shown, std::string edited,
                               std::string_view expected_fingerprint) {
  if (ReplaceIfUnchanged(target, shown, edited, expected_fingerprint) == Replacement::FileChanged) {
    // Saved by another program since it was read: the file as it is now.
    try {
      return {SettingWrite::Conflict, ReadSettingsFileText(target)};
    } catch (const HostError&) {
      return {SettingWrite::Conflict, SettingsFileText{}};  // being written (locked) or gone meanwhile
    }
  }
  SettingsFileText written{std::move(edited), true, {}};
  written.Fingerprint = SettingsFingerprint(written.Bytes);
  return {SettingWrite::Written, std::move(written)};
}

}  // namespace

SettingWriteResult WriteSettingValue(const fs::path& file, std::string_view key, std::string_view value,
                                     std::string_view expected_fingerprint) {
  const std::string shown = file.string();
  const fs::path target = WrittenTarget(file);
  SettingsFileText now = ReadSettingsFileText(target);
  if (now.Fingerprint != expected_fingerprint) return {SettingWrite::Conflict, std::move(now)};
  std::string edited;
  try {
    edited = WithSettingValue(now.Bytes, key, value);
  } catch (const SettingEditError& edit_error) {
    throw SettingEditError("cannot set " + std::string(key) + " in " + shown + ": " + edit_error.what());
  }
  return ReplaceWith(target, shown, std::move(edited), expected_fingerprint);
}

SettingWriteResult WriteSettingsBytes(const fs::path& file, std::string bytes, std::string_view expected_fingerprint) {
  const fs::path target = WrittenTarget(file);
  SettingsFileText now = ReadSettingsFileText(target);
  if (now.Fingerprint != expected_fingerprint) return {SettingWrite::Conflict, std::move(now)};
  return ReplaceWith(target, file.string(), std::move(bytes), expected_fingerprint);
}
