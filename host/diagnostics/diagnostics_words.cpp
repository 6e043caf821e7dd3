/*
 * Turns a failed value conversion, or an unrecognised name, into plain-words advice.
 * ConversionReason handles the failures that read the same for every kind, then hands the rest to
 * FloatReason or IntegerReason; Boolean keys go to IntegerReason. Both first try causes tied to
 * the failure code, then CommonReason's general causes, then look at the unit where conversion
 * stopped. ClosestSetupKey and NameDistance compare names without regard to ASCII case, using an
 * edit distance that counts adjacent transpositions as one edit.
 */
#include "diagnostics/diagnostics_words.h"

#include <unicode/uchar.h>

#include <algorithm>
#include <array>
#include <vector>

#include "core/terminal_text.h"

namespace {

// Every unit up to and including space counts as blank, so control characters do too.
bool IsBlank(char16_t c) { return c <= u' '; }
bool IsAsciiDigit(char16_t c) { return c >= u'0' && c <= u'9'; }
bool IsAsciiLetter(char16_t c) { return (c >= u'a' && c <= u'z') || (c >= u'A' && c <= u'Z'); }
bool IsSign(char16_t c) { return c == u'+' || c == u'-'; }

bool IsQuote(char16_t c) {
  constexpr std::u16string_view quotes = u"\"'`\u201C\u201D\u2018\u2019\u00AB\u00BB\u201E";
  return quotes.find(c) != std::u16string_view::npos;
}

// Characters people write as a decimal separator or to group digits.
bool IsSeparatorLike(char16_t c) {
  constexpr std::u16string_view marks = u".,\u066B\u066C\u00B7\u2019'";
  return marks.find(c) != std::u16string_view::npos;
}

// Only ASCII letters change, so case is disregarded for ASCII names only.
char16_t AsciiUpper(char16_t c) { return c >= u'a' && c <= u'z' ? static_cast<char16_t>(c - 0x20) : c; }

std::u16string Upper(std::u16string_view s) {
  std::u16string upper(s);
  std::transform(upper.begin(), upper.end(), upper.begin(), AsciiUpper);
  return upper;
}

std::string Unit(char16_t c) { return Quoted(Printable(std::u16string_view(&c, 1))); }

std::string KeyName(const settings::SetupKey& key) { return Printable(key.Name); }

// The value with a leading sign skipped, upper-cased, for recognising words.
std::u16string WordOf(std::u16string_view raw) {
  if (!raw.empty() && IsSign(raw.front())) raw.remove_prefix(1);
  return Upper(raw);
}

// Accepts "$", "x"/"X" or "0x"/"0X" after an optional sign. A lone "0" or a lone sign is not a
// prefix.
bool StartsWithHexPrefix(std::u16string_view raw) {
  if (!raw.empty() && IsSign(raw.front())) raw.remove_prefix(1);
  if (raw.empty()) return false;
  if (raw[0] == u'$' || raw[0] == u'x' || raw[0] == u'X') return true;
  return raw.size() >= 2 && raw[0] == u'0' && (raw[1] == u'x' || raw[1] == u'X');
}

std::string WhatTheKeyTakes(const settings::SetupKey& key, std::u16string_view separator) {
  switch (key.Kind) {
    case settings::SetupKind::Integer:
      return KeyName(key) + " takes a whole number (decimal, or hexadecimal after \"$\" or \"0x\")";
    case settings::SetupKind::Boolean:
      return KeyName(key) + " takes 0 (straight sides) or any other whole number (crystallized)";
    case settings::SetupKind::Float:
      return KeyName(key) + " takes a decimal number such as 12" + Printable(separator) + "5";
  }
  return {};
}

// Reasons common to every kind, read off the character where the conversion
// stopped. Empty when none applies.
std::string CommonReason(std::u16string_view raw, std::size_t position) {
  // Checks run in this order: ";" or "#" after blanks; a quote at the start, after a sign, or at
  // the stop; a doubled sign, or a blank after a leading sign; a blank at the stop; a digit from
  // another script. "- 5" stops at position 1 on a blank and gives "a blank after the sign".
  std::size_t next = position;
  while (next < raw.size() && IsBlank(raw[next])) ++next;
  if (next < raw.size() && raw[next] == u';') {
    return "a trailing \"; comment\" is part of the value: the reader has no comments after a value, so put it on "
           "a line of its own";
  }
  if (next < raw.size() && raw[next] == u'#') {
    return "\"#\" does not start a comment: it and everything after it are part of the value";
  }
  if (IsQuote(raw.front()) || (raw.size() > 1 && IsSign(raw.front()) && IsQuote(raw[1])) ||
      (position < raw.size() && IsQuote(raw[position]))) {
    return "quotes are part of the value: write the number without them";
  }
  if (position == 1 && position < raw.size() && IsSign(raw[0]) && IsSign(raw[1])) return "a number takes at most one sign";
  if (position == 1 && position < raw.size() && IsSign(raw[0]) && IsBlank(raw[1])) return "a blank after the sign";
  if (position < raw.size() && (raw[position] == u' ' || raw[position] == u'\t')) {
    return "a blank inside the value: digits cannot be grouped, write them together";
  }
  // u_isdigit is ICU's Unicode decimal-digit test, so it also catches digits from other scripts,
  // such as full-width ones.
  if (position < raw.size() && u_isdigit(raw[position])) {
    return "only the digits 0 to 9 are read, and " + Unit(raw[position]) + " is another digit";
  }
  return {};
}

std::string IntegerReason(const settings::SetupKey& key, std::u16string_view raw, ini::ConvertFailure failure,
                          std::size_t position, std::u16string_view separator) {
  const std::string takes = WhatTheKeyTakes(key, separator);
  switch (failure) {
    case ini::ConvertFailure::OutOfRange:
      // For the same OutOfRange failure, the presence of a hex prefix decides which limit the
      // message names.
      if (StartsWithHexPrefix(raw)) return "the hexadecimal number is larger than FFFFFFFF, the 32-bit limit";
      return "the number is outside the 32-bit range, -2147483648 to 2147483647";
    case ini::ConvertFailure::NoDigits:
      return "the hexadecimal prefix has no digits after it";
    default: break;
  }
  const std::u16string word = WordOf(raw);
  // Words are matched after the sign is dropped and the rest is upper-cased, so "-off" and "Off"
  // both give OFF.
  if (key.Kind == settings::SetupKind::Boolean) {
    constexpr std::array<std::u16string_view, 3> off_words{u"FALSE", u"NO", u"OFF"};
    constexpr std::array<std::u16string_view, 3> on_words{u"TRUE", u"YES", u"ON"};
    const std::string quoted = Quoted(Printable(raw));
    if (std::find(off_words.begin(), off_words.end(), word) != off_words.end()) {
      return "words are not numbers, so " + quoted + " does not turn crystallized sides off: write 0 for straight sides";
    }
    if (std::find(on_words.begin(), on_words.end(), word) != on_words.end()) {
      return "words are not numbers: write 1 for crystallized sides (they are crystallized by default anyway)";
    }
  }
  if (std::string common = CommonReason(raw, position); !common.empty()) return common;
  if (position >= raw.size()) return takes;
  const char16_t c = raw[position];
  // An "e" or a separator mark counts only right after an ASCII digit. "1e5" stops at position 1
  // with "1" before it and gets "without an exponent". With a hex prefix, "e" is a hex digit, so
  // the exponent case is excluded.
  const bool after_digit = position > 0 && IsAsciiDigit(raw[position - 1]);
  if (after_digit && !StartsWithHexPrefix(raw) && (c == u'e' || c == u'E')) {
    return takes + ", without an exponent";
  }
  if (after_digit && IsSeparatorLike(c)) {
    return takes + ": " + Unit(c) + " has no place in it (no fractional part, no digit grouping)";
  }
  if (StartsWithHexPrefix(raw) && position > 0) {
    return Unit(c) + " is not a hexadecimal digit (0 to 9, A to F)";
  }
  // A letter at the very start, or right after a sign, means the value is not a number at all, as
  // with "abc" or "+abc".
  if (IsAsciiLetter(c) && position == (IsSign(raw[0]) ? 1u : 0u)) return "not a number; " + takes;
  // The position is shown 1-based: "12a", stopping at position 2, names character 3.
  return Unit(c) + " at character " + std::to_string(position + 1) + " does not belong in a number; " + takes;
}

std::string FloatReason(const settings::SetupKey& key, std::u16string_view raw, ini::ConvertFailure failure,
                        std::size_t position, std::u16string_view separator) {
  const std::string takes = WhatTheKeyTakes(key, separator);
  const std::string locale_separator = Quoted(Printable(separator));
  switch (failure) {
    case ini::ConvertFailure::OutOfRange:
      return "the number is beyond the range of a double (about 1.8e308)";
    case ini::ConvertFailure::ExponentTooLarge:
      return "the exponent is too large: the reader takes no further exponent digit once the exponent has reached "
             "500";
    default: break;
  }
  if (std::string common = CommonReason(raw, position); !common.empty()) return common;
  if (position >= raw.size()) return takes;
  const char16_t c = raw[position];
  const std::u16string_view before = raw.substr(0, position);
  // Any "e" or "E" before the stop puts the stop inside the exponent: "1e5.2" stops at position 3
  // with "1e5" before it.
  const bool in_exponent = before.find_first_of(u"eE") != std::u16string_view::npos;
  if (IsSeparatorLike(c) && !in_exponent) {
    // If the locale separator already appears before the stop, the same mark again is a second
    // separator and any other mark is grouping. Otherwise the value uses the wrong separator:
    // "12.5" with "," stops at position 2 on ".".
    if (!separator.empty() && before.find(separator) != std::u16string_view::npos) {
      if (separator == std::u16string_view(&c, 1)) return "a second decimal separator";
      return "after the decimal separator, " + Unit(c) + " has no place (no digit grouping)";
    }
    return "the decimal separator of this locale is " + locale_separator + ", but the value uses " + Unit(c) +
           " (the reader takes only the locale's separator, and no digit grouping)";
  }
  // A "0" right before "x" reads as an attempt at a hex prefix: "0x1A" stops at position 1.
  if ((c == u'x' || c == u'X') && before.size() >= 1 && before.back() == u'0') {
    return "float values have no hexadecimal form; " + takes;
  }
  // An "e" with NoDigits means nothing numeric came before it, as in "e5".
  if ((c == u'e' || c == u'E') && failure == ini::ConvertFailure::NoDigits) {
    return "the exponent has no number before it (write 1e5 rather than e5)";
  }
  if (in_exponent && (IsSeparatorLike(c) || (!separator.empty() && c == separator.front()))) return "the exponent takes a whole number";
  const std::u16string word = WordOf(raw);
  // Checked only after the more specific cases. The word is the whole value without its sign, so
  // "Infinity" and "-nan" are both caught.
  if (word.starts_with(u"INF") || word.starts_with(u"NAN")) {
    return "there is no word for infinity or not-a-number; " + takes;
  }
  if (IsAsciiLetter(c) && position == (IsSign(raw[0]) ? 1u : 0u)) return "not a number; " + takes;
  return Unit(c) + " at character " + std::to_string(position + 1) + " does not belong in a number; " + takes;
}

// Edit distance with adjacent transpositions counted as one edit ("Twist"
// and "Twsit" are one edit apart).
std::size_t EditDistance(std::u16string_view a, std::u16string_view b) {
  // d[i][j] is the distance between the first i units of a and the first j units of b. Row and
  // column 0 hold pure insertions or deletions. Time and memory grow with a.size() times b.size().
  std::vector<std::vector<std::size_t>> d(a.size() + 1, std::vector<std::size_t>(b.size() + 1));
  for (std::size_t i = 0; i <= a.size(); ++i) d[i][0] = i;
  for (std::size_t j = 0; j <= b.size(); ++j) d[0][j] = j;
  for (std::size_t i = 1; i <= a.size(); ++i) {
    for (std::size_t j = 1; j <= b.size(); ++j) {
      const std::size_t cost = a[i - 1] == b[j - 1] ? 0 : 1;
      d[i][j] = std::min({d[i - 1][j] + 1, d[i][j - 1] + 1, d[i - 1][j - 1] + cost});
      // The transposition step: for "TWIST" against "TWSIT", at i 4 and j 4 the swapped "IS" and
      // "SI" give d[2][2] + 1 = 1, and the equal final "T" carries that 1 to d[5][5].
      if (i > 1 && j > 1 && a[i - 1] == b[j - 2] && a[i - 2] == b[j - 1]) d[i][j] = std::min(d[i][j], d[i - 2][j - 2] + 1);
    }
  }
  return d[a.size()][b.size()];
}

}  // namespace

