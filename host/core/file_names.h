// What the host reads off a file name, and the names it gives companion files.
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

// `name` with every character but the unreserved ones of a URI (A-Z a-z 0-9
// - . _ ~) made '_', one '_' for each UTF-8 character ("my ring" gives
// "my_ring"). A file that another file names (a .gltf's buffer, an .obj's
// material library) gets such a name: it needs no escaping, so a reader
// finds it whether it percent-decodes the reference, splits it at blanks or
// takes it as it is.
std::string UnreservedName(std::string_view name);
