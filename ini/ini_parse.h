// Builds the section model from decoded text.
#pragma once

#include <string_view>

#include "ini_model.h"

namespace ini {

// Parses `text` into `model` (Sections, Orphans, Info.NulLine,
// Info.LineCount). Lines end at CR LF, lone CR or lone LF; the first U+0000
// ends the text. Each line is trimmed of every code unit <= U+0020 at both
// ends; empty lines and lines starting with ";" are skipped; "[name]" opens a
// new section (even a repeated one); before the first header lines are
// skipped; otherwise a line splits at its first "=" into a trimmed name and
// value, or is kept as a bare line. There is no quoting, escaping, inline
// comment or continuation.
void ParseText(std::u16string_view text, Model& model);

// Removes every code unit <= U+0020 from both ends.
std::u16string_view Trim(std::u16string_view s);

}  // namespace ini
