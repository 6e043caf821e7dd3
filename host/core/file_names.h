// What the host reads off a file name.
#pragma once

#include <string>
#include <string_view>

// The extension of `path`'s last component, dot included, in ASCII lower
// case (".glb" for "Ring.GLB"); empty when there is none. Formats are chosen
// by it, so "ring.PNG" and "ring.png" name the same one.
std::string LowerCaseExtension(std::string_view path);

// Why `path`'s extension chooses no format, in words that follow "cannot
// write PATH: ": `unknown extension ".dwg"`, or that it has none.
std::string UnknownExtension(std::string_view path);
