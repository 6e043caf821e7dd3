// Text bound for a terminal. A file name, a settings value or a record's
// string can hold control characters, and an escape sequence among them
// would drive the terminal (move the cursor, rewrite the screen, retitle the
// window); shown escaped, they are plain text.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>

// `text` with each C0 control character (but a line end, when
// `keep_line_ends`), DEL, each C1 control character (U+0080 to U+009F) and
// each byte that is not part of well-formed UTF-8 shown as \xNN; everything
// else as it is. The one escaping of the host: every other form below goes
// through it.
std::string EscapeControlCharacters(std::string_view text, bool keep_line_ends);

// Text for one line of a message (a file name, a record's string): the
// same with line ends escaped too.
std::string PrintableText(std::string_view text);

// UTF-16 text (a settings file's, the key table's names) as UTF-8 escaped
// the same way, line ends included, an unpaired surrogate as U+FFFD.
std::string Printable(std::u16string_view units);

// The length of `text` without an unfinished UTF-8 sequence at its end (a
// lead byte followed by fewer continuation bytes than it announces): what
// can be escaped before the rest of the sequence has come.
std::size_t CompleteUtf8Length(std::string_view text);
