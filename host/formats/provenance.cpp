#include "formats/provenance.h"

#include <algorithm>
#include <charconv>
#include <cstdint>
#include <limits>
#include <vector>
#include <nlohmann/json.hpp>

#include "core/host_error.h"
#include "core/library_identity.h"
#include "core/utf_text.h"
#include "diagnostics/diagnostics_format.h"
#include "mesh/mesh_build.h"

namespace {

using nlohmann::json;

// Bumped when a member is added or changes meaning; readers refuse a
// version they do not know. Version 2 adds "smooth". A record of a surface
// not smoothed is written as version 1, as before smoothing, so that its
// bytes and every reader's answer stay as they were; a smoothed one is
// version 2, which a reader that would ignore "smooth" refuses rather than
// making another shape from it.
constexpr int PlainRecordVersion = 1;
constexpr int RecordVersion = 2;

// JSON holds text, and a settings file may be any bytes (UTF-16, Latin-1,
// a stray byte): each byte is kept as the character of the same number,
// U+0000 to U+00FF, so that an ASCII file reads as itself in the record.
std::string BytesAsText(std::string_view bytes) {
  std::string text;
  text.reserve(bytes.size());
  for (const char c : bytes) {
    const auto byte = static_cast<unsigned char>(c);
    if (byte < 0x80) {
      text += c;
    } else {
      text += static_cast<char>(0xC0 | byte >> 6);
      text += static_cast<char>(0x80 | (byte & 0x3F));
    }
  }
  return text;
}

// The bytes BytesAsText kept; nothing when a character is above U+00FF.
std::optional<std::string> TextAsBytes(std::string_view text) {
  std::string bytes;
  bytes.reserve(text.size());
  for (std::size_t i = 0; i < text.size(); ++i) {
    const auto lead = static_cast<unsigned char>(text[i]);
    if (lead < 0x80) {
      bytes += text[i];
    } else if ((lead == 0xC2 || lead == 0xC3) && i + 1 < text.size() &&
               (static_cast<unsigned char>(text[i + 1]) & 0xC0) == 0x80) {
      bytes += static_cast<char>((lead & 0x03) << 6 | (static_cast<unsigned char>(text[++i]) & 0x3F));
    } else {
      return std::nullopt;
    }
  }
  return bytes;
}

// The eight values by key name: integers, floats, and Crystallized as true
// or false.
json ValuesJson(const settings::SetupValues& values) {
  json by_key = json::object();
  for (const settings::SetupKey& key : settings::SetupKeys) {
    json& value = by_key[Printable(key.Name)];
    switch (key.Kind) {
      case settings::SetupKind::Integer: value = settings::SetupInteger(values, key.Field); break;
      case settings::SetupKind::Float: value = settings::SetupReal(values, key.Field); break;
      case settings::SetupKind::Boolean: value = settings::SetupInteger(values, key.Field) != 0; break;
    }
  }
  return by_key;
}

[[noreturn]] void Broken(const std::string& reason) { throw HostError("its provenance record is broken: " + reason); }

// A member of `object` of the kind `type` (any number for number_float).
const json& Member(const json& object, const char* name, json::value_t type) {
  const auto found = object.find(name);
  if (found == object.end()) Broken(std::string("\"") + name + "\" is missing");
  const char* expected = type == json::value_t::number_float ? "a number"
                         : type == json::value_t::string     ? "a string"
                         : type == json::value_t::boolean    ? "true or false"
                                                             : "an object";
  const bool matches = type == json::value_t::number_float ? found->is_number() : found->type() == type;
  if (!matches) Broken(std::string("\"") + name + "\" is not " + expected);
  return *found;
}

std::string StringMember(const json& object, const char* name) {
  return Member(object, name, json::value_t::string).get<std::string>();
}

std::int32_t IntegerMember(const json& object, const char* name) {
  const auto found = object.find(name);
  if (found == object.end()) Broken(std::string("\"") + name + "\" is missing");
  if (!found->is_number_integer()) Broken(std::string("\"") + name + "\" is not an integer");
  const bool in_range =
      found->is_number_unsigned()
          ? found->get<std::uint64_t>() <= static_cast<std::uint64_t>(std::numeric_limits<std::int32_t>::max())
          : found->get<std::int64_t>() >= std::numeric_limits<std::int32_t>::min() &&
                found->get<std::int64_t>() <= std::numeric_limits<std::int32_t>::max();
  if (!in_range) Broken(std::string("\"") + name + "\" is out of the 32-bit range");
  return static_cast<std::int32_t>(found->get<std::int64_t>());
}

// A member that may be null; glTF's writer leaves null members out, so a
// missing one is null too.
std::optional<std::string> OptionalString(const json& object, const char* name) {
  const auto found = object.find(name);
  if (found == object.end() || found->is_null()) return std::nullopt;
  if (!found->is_string()) Broken(std::string("\"") + name + "\" is neither a string nor null");
  return found->get<std::string>();
}

// Keeps the start of `text` within `room` bytes, not cutting a UTF-8 character.
std::string Clipped(const std::string& text, std::size_t room) {
  if (text.size() <= room) return text;
  std::size_t end = room;
  while (end > 0 && (static_cast<unsigned char>(text[end]) & 0xC0) == 0x80) --end;
  return text.substr(0, end);
}

// A whole word of the short form as a number of type T, or nothing.
template <typename T>
std::optional<T> WordNumber(std::string_view word) {
  T value{};
  const auto [end, error] = std::from_chars(word.data(), word.data() + word.size(), value);
  if (error != std::errc() || end != word.data() + word.size() || word.empty()) return std::nullopt;
  return value;
}

// A recorded number of times over, checked: `what` names it in the message.
int SmoothMember(std::int32_t smooth, const std::string& what) {
  if (smooth < 1 || smooth > MaxSmooth) {
    Broken(what + " is " + std::to_string(smooth) + ", not 1 to " + std::to_string(MaxSmooth));
  }
  return smooth;
}

// Thrown from the parser's callback to stop at the first value nested too
// deep, before the parser goes on.
struct NestedTooDeep {};

}  // namespace

