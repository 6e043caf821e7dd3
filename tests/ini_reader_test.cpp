// The settings reader from bytes to values: encodings, lines, sections,
// lookup and the three conversions.
#include <gtest/gtest.h>

#include <unicode/ustring.h>
#include <unicode/utf16.h>

#include <bit>
#include <cstdint>
#include <string>
#include <utility>
#include <vector>

#include "ini_convert.h"
#include "ini_load.h"
#include "ini_lookup.h"
#include "ini_parse.h"
#include "setup.h"

using namespace ini;
using namespace settings;

namespace {

// Runs the whole path a file takes: the bytes become a model queried for the Setup section and its
// keys, and that model is converted with `separator` as the decimal mark. Tests compare the result
// with AllSet or SetupDefaults.
SetupValues Read(const std::string& bytes, std::u16string_view separator = u".") {
  return ReadSetup(ModelFromBytes(bytes, SetupQuery()), separator);
}

// Every section and line of a text as the parser reports them, decoded.
struct ListedEntry {
  LineKind Kind;
  std::u16string Name, Value;
  // The parser's line number, counted from 1: the Lines test expects 1 for the orphan on the first
  // line and 5 for the pair on the fifth.
  std::uint32_t Line;
};
// A header's decoded name and line, with every reported line after it up to the next header.
struct ListedSection {
  std::u16string Name;
  std::uint32_t Line;
  std::vector<ListedEntry> Entries;
};
// Orphans holds the lines the parser marks Orphan, such as a pair before the first header. Info
// gets its encoding from PlaceText and its line count from ForEachLine.
struct Listing {
  std::vector<ListedSection> Sections;
  std::vector<ListedEntry> Orphans;
  TextInfo Info;
};

// Decodes every name and value to UTF-16, so the tests can compare strings whatever encoding the
// file used.
Listing ListLines(const std::string& bytes) {
  Listing listing;
  // PlaceText fills Info.Enc and gives the range of bytes the text occupies. Text is built over
  // that range only, in that encoding.
  const TextPlace place = PlaceText(bytes, listing.Info);
  const Text text{std::string_view(bytes).substr(place.Begin, place.End - place.Begin), listing.Info.Enc};
  // ForEachLine calls the lambda once per reported line, in file order. Comment and empty lines
  // are not reported: the Lines test counts thirteen lines but only three entries, one orphan and
  // three headers. The LineCount it returns is stored back into Info.
  listing.Info.LineCount = ForEachLine(text, [&](const Line& line) {
                             const ListedEntry entry{line.Kind, Decode(text, line.Name), Decode(text, line.Value),
                                                     line.Number};
                             if (line.Kind == LineKind::Header) {
                               listing.Sections.push_back(ListedSection{entry.Name, line.Number, {}});
                             } else if (line.Kind == LineKind::Orphan) {
                               listing.Orphans.push_back(entry);
                             } else {
                               // Relies on the parser marking every non-header line before the
                               // first header as Orphan, so Sections already has a header here.
                               listing.Sections.back().Entries.push_back(entry);
                             }
                           }).LineCount;
  return listing;
}

// Floats are compared by bit pattern, so -0.0 and 0.0 differ and a result must be exact. For
// example, "-." must give -0.0, not 0.0.
std::uint64_t Bits(double v) { return std::bit_cast<std::uint64_t>(v); }

// Compares every field, and the doubles by their bits, so a reader that turns "R1=12.5" into any
// nearby value fails the comparison.
bool SameValues(const SetupValues& a, const SetupValues& b) {
  return a.Type == b.Type && a.AspectRate == b.AspectRate && a.Count == b.Count && Bits(a.R1) == Bits(b.R1) &&
         Bits(a.R2) == Bits(b.R2) && a.Columns == b.Columns && a.Twist == b.Twist && a.Crystallized == b.Crystallized;
}

// Writes each code unit as two bytes, the high byte first for big-endian. For example, 'A'
// (0x0041) becomes 00 41 in BE and 41 00 in LE. No mark is added; callers prepend it.
std::string Utf16Bytes(const std::u16string& text, bool big_endian) {
  std::string bytes;
  for (const char16_t unit : text) {
    const char high = static_cast<char>(unit >> 8), low = static_cast<char>(unit & 0xFF);
    bytes += big_endian ? std::string{high, low} : std::string{low, high};
  }
  return bytes;
}

// `text` as a file's bytes in each encoding with its mark (UTF-8 also
// without one), UTF-8 only where `text` has a UTF-8 form.
std::vector<std::pair<std::string, std::string>> InEveryEncoding(const std::u16string& text) {
  // The UTF-16 forms exist for every text, even one with an unpaired surrogate, because units are
  // written exactly as they are.
  std::vector<std::pair<std::string, std::string>> files{{"UTF-16 LE", "\xFF\xFE" + Utf16Bytes(text, false)},
                                                         {"UTF-16 BE", "\xFE\xFF" + Utf16Bytes(text, true)}};
  // One UTF-16 unit never needs more than three UTF-8 bytes, and a surrogate pair needs four for
  // two units, so size * 3 bytes is always enough room.
  std::string utf8(text.size() * 3, '\0');
  int32_t length = 0;
  UErrorCode status = U_ZERO_ERROR;
  // ICU's u_strToUTF8 reports an error status on an unpaired surrogate. Such texts therefore get
  // only their two UTF-16 forms. On success, length holds the number of bytes written.
  u_strToUTF8(utf8.data(), static_cast<int32_t>(utf8.size()), &length, text.data(), static_cast<int32_t>(text.size()),
              &status);
  if (U_SUCCESS(status)) {
    utf8.resize(static_cast<std::size_t>(length));
    files.push_back({"UTF-8", utf8});
    files.push_back({"UTF-8 with mark", "\xEF\xBB\xBF" + utf8});
  }
  return files;
}

// The aggregate follows SetupValues' field order, the same order SameValues checks: Type 1,
// AspectRate 2, Count 5, R1 12.5, R2 3.25, Columns 6, Twist -2, Crystallized false.
const SetupValues AllSet{1, 2, 5, 12.5, 3.25, 6, -2, false};
// Twist comes from the key "Twsit", the name the reader looks up; the Lookup test shows that
// "Twist=3" leaves Twist at 0. "Crystallized=0" reads as false.
const char* const AllSetText =
    "[Setup]\nType=1\nAspect rate=2\nCount=5\nR1=12.5\nR2=3.25\nColumns=6\nTwsit=-2\nCrystallized=0\n";

}  // namespace

