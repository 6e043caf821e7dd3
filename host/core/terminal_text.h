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
// else as it is.
std::string EscapeControlCharacters(std::string_view text, bool keep_line_ends);

// The length of `text` without an unfinished UTF-8 sequence at its end (a
// lead byte followed by fewer continuation bytes than it announces): what
// can be escaped before the rest of the sequence has come.
std::size_t CompleteUtf8Length(std::string_view text);