json ProvenanceRecord(const Provenance& made) {
  json settings_json{{"file", made.SettingsName ? json(*made.SettingsName) : json(nullptr)},
                     {"bytes", made.SettingsBytes ? json(BytesAsText(*made.SettingsBytes)) : json(nullptr)},
                     {"decimal_separator", made.DecimalSeparator},
                     {"values", ValuesJson(made.Values)}};
  json record{{"record", made.Smooth == 1 ? PlainRecordVersion : RecordVersion},
              {"program", made.Program},
              {"version", made.ProgramVersion},
              {"library",
               {{"display", made.LibraryDisplay},
                {"date", made.LibraryDate},
                {"date_text", DateStampText(made.LibraryDate)}}},
              {"settings", std::move(settings_json)},
              {"size", made.Size ? json(made.Size->Text) : json(nullptr)}};
  if (made.Smooth != 1) record["smooth"] = made.Smooth;
  return record;
}

std::string EncodeProvenance(const Provenance& made, bool ascii_only) {
  return ProvenanceRecord(made).dump(-1, ' ', ascii_only);
}

json ParseRecordJson(std::string_view text) {
  if (text.size() > RecordByteLimit) {
    throw HostError(std::to_string(text.size()) + " bytes of JSON, more than the " +
                    std::to_string(RecordByteLimit >> 20) + " MiB read here");
  }
  // The parser itself keeps its nesting in a stack of its own; what would
  // recurse is everything done with the value afterwards (writing it out).
  const json::parser_callback_t within_depth = [](int depth, json::parse_event_t event, json&) {
    const bool opens = event == json::parse_event_t::object_start || event == json::parse_event_t::array_start;
    if (opens && depth >= RecordDepthLimit) throw NestedTooDeep{};
    return true;
  };
  json value;
  try {
    value = json::parse(text, within_depth, false);
  } catch (const NestedTooDeep&) {
    throw HostError("JSON nested deeper than " + std::to_string(RecordDepthLimit) + " levels");
  }
  if (value.is_discarded()) throw HostError("not JSON");
  return value;
}