// Every variant must read as exactly AllSet: with or without a mark, in both byte orders, with CR
// LF, a lone CR or no final break. An odd byte after UTF-16 LE text is dropped rather than
// spoiling the rest.
TEST(Encodings, SameSettingsInEveryEncodingAndLineBreak) {
  std::string lf = AllSetText;
  auto replace_breaks = [&](const std::string& by) {
    std::string out;
    for (const char c : lf) out += c == '\n' ? by : std::string(1, c);
    return out;
  };
  // Widening char by char is valid only because AllSetText is ASCII.
  const std::u16string wide(lf.begin(), lf.end());
  const struct {
    const char* Name;
    std::string Bytes;
  } cases[] = {
      {"UTF-8", lf},
      {"UTF-8 with mark", "\xEF\xBB\xBF" + lf},
      {"UTF-16 LE", "\xFF\xFE" + Utf16Bytes(wide, false)},
      {"UTF-16 BE", "\xFE\xFF" + Utf16Bytes(wide, true)},
      {"UTF-16 LE, odd final byte", "\xFF\xFE" + Utf16Bytes(wide, false) + "\x41"},
      {"CR LF", replace_breaks("\r\n")},
      {"lone CR", replace_breaks("\r")},
      {"no final break", lf.substr(0, lf.size() - 1)},
  };
  for (const auto& c : cases) EXPECT_TRUE(SameValues(Read(c.Bytes), AllSet)) << c.Name;
}