// Both names are upper-cased first (ASCII only), so a difference in case never adds an edit.
std::size_t NameDistance(std::u16string_view a, std::u16string_view b) { return EditDistance(Upper(a), Upper(b)); }

std::string Quoted(std::string_view text) {
  std::string quoted;
  quoted.reserve(text.size() + 2);
  quoted += '"';
  quoted += text;
  quoted += '"';
  return quoted;
}

std::string ConversionReason(const settings::SetupKey& key, std::u16string_view raw, ini::ConvertFailure failure,
                             std::size_t position, std::u16string_view separator) {
  // Empty, LoneSign and None read the same for every kind. Other failures depend on whether the
  // key is a float.
  switch (failure) {
    case ini::ConvertFailure::None: return {};
    case ini::ConvertFailure::Empty: return "the value is empty";
    case ini::ConvertFailure::LoneSign: return "a sign without a number after it";
    default: break;
  }
  if (key.Kind == settings::SetupKind::Float) return FloatReason(key, raw, failure, position, separator);
  return IntegerReason(key, raw, failure, position, separator);
}

std::u16string_view ClosestSetupKey(std::u16string_view name) {
  // Names up to 8 characters hardly stand more than two edits, short ones
  // one; beyond that a third of the name may be off.
  std::u16string_view best;
  // The allowance grows with key length: 3 units allow 1 edit, 4 to 8 allow 2, and 12 allow 4.
  // Only a strictly smaller distance replaces the best, so on a tie the key earlier in the table
  // wins.
  std::size_t best_distance = SIZE_MAX;
  for (const settings::SetupKey& key : settings::SetupKeys) {
    const std::size_t allowed = key.Name.size() <= 3 ? 1 : key.Name.size() <= 8 ? 2 : key.Name.size() / 3;
    // Names differing in length by more than that are more edits apart, and
    // a long name need not be compared unit by unit with each key.
    const std::size_t length_gap =
        name.size() > key.Name.size() ? name.size() - key.Name.size() : key.Name.size() - name.size();
    if (length_gap > allowed) continue;
    const std::size_t distance = NameDistance(name, key.Name);
    if (distance <= allowed && distance < best_distance) {
      best = key.Name;
      best_distance = distance;
    }
  }
  return best;
}

bool HasDigitlessExponent(std::u16string_view raw) {
  // One trailing sign is dropped first, so "5e+" and "5e-" count as digitless exponents, while
  // "5e1" does not.
  if (!raw.empty() && IsSign(raw.back())) raw.remove_suffix(1);
  return !raw.empty() && (raw.back() == u'e' || raw.back() == u'E');
}
