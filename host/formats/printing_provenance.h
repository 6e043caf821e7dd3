// The record of what made an STL, PLY or OBJ file, read back from where
// their writer (formats/assimp_export.cpp) puts it: the STL's 80-byte header
// holds the short form (see ShortProvenance), the PLY's header and the
// OBJ's leading comments the whole record as JSON, cut into lines that start
// with a prefix, to be joined in order. Only the file's start is read, by
// hand: no format library is needed for it, so `merovane` reads these
// itself.
#pragma once

#include <string>

inline constexpr const char* ObjRecordPrefix = "# made by: ";
inline constexpr const char* PlyRecordPrefix = "comment made by: ";

// The STL header's text, its first 80 bytes. Throws HostError naming the
// file and the reason when it cannot be read or holds no short form
// (RefuseWithoutRecord).
std::string StlProvenanceHeader(const std::string& path);

// The record's JSON text, joined from the PLY header's or the OBJ's leading
// record lines; the lines are read up to the header's end (PLY) or the
// first line that is no comment (OBJ), and no further than a little more
// than RecordByteLimit. Throws HostError naming the file and the reason
// when it cannot be read, is not such a file, or holds no record.
std::string PlyProvenanceJson(const std::string& path);
std::string ObjProvenanceJson(const std::string& path);