// Each text reads as SetupDefaults. Ill-formed UTF-8 anywhere empties the whole text, not just its
// own line. A zero byte ends the text: in UTF-16 LE without a mark, '[' is 5B 00, so the text
// stops after one byte.
TEST(Encodings, TextsThatReadAsEmpty) {
  const std::string good = AllSetText;
  const struct {
    const char* Name;
    std::string Bytes;
  } cases[] = {
      {"UTF-16 without a mark (reads as UTF-8, ends at the first zero byte)",
       Utf16Bytes(std::u16string(good.begin(), good.end()), false)},
      {"Latin-1 letter in a comment", "; caf\xE9\n" + good},
      {"stray continuation byte at the end", good + "\x80"},
      {"truncated sequence", good + "\xC3"},
      {"overlong slash", good + "; \xC0\xAF\n"},
      {"encoded surrogate", good + "; \xED\xA0\x80\n"},
      {"above U+10FFFF", good + "; \xF4\x90\x80\x80\n"},
      {"UTF-32 LE mark: the zero unit ends the text", "\xFF\xFE\x00\x00" + good},
      {"zero byte before the section", std::string("\0", 1) + good},
  };
  for (const auto& c : cases) EXPECT_TRUE(SameValues(Read(c.Bytes), SetupDefaults)) << c.Name;
}

TEST(Encodings, WellFormedMultibyteTextReads) {
  // Non-ASCII characters anywhere are fine when the UTF-8 is well-formed.
  EXPECT_TRUE(SameValues(Read("; caf\xC3\xA9 \xF0\x9F\x98\x80\n" + std::string(AllSetText)), AllSet));
  // UTF-16 passes unpaired surrogates through unit by unit.
  std::u16string text = u"; \xD800 lone\n";
  const std::string rest = AllSetText;
  text += std::u16string(rest.begin(), rest.end());
  // The unpaired unit D800 passes through: ill-formed UTF-16 does not empty the text the way
  // ill-formed UTF-8 does.
  EXPECT_TRUE(SameValues(Read("\xFF\xFE" + Utf16Bytes(text, false)), AllSet));
}

TEST(Encodings, ZeroCharacterEndsTheText) {
  // The length 32 keeps the embedded zero: 8 + 7 + 9 + 8 bytes. The text ends inside "Co", so
  // Count keeps its default 2 and "Count=4" is never seen.
  const SetupValues v = Read(std::string("[Setup]\nType=3\nCo\0unt=9\nCount=4\n", 32));
  EXPECT_EQ(v.Type, 3);
  EXPECT_EQ(v.Count, 2);
  // The 9 bytes end in a zero on "x=", the third line, and NulLine records 3.
  const Model model = ModelFromBytes(std::string("a\n[s]\nx=\0", 9), SetupQuery());
  EXPECT_EQ(model.Info.NulLine, 3u);
}

