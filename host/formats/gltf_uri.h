// The reference from a text glTF file to its buffer file, as a URI: loaders
// percent-decode a "uri", so a buffer file named "pct%41.bin" must be
// referenced as "pct%2541.bin" or it reads as "pctA.bin".
#pragma once

#include <string>
#include <string_view>

// `name` as one path segment of a relative URI reference (RFC 3986): the
// unreserved characters and the sub-delims stay, every other byte of the
// UTF-8 name becomes %XX (upper-case hex). ':' and '@' are encoded too, so
// that the reference never reads as a scheme.
std::string PercentEncodeSegment(std::string_view name);

// The buffer file beside the text glTF file at `gltf_path`: its stem as
// UnreservedName makes it (core/file_names.h), then ".bin" ("my ring.gltf"
// gives "my_ring.bin"); its URI then reads the same whether a loader
// percent-decodes it or takes it as it is.
std::string BufferFilePath(const std::string& gltf_path);

// The glTF JSON text `gltf`, which holds exactly one buffer (embedded or
// not), with that buffer's "uri" set to `buffer_file_name` percent-encoded:
// the buffer then lives in that file. Throws HostError naming `path` when
// the text is not such a glTF.
std::string WithBufferUri(const std::string& gltf, std::string_view buffer_file_name, const std::string& path);
