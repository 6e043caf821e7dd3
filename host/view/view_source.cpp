#include "view/view_source.h"

#include <algorithm>
#include <exception>
#include <memory>

#include "core/terminal_text.h"
#include "core/utf_text.h"
#include "diagnostics/diagnostics.h"
#include "diagnostics/diagnostics_format.h"
#include "generation/surface.h"
#include "setup.h"

namespace {

// The key table's entry spelled `name` (exactly, as the page sends it).
const settings::SetupKey* FindKey(std::string_view name) {
  for (const settings::SetupKey& key : settings::SetupKeys) {
    if (Printable(key.Name) == name) return &key;
  }
  return nullptr;
}

std::size_t KeyIndex(const settings::SetupKey& key) { return static_cast<std::size_t>(key.Field); }

std::u16string Separator16(const ViewSource& source) {
  return Utf16FromUtf8(source.DecimalSeparator).value_or(u".");
}

// What `bytes` give each key, read as the library reads them here.
SettingsExplanation ReadAsTheLibrary(const ViewSource& source, std::string_view bytes) {
  return ExplainSettingsBytes(bytes, Separator16(source), *source.SettingsPath);
}

// The values of `keys` as `explained` reads them, spelled as the file would
// hold them (bit for bit the same value when read back).
std::vector<ValueText> ValuesOf(const SettingsExplanation& explained, const std::vector<ValueText>& keys) {
  std::vector<ValueText> values;
  for (const ValueText& wanted : keys) {
    const KeyExplanation& key = explained.Keys[KeyIndex(*FindKey(wanted.Key))];
    values.push_back({wanted.Key, key.Text});
  }
  return values;
}

// Why the reader does not take `value` for `key` where the file holds it.
std::string Refusal(const settings::SetupKey& key, std::string_view value, const KeyExplanation& read) {
  const std::string quoted = "\"" + PrintableText(value) + "\"";
  const std::string reason = read.Rejected ? read.Rejected->Reason : read.DefaultCause;
  const std::string what = key.Kind == settings::SetupKind::Float ? "a number" : "a whole number";
  return Printable(key.Name) + ": " + quoted + " is not " + what + " the settings file takes: " + reason;
}

// `bytes` with every value set, or EditRefused saying why not; each value
// must then read back from the file as the library reads it.
std::string WithValues(const ViewSource& source, std::string bytes, const std::vector<ValueText>& values) {
  for (const ValueText& value : values) {
    const settings::SetupKey* const key = FindKey(value.Key);
    if (key == nullptr) throw EditRefused("\"" + PrintableText(value.Key) + "\" is not one of the eight settings");
    try {
      bytes = WithSettingValue(bytes, value.Key, value.Text);
    } catch (const SettingEditError& error) {
      throw EditRefused(value.Key + ": \"" + PrintableText(value.Text) + "\" cannot be written: " + error.what());
    }
  }
  const SettingsExplanation read = ReadAsTheLibrary(source, bytes);
  for (const ValueText& value : values) {
    const settings::SetupKey& key = *FindKey(value.Key);
    const KeyExplanation& got = read.Keys[KeyIndex(key)];
    if (got.Source != ValueSource::File) throw EditRefused(Refusal(key, value.Text, got));
  }
  return bytes;
}

void ShowLabels(ViewSource& source) {
  const EditJournal& journal = source.Journal;
  const std::lock_guard lock(source.LabelsGuard);
  source.UndoLabel.reset();
  source.RedoLabel.reset();
  if (journal.Done > 0) source.UndoLabel = journal.Entries[journal.Done - 1].Label;
  if (journal.Done < journal.Entries.size()) source.RedoLabel = journal.Entries[journal.Done].Label;
}

void RequireSettingsFile(const ViewSource& source) {
  if (!source.SettingsPath) {
    throw EditRefused("there is no settings file to write: start the view with one (a new name creates it)");
  }
}

// Takes back (`undo`) or makes again the journal's entry next in line.
SettingWrite Replay(ViewSource& source, std::string_view fingerprint, bool undo) {
  RequireSettingsFile(source);
  const std::lock_guard editing(source.Editing);
  EditJournal& journal = source.Journal;
  if (undo ? journal.Done == 0 : journal.Done == journal.Entries.size()) {
    throw EditRefused(undo ? "there is no edit to undo" : "there is no undone edit to redo");
  }
  const JournalEntry& entry = journal.Entries[undo ? journal.Done - 1 : journal.Done];
  const SettingsFileText now = ReadSettingsFileText(*source.SettingsPath);
  if (now.Fingerprint != fingerprint) return SettingWrite::Conflict;
  const std::string& from = undo ? entry.After : entry.Before;
  const std::string& to = undo ? entry.Before : entry.After;
  // The file as the edit left it: its bytes come back whole. Saved by
  // another program since: that save stays, with the edit's values taken
  // back (or made again) in it.
  const std::string bytes =
      now.Bytes == from ? to : WithValues(source, now.Bytes, undo ? entry.ValuesBefore : entry.ValuesAfter);
  const SettingWriteResult result = WriteSettingsBytes(*source.SettingsPath, bytes, fingerprint);
  if (result.Outcome == SettingWrite::Written) {
    journal.Done = undo ? journal.Done - 1 : journal.Done + 1;
    ShowLabels(source);
  }
  RefreshView(source);
  return result.Outcome;
}

}  // namespace