TEST(Lines, HeadersPairsAndBareLines) {
  const Listing model = ListLines(
      "orphan=1\n; comment\n\n  [ Setup ]  \n\tType = 1 \nbare line\n# not a comment=2\n[]\n=value only\n[x\n"
      "a==b\n[ Setup ]\nType=2\n");
  ASSERT_EQ(model.Sections.size(), 3u);
  EXPECT_EQ(model.Sections[0].Name, u"Setup");
  EXPECT_EQ(model.Sections[0].Line, 4u);
  const auto& e = model.Sections[0].Entries;
  ASSERT_EQ(e.size(), 3u);
  EXPECT_EQ(e[0].Kind, LineKind::Pair);
  EXPECT_EQ(e[0].Name, u"Type");
  EXPECT_EQ(e[0].Value, u"1");
  EXPECT_EQ(e[0].Line, 5u);
  EXPECT_EQ(e[1].Kind, LineKind::Bare);
  EXPECT_EQ(e[1].Name, u"bare line");
  EXPECT_EQ(e[2].Name, u"# not a comment");
  EXPECT_EQ(model.Sections[1].Name, u"");
  const auto& unnamed = model.Sections[1].Entries;
  ASSERT_EQ(unnamed.size(), 3u);
  EXPECT_EQ(unnamed[0].Name, u"");
  EXPECT_EQ(unnamed[0].Value, u"value only");
  EXPECT_EQ(unnamed[1].Kind, LineKind::Bare);  // "[x" is no header
  EXPECT_EQ(unnamed[2].Name, u"a");
  EXPECT_EQ(unnamed[2].Value, u"=b");
  ASSERT_EQ(model.Orphans.size(), 1u);
  EXPECT_EQ(model.Orphans[0].Line, 1u);
  EXPECT_EQ(model.Info.LineCount, 13u);
}

TEST(Lines, TrimmingRemovesEveryControlCharacter) {
  // Characters below U+0020 are trimmed from both ends of header names, keys and values, so the
  // second text reads Count 7.
  const SetupValues v = Read("\x01\x1F [\x0B Setup\x7F]\n\x1F\tCount\x0C=\x1E 7 \x01\r\n");
  // U+007F is not trimmed: "[ Setup\x7F]" names another section.
  EXPECT_EQ(v.Count, 2);
  EXPECT_EQ(Read("\x01\x1F [\x0B Setup\x1F]\n\x1F\tCount\x0C=\x1E 7 \x01\r\n").Count, 7);
}

// Only the first Setup header (in any letter case) and the first pair for each key count. A value
// that fails to convert keeps the default; no later pair is tried. A header followed by a comment
// is no header, so its lines stay in the section before it, which gives Count 4.
TEST(Lookup, FirstMatchesOnly) {
  const struct {
    const char* Name;
    const char* Text;
    std::int32_t Count, Type;
  } cases[] = {
      {"repeated key: the first wins", "[Setup]\nCount=3\nCount=5\n", 3, 0},
      {"second Setup section is never read", "[Setup]\nType=1\n[setup]\nCount=4\n", 2, 1},
      {"keys before the first header are ignored", "Count=4\n[Setup]\nType=1\n", 2, 1},
      {"keys of another section are ignored", "[Other]\nCount=4\n[Setup]\n", 2, 0},
      {"header with a comment is no header", "[Setup] ; main\nCount=4\n", 2, 0},
      {"header with a comment continues the section before", "[Setup]\nType=1\n[Other] ;x\nCount=4\n", 4, 1},
      {"bare line never matches", "[Setup]\nCount\nCount=6\n", 6, 0},
      {"a key that does not convert is not looked for further", "[Setup]\nCount=x\nCount=6\n", 2, 0},
      {"two spaces are another name", "[Setup]\nAspect  rate=1\nCount=3\n", 3, 0},
  };
  for (const auto& c : cases) {
    const SetupValues v = Read(c.Text);
    EXPECT_EQ(v.Count, c.Count) << c.Name;
    EXPECT_EQ(v.Type, c.Type) << c.Name;
  }
  EXPECT_EQ(Read("[Setup]\nTwist=3\n").Twist, 0);  // the key is spelled "Twsit"
  EXPECT_EQ(Read("[Setup]\nTwsit=3\n").Twist, 3);
}