Provenance DecodeProvenance(std::string_view text) {
  json record;
  try {
    record = ParseRecordJson(text);
  } catch (const HostError& error) {
    Broken(error.what());
  }
  if (!record.is_object()) Broken("not a JSON object");
  const std::int32_t version = IntegerMember(record, "record");
  if (version < PlainRecordVersion || version > RecordVersion) {
    Broken("record version " + record["record"].dump() + ", this program reads versions " +
           std::to_string(PlainRecordVersion) + " to " + std::to_string(RecordVersion));
  }
  Provenance made;
  if (version >= 2) made.Smooth = SmoothMember(IntegerMember(record, "smooth"), "\"smooth\"");
  made.Program = StringMember(record, "program");
  made.ProgramVersion = StringMember(record, "version");
  const json& library = Member(record, "library", json::value_t::object);
  made.LibraryDisplay = StringMember(library, "display");
  made.LibraryDate = Member(library, "date", json::value_t::number_float).get<double>();

  const json& settings_json = Member(record, "settings", json::value_t::object);
  made.SettingsName = OptionalString(settings_json, "file");
  if (const std::optional<std::string> text = OptionalString(settings_json, "bytes")) {
    made.SettingsBytes = TextAsBytes(*text);
    if (!made.SettingsBytes) Broken("\"bytes\" holds a character above U+00FF, which stands for no byte");
  }
  made.DecimalSeparator = StringMember(settings_json, "decimal_separator");
  if (made.DecimalSeparator.empty()) Broken("\"decimal_separator\" is empty");
  const json& values = Member(settings_json, "values", json::value_t::object);
  for (const settings::SetupKey& key : settings::SetupKeys) {
    const std::string name = Printable(key.Name);
    switch (key.Kind) {
      case settings::SetupKind::Integer:
        settings::StoreSetupValue(made.Values, key.Field, IntegerMember(values, name.c_str()), 0);
        break;
      case settings::SetupKind::Float:
        settings::StoreSetupValue(made.Values, key.Field, 0,
                                  Member(values, name.c_str(), json::value_t::number_float).get<double>());
        break;
      case settings::SetupKind::Boolean:
        settings::StoreSetupValue(made.Values, key.Field,
                                  Member(values, name.c_str(), json::value_t::boolean).get<bool>() ? 1 : 0, 0);
        break;
    }
  }

  if (const std::optional<std::string> size = OptionalString(record, "size")) {
    try {
      made.Size = ParseModelSize(*size);
    } catch (const HostError& error) {
      Broken(std::string("\"size\": ") + PrintableText(error.what()));
    }
  }
  return made;
}

std::string ShortProvenance(const Provenance& made, std::size_t room) {
  std::vector<std::string> words{made.Program, made.ProgramVersion};
  for (const settings::SetupKey& key : settings::SetupKeys) words.push_back(SetupValueText(made.Values, key.Field, u"."));
  if (made.Smooth != 1) words.insert(words.end(), {"smooth", std::to_string(made.Smooth)});
  for (const std::string& word : {std::string("sep"), made.DecimalSeparator, std::string("size"),
                                  made.Size ? made.Size->Text : std::string("grid"),
                                  made.SettingsName ? *made.SettingsName : std::string("(defaults)")}) {
    words.push_back(word);
  }
  std::string text;
  for (std::size_t w = 0; w < words.size(); ++w) text += (w == 0 ? "" : " ") + words[w];
  return Clipped(text, room);
}

bool HoldsShortProvenance(std::string_view header) { return header.substr(0, 9) == "merovane "; }

