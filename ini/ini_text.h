// Turns a settings file's bytes into UTF-16 text: byte-order mark, strict
// UTF-8 or unit-by-unit UTF-16.
#pragma once

#include <string>
#include <string_view>

#include "ini_model.h"

namespace ini {

// Decodes `bytes` into UTF-16 code units. The mark picks the encoding
// (EF BB BF: UTF-8, FF FE: UTF-16 LE, FE FF: UTF-16 BE, else UTF-8) and is
// skipped. UTF-8 must be well-formed over every byte of the file, or the whole
// text is empty; UTF-16 passes unpaired surrogates through and ignores an odd
// final byte. A U+0000 is kept: the parser ends the text there. Fills Enc,
// InvalidUtf8Offset and ByteCount of `info`.
std::u16string DecodeText(std::string_view bytes, TextInfo& info);

}  // namespace ini