// NamesEqual compares names after full Unicode upper-casing, including expansions: U+FB06 becomes
// "ST" and ß becomes "SS". U+0130 upper-cases to itself, so it never equals "i".
TEST(Lookup, LetterCaseByTheFullUnicodeMapping) {
  const struct {
    std::u16string A, B;
    bool Equal;
  } cases[] = {
      {u"Setup", u"sETUP", true},
      {u"Aspect rate", u"ASPECT RATE", true},
      {u"\u017Fetup", u"Setup", true},             // long s upper-cases to S
      {u"Tws\u0131t", u"TWSIT", true},
      {u"Cr\u0131stallized", u"Crystallized", false},  // I is not Y
      {u"\u0131", u"I", true},                     // dotless i upper-cases to I
      {u"\u0130", u"i", false},                    // dotted capital I stays itself
      {u"\uFB06", u"ST", true},                    // the ligature st expands to two letters
      {u"Count", u"Count ", false},
      {u"Stra\u00DFe", u"STRASSE", true},
  };
  for (const auto& c : cases) EXPECT_EQ(NamesEqual(c.A, c.B), c.Equal) << std::string(c.A.begin(), c.A.end());

  EXPECT_EQ(Read("[ \xC5\xBF" "etup ]\n\t tWS\xC4\xB1t = 7\n").Twist, 7);  // ſetup, tWSıt
  // The ligature key upper-cases to "ST", which matches no Setup key, so Count keeps its default
  // 2.
  EXPECT_EQ(Read("[Setup]\n\xEF\xAC\x86" "=1\n").Count, 2);
}

// Each name appears once as a key in section x and once as a header. For every encoding, the model
// built by ModelFromBytes must agree with NamesEqual, including for names far longer than the name
// asked for.
TEST(Lookup, TheModelMatchesNamesAsNamesEqualDoesInEveryEncoding) {
  const struct {
    std::u16string InFile, Asked;
  } cases[] = {
      {u"Setup", u"sETUP"},
      {u"\u017Fetup", u"Setup"},
      {u"Tws\u0131t", u"TWSIT"},
      {u"Cr\u0131stallized", u"Crystallized"},
      {u"\u0130", u"i"},
      {u"\uFB06", u"ST"},
      {u"Stra\u00DFe", u"STRASSE"},
      {u"Count", u"Count "},
      {u"\U0001D400", u"\U0001D400"},  // outside the basic plane
      {u"\xD835x", u"\xD835X"},        // an unpaired surrogate (UTF-16 only)
      // A name that upper-cases to twice its length, and one over four times
      // as long as the name asked for.
      {std::u16string(40, u'\u00DF'), std::u16string(80, u'S')},
      {std::u16string(25, u's'), u"SSSSSS"},
  };
  for (const auto& c : cases) {
    const bool equal = NamesEqual(c.InFile, c.Asked);
    const std::u16string_view asked[] = {c.Asked};
    // Asks for section "x" with one key; Found->Keys[0] has a value only when the key in the file
    // matches. as_section asks for a section with no keys.
    const Query as_key = MakeQuery(u"x", asked);
    const Query as_section = MakeQuery(c.Asked, {});
    for (const auto& [encoding, bytes] : InEveryEncoding(u"[x]\n" + c.InFile + u"=1\n[" + c.InFile + u"]\n")) {
      SCOPED_TRACE(encoding + ": " + std::string(c.InFile.begin(), c.InFile.end()));
      const Model keyed = ModelFromBytes(bytes, as_key);
      ASSERT_TRUE(keyed.Found);
      EXPECT_EQ(keyed.Found->Keys[0].has_value(), equal);
      const Model sectioned = ModelFromBytes(bytes, as_section);
      EXPECT_EQ(sectioned.Found.has_value(), equal);
      if (equal) {
        // The header is the file's third line, after "[x]" and the key line.
        EXPECT_EQ(sectioned.Found->Line, 3u);
      }
    }
  }
}

TEST(Lookup, UpperCasingNeverDropsACodePoint) {
  // The model passes over a name of more code points than the longest name
  // asked for has units: that holds only while no code point upper-cases to
  // nothing.
  for (UChar32 c = 0; c <= 0x10FFFF; ++c) {
    const std::u16string units = c <= 0xFFFF ? std::u16string(1, static_cast<char16_t>(c))
                                             : std::u16string{static_cast<char16_t>(U16_LEAD(c)),
                                                              static_cast<char16_t>(U16_TRAIL(c))};
    // Covers surrogate code points too, as single lone units.
    if (UpperCase(units).empty()) {
      ADD_FAILURE() << "U+" << std::hex << c << " upper-cases to nothing";
    }
  }
}