Provenance DecodeShortProvenance(std::string_view whole_header) {
  whole_header = whole_header.substr(0, whole_header.find('\0'));
  if (!Utf16FromUtf8(whole_header)) Broken("its short form is not UTF-8");
  // A smoothed surface's "smooth N" stands between the values and "sep":
  // read, then taken out, so that the words after it are where they are
  // in a plain one.
  int smooth = 1;
  std::string plain_header(whole_header);
  std::size_t smooth_at = 0;
  for (int word = 0; word < 10 && smooth_at != std::string::npos; ++word) {
    smooth_at = plain_header.find(' ', smooth_at);
    if (smooth_at != std::string::npos) ++smooth_at;
  }
  if (smooth_at != std::string::npos && plain_header.compare(smooth_at, 7, "smooth ") == 0) {
    const std::size_t number_at = smooth_at + 7, number_end = plain_header.find(' ', number_at);
    const std::string_view number = std::string_view(plain_header).substr(
        number_at, number_end == std::string::npos ? std::string::npos : number_end - number_at);
    const std::optional<std::int32_t> times = WordNumber<std::int32_t>(number);
    if (!times) Broken("\"smooth\" \"" + PrintableText(number) + "\" in its short form does not read");
    smooth = SmoothMember(*times, "\"smooth\" in its short form");
    plain_header.erase(smooth_at, number_end == std::string::npos ? std::string::npos : number_end + 1 - smooth_at);
  }
  std::string_view header = plain_header;
  // Program, version, the eight values, "sep" and the separator, "size"
  // and the size: each followed by a blank, but the size, after which the
  // name (cut to fit) may be missing altogether.
  constexpr std::size_t SizeWord = 13;
  std::vector<std::string_view> words;
  std::size_t at = 0;
  while (words.size() <= SizeWord) {
    const std::size_t blank = header.find(' ', at);
    if (blank == std::string_view::npos && words.size() < SizeWord) {
      Broken("its short form ends before the size (\"" + PrintableText(whole_header) + "\")");
    }
    words.push_back(header.substr(at, blank == std::string_view::npos ? std::string_view::npos : blank - at));
    at = blank == std::string_view::npos ? header.size() : blank + 1;
  }
  if (words[10] != "sep" || words[12] != "size") {
    Broken("its short form is not \"merovane VERSION\", eight values, \"sep\" and \"size\" (\"" +
           PrintableText(whole_header) + "\")");
  }
  Provenance made;
  made.ValuesOnly = true;
  made.Smooth = smooth;
  made.Program = std::string(words[0]);
  made.ProgramVersion = std::string(words[1]);
  for (std::size_t k = 0; k < settings::SetupKeys.size(); ++k) {
    const settings::SetupKey& key = settings::SetupKeys[k];
    const std::string_view word = words[2 + k];
    std::optional<std::int32_t> integer;
    std::optional<double> real;
    if (key.Kind == settings::SetupKind::Float) {
      real = WordNumber<double>(word);
    } else if (key.Kind == settings::SetupKind::Integer) {
      integer = WordNumber<std::int32_t>(word);
    } else if (word == "0" || word == "1") {
      integer = word == "1";
    }
    if (!integer && !real) {
      Broken(Printable(key.Name) + " \"" + PrintableText(word) + "\" in its short form does not read");
    }
    settings::StoreSetupValue(made.Values, key.Field, integer.value_or(0), real.value_or(0));
  }
  made.DecimalSeparator = std::string(words[11]);
  if (made.DecimalSeparator.empty()) Broken("the decimal separator in its short form is empty");
  if (words[SizeWord] != "grid") {
    try {
      made.Size = ParseModelSize(words[SizeWord]);
    } catch (const HostError& error) {
      Broken(std::string("the size in its short form: ") + PrintableText(error.what()));
    }
  }
  const std::string_view name = header.substr(at);
  const bool built_in = name == "(defaults)" && settings::SameSetupValues(made.Values, settings::SetupDefaults);
  if (!name.empty() && !built_in) made.SettingsName = std::string(name);
  return made;
}