void RefreshView(ViewSource& source) {
  const std::lock_guard lock(source.Refreshing);
  const ViewSnapshot before = source.State->Current();
  SettingsFileText text;
  try {
    if (source.SettingsPath) text = ReadSettingsFileText(*source.SettingsPath);
  } catch (const std::exception& error) {
    if (error.what() != before.Error) source.State->PublishError(error.what(), before.Fingerprint, before.FileExists);
    return;
  }
  const bool same_file = before.Shape && text.Fingerprint == before.Fingerprint && text.Exists == before.FileExists;
  if (same_file && before.Error.empty()) return;  // an event that changed nothing (a touch, another file's save)
  try {
    auto shape = std::make_shared<ViewShape>(MakeViewShape(GenerateSurface(*source.Library, source.SettingsPath, source.Smooth)));
    source.State->Publish(std::move(shape), text.Fingerprint, text.Exists);
  } catch (const std::exception& error) {
    if (!same_file || error.what() != before.Error) {
      source.State->PublishError(error.what(), text.Fingerprint, text.Exists);
    }
  }
}

SettingWrite EditSettings(ViewSource& source, const std::vector<ValueText>& values, std::string_view fingerprint,
                          const std::string& label) {
  RequireSettingsFile(source);
  const std::lock_guard editing(source.Editing);
  const SettingsFileText now = ReadSettingsFileText(*source.SettingsPath);
  // A stale page is told so before its value is judged: the file it edits is not this one.
  if (now.Fingerprint != fingerprint) return SettingWrite::Conflict;
  const std::string edited = WithValues(source, now.Bytes, values);
  const std::vector<ValueText> before = ValuesOf(ReadAsTheLibrary(source, now.Bytes), values);
  const SettingWriteResult result = WriteSettingsBytes(*source.SettingsPath, edited, fingerprint);
  if (result.Outcome == SettingWrite::Written && edited != now.Bytes) {
    EditJournal& journal = source.Journal;
    journal.Entries.resize(journal.Done);  // what was undone cannot be redone after a new edit
    journal.Entries.push_back({label, now.Bytes, edited, before, ValuesOf(ReadAsTheLibrary(source, edited), values)});
    std::size_t bytes = 0;
    for (const JournalEntry& entry : journal.Entries) bytes += entry.Before.size() + entry.After.size();
    while (journal.Entries.size() > 1 && (journal.Entries.size() > JournalLength || bytes > JournalBytes)) {
      bytes -= journal.Entries.front().Before.size() + journal.Entries.front().After.size();
      journal.Entries.erase(journal.Entries.begin());
    }
    journal.Done = journal.Entries.size();
    ShowLabels(source);
  }
  RefreshView(source);
  return result.Outcome;
}

SettingWrite EditSetting(ViewSource& source, std::string_view key, std::string_view value,
                         std::string_view fingerprint) {
  // The label is shown on a button: a long value is cut short there, at
  // the start of a character.
  std::size_t cut = std::min<std::size_t>(value.size(), 40);
  while (cut < value.size() && cut > 0 && (static_cast<unsigned char>(value[cut]) & 0xC0) == 0x80) --cut;
  std::string shown = PrintableText(value.substr(0, cut));
  if (cut < value.size()) shown += "…";
  return EditSettings(source, {{std::string(key), std::string(value)}}, fingerprint,
                      PrintableText(key) + " = " + shown);
}

SettingWrite UndoEdit(ViewSource& source, std::string_view fingerprint) { return Replay(source, fingerprint, true); }

SettingWrite RedoEdit(ViewSource& source, std::string_view fingerprint) { return Replay(source, fingerprint, false); }

JournalLabels CurrentJournalLabels(const ViewSource& source) {
  const std::lock_guard lock(source.LabelsGuard);
  return {source.UndoLabel, source.RedoLabel};
}