// ConvertInteger takes an optional sign, then decimal digits or hex after 0x, $ or x. Hex of up to
// 32 significant bits wraps into int32, so $FFFFFFFF is -1 and $80000000 is INT32_MIN. Decimal
// must fit int32, and leading zeros never count against the range.
TEST(Conversions, Integers) {
  const struct {
    const char16_t* Value;
    std::optional<std::int32_t> Result;
    ConvertFailure Failure;
  } cases[] = {
      {u"7", 7, ConvertFailure::None},
      {u"+7", 7, ConvertFailure::None},
      {u"007", 7, ConvertFailure::None},
      {u"-0", 0, ConvertFailure::None},
      {u"0", 0, ConvertFailure::None},
      {u"0x1F", 31, ConvertFailure::None},
      {u"0X1f", 31, ConvertFailure::None},
      {u"$1F", 31, ConvertFailure::None},
      {u"x1F", 31, ConvertFailure::None},
      {u"X1f", 31, ConvertFailure::None},
      {u"-$10", -16, ConvertFailure::None},
      {u"$FFFFFFFF", -1, ConvertFailure::None},
      {u"$000000000FFFFFFFF", -1, ConvertFailure::None},
      {u"-$80000000", INT32_MIN, ConvertFailure::None},
      {u"$80000000", INT32_MIN, ConvertFailure::None},
      {u"-2147483648", INT32_MIN, ConvertFailure::None},
      {u"2147483647", INT32_MAX, ConvertFailure::None},
      {u"00000000000000000000002147483647", INT32_MAX, ConvertFailure::None},
      {u"", std::nullopt, ConvertFailure::Empty},
      {u"-", std::nullopt, ConvertFailure::LoneSign},
      {u"$", std::nullopt, ConvertFailure::NoDigits},
      {u"0x", std::nullopt, ConvertFailure::NoDigits},
      {u"2147483648", std::nullopt, ConvertFailure::OutOfRange},
      {u"-2147483649", std::nullopt, ConvertFailure::OutOfRange},
      {u"99999999999999999999999", std::nullopt, ConvertFailure::OutOfRange},
      {u"$100000000", std::nullopt, ConvertFailure::OutOfRange},
      {u"1.5", std::nullopt, ConvertFailure::UnexpectedCharacter},
      {u"1e3", std::nullopt, ConvertFailure::UnexpectedCharacter},
      {u"--1", std::nullopt, ConvertFailure::UnexpectedCharacter},
      {u"+-1", std::nullopt, ConvertFailure::UnexpectedCharacter},
      {u"- 1", std::nullopt, ConvertFailure::UnexpectedCharacter},
      {u"\"1\"", std::nullopt, ConvertFailure::UnexpectedCharacter},
      {u"1 ; comment", std::nullopt, ConvertFailure::UnexpectedCharacter},
      {u"true", std::nullopt, ConvertFailure::UnexpectedCharacter},
      {u"$1G", std::nullopt, ConvertFailure::UnexpectedCharacter},
      {u"\uFF11", std::nullopt, ConvertFailure::UnexpectedCharacter},  // a full-width digit is no digit
  };
  for (const auto& c : cases) {
    const IntegerResult r = ConvertInteger(c.Value);
    const std::u16string value = c.Value;
    EXPECT_EQ(r.Failure, c.Failure) << std::string(value.begin(), value.end());
    // Only successful cases carry a value to check; for failures only the kind of failure is
    // compared.
    if (c.Result) {
      EXPECT_EQ(r.Value, *c.Result) << std::string(value.begin(), value.end());
    }
  }
}

// Only values that convert to zero ("0", "-0", "$0") read as false. Every other value reads as
// true, including words and an empty value.
TEST(Conversions, Booleans) {
  const struct {
    const char* Value;
    bool Result;
  } cases[] = {{"0", false}, {"1", true}, {"-1", true}, {"2", true}, {"$10", true}, {"-0", false}, {"$0", false},
               {"false", true}, {"true", true}, {"yes", true}, {"", true}, {"no", true}};
  for (const auto& c : cases) {
    EXPECT_EQ(Read(std::string("[Setup]\nCrystallized=") + c.Value).Crystallized, c.Result) << c.Value;
  }
}

// ConvertFloat accepts a lone separator and an exponent with no digits ("5e", "5E-"). Underflow
// becomes 0, while overflow past the largest double fails. Results are compared by bits, so "0.1"
// must give the nearest double and "-0" must keep its sign.
TEST(Conversions, Floats) {
  const struct {
    const char16_t* Value;
    std::optional<double> Result;  // nullopt: does not convert
  } cases[] = {
      {u"12.5", 12.5},
      {u"1.25E1", 12.5},
      {u"1.25e+1", 12.5},
      {u"125e-1", 12.5},
      {u".5", 0.5},
      {u"5.", 5.0},
      {u"5e", 5.0},
      {u"5E-", 5.0},
      {u".", 0.0},
      {u"-.", -0.0},
      {u"-3", -3.0},
      {u"+3", 3.0},
      {u"-0", -0.0},
      {u"0.1", 0.1},
      {u"1e-400", 0.0},
      {u"4.9406564584124654e-324", 4.9406564584124654e-324},
      {u"1.7976931348623157e308", 1.7976931348623157e308},
      {u"1e0499", std::nullopt},
      {u"123456789012345678901234567890", 123456789012345678901234567890.0},
      {u"0.000000000000000000000000000001e30", 1.0},
      {u"12,5", std::nullopt},
      {u"1,000", std::nullopt},
      {u"1 000", std::nullopt},
      {u"0x10", std::nullopt},
      {u"INF", std::nullopt},
      {u"NAN", std::nullopt},
      {u"e5", std::nullopt},
      {u"1e5000", std::nullopt},
      {u"1e308000", std::nullopt},
      {u"2e308", std::nullopt},
      {u"", std::nullopt},
      {u"+", std::nullopt},
      {u"1.2.3", std::nullopt},
      {u"1e+-2", std::nullopt},
      {u"\"1.5\"", std::nullopt},
      {u"1.5 ; radius", std::nullopt},
  };
  for (const auto& c : cases) {
    const FloatResult r = ConvertFloat(c.Value, u".");
    const std::u16string value = c.Value;
    const std::string name(value.begin(), value.end());
    // ASSERT stops the loop at the first case whose success or failure is wrong, before its value
    // is read.
    ASSERT_EQ(r.Failure == ConvertFailure::None, c.Result.has_value()) << name;
    if (c.Result) {
      EXPECT_EQ(Bits(r.Value), Bits(*c.Result)) << name;
    }
  }
  // The loop checks only that both fail; these two lines pin the kind of failure, ExponentTooLarge
  // for 1e5000 and OutOfRange for 1e4999.
  EXPECT_EQ(ConvertFloat(u"1e5000", u".").Failure, ConvertFailure::ExponentTooLarge);
  EXPECT_EQ(ConvertFloat(u"1e4999", u".").Failure, ConvertFailure::OutOfRange);
}

TEST(Conversions, FloatsUseOnlyTheGivenSeparator) {
  EXPECT_EQ(ConvertFloat(u"12,5", u",").Value, 12.5);
  // Only the given separator is accepted: "." is an unexpected character when the separator is
  // ",".
  EXPECT_EQ(ConvertFloat(u"12.5", u",").Failure, ConvertFailure::UnexpectedCharacter);
  EXPECT_EQ(ConvertFloat(u",", u",").Value, 0.0);
  EXPECT_EQ(ConvertFloat(u"12\u066B5", u"\u066B").Value, 12.5);
  EXPECT_EQ(ConvertFloat(u"12.5", u"\u066B").Failure, ConvertFailure::UnexpectedCharacter);
  // In the whole reader: the radius keeps its default where the separator differs.
  EXPECT_EQ(Read("[Setup]\nR1=12.5\n", u",").R1, 20.0);
  EXPECT_EQ(Read("[Setup]\nR1=12,5\n", u",").R1, 12.5);
}

// The overloads that convert in place from a Text and a Span must match the overloads for decoded
// strings in failure, position and value. This must hold in every encoding and for every
// separator, including one of two units and half a surrogate pair.
TEST(Conversions, ValuesReadInPlaceConvertAsTheirDecodedText) {
  const std::u16string values[] = {
      u"12.5", u"-0x1F", u"1\u066B5", u"1\u066B5x", u"\u00E91", u"1\u00E9", u"12,5", u"1e5\U0001D7CE",
      u"\U0001D7CE5", u"5\U0001D7CE5", u"", u"+", u"$FFFFFFFF", u"1 ; x", u"caf\u00E9 1", u"\u066B", u"1e\u066B"};
  // Those of an English, a German and a Persian locale, one of two code
  // units, and half of it, which only UTF-16 units can hold.
  const std::u16string separators[] = {u".", u",", u"\u066B", u"\U0001D7CE", u"\xD835"};
  for (const std::u16string& value : values) {
    for (const auto& [encoding, bytes] : InEveryEncoding(value)) {
      // &value - values is the case's index, used in the trace.
      SCOPED_TRACE(encoding + ": " + std::to_string(&value - values));
      TextInfo info;
      const TextPlace place = PlaceText(bytes, info);
      const Text text{std::string_view(bytes).substr(place.Begin, place.End - place.Begin), info.Enc};
      const Span whole{0, text.Size()};
      const IntegerResult integer = ConvertInteger(text, whole), decoded_integer = ConvertInteger(value);
      EXPECT_EQ(integer.Failure, decoded_integer.Failure);
      EXPECT_EQ(integer.Position, decoded_integer.Position);
      EXPECT_EQ(integer.Value, decoded_integer.Value);
      for (const std::u16string& separator : separators) {
        const FloatResult real = ConvertFloat(text, whole, separator), decoded_real = ConvertFloat(value, separator);
        EXPECT_EQ(real.Failure, decoded_real.Failure) << &separator - separators;
        EXPECT_EQ(real.Position, decoded_real.Position) << &separator - separators;
        EXPECT_EQ(Bits(real.Value), Bits(decoded_real.Value)) << &separator - separators;
      }
    }
  }
}

// Given a SetupReport, ReadSetup records for each key its matched pair (null when absent) and any
// conversion failure with its position. Keys follow SetupValues' order: 0 is Type, 2 Count, 3 R1.
TEST(Setup, ReportSaysWhereEachValueCameFrom) {
  const Model model = ModelFromBytes("[Setup]\nCount=3\nR1=1,5\n", SetupQuery());
  SetupReport report;
  const SetupValues v = ReadSetup(model, u".", &report);
  EXPECT_EQ(v.Count, 3);
  ASSERT_NE(report.SetupSection, nullptr);
  EXPECT_EQ(report.Keys[2].Pair->Line, 2u);
  EXPECT_EQ(report.Keys[2].Failure, ConvertFailure::None);
  EXPECT_EQ(report.Keys[3].Pair->Line, 3u);
  EXPECT_EQ(report.Keys[3].Failure, ConvertFailure::UnexpectedCharacter);
  // With "." as the separator, "1,5" fails at position 1, the comma, counted from the start of the
  // value.
  EXPECT_EQ(report.Keys[3].FailurePosition, 1u);
  EXPECT_EQ(report.Keys[0].Pair, nullptr);
}
