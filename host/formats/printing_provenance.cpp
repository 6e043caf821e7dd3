#include "formats/printing_provenance.h"

#include <cstdint>
#include <functional>
#include <string_view>

#include "core/host_error.h"
#include "formats/provenance.h"
#include "formats/record_file.h"

namespace {

// How far the lines before a record's end may run: the record itself and
// the prefixes of its lines (one in about twenty characters), with room to
// spare for the exporter's own lines.
constexpr std::size_t LeadingLinesLimit = RecordByteLimit + RecordByteLimit / 8;

// Hands `take` each line from the file's start, without its line end, until
// it returns false or the file ends. Refuses lines that run past
// LeadingLinesLimit before that, having read no further.
void ForEachLeadingLine(const RecordFile& file, const std::function<bool(std::string_view)>& take) {
  constexpr std::size_t Chunk = std::size_t{1} << 20;
  std::string pending;  // the lines not yet handed over
  std::size_t searched = 0;  // how far `pending` holds no line end
  std::uint64_t offset = 0;
  for (;;) {
    const std::string chunk = file.ReadAt(offset, Chunk);
    offset += chunk.size();
    pending += chunk;
    std::size_t start = 0;
    for (std::size_t end; (end = pending.find('\n', searched)) != std::string::npos; start = searched = end + 1) {
      std::string_view line(pending.data() + start, end - start);
      if (!line.empty() && line.back() == '\r') line.remove_suffix(1);
      if (!take(line)) return;
    }
    pending.erase(0, start);
    searched = pending.size();
    if (chunk.empty()) {
      if (!pending.empty()) take(pending);
      return;
    }
    if (offset > LeadingLinesLimit) {
      throw HostError("cannot read " + file.Path() + ": its header runs past " + std::to_string(LeadingLinesLimit >> 20) +
                      " MiB, more than a record takes");
    }
  }
}

std::string RecordLines(const std::string& path, bool ply) {
  const RecordFile file(path);
  const std::string_view prefix = ply ? PlyRecordPrefix : ObjRecordPrefix;
  const std::string kind = ply ? "a PLY mesh file" : "an OBJ mesh file";
  std::string joined;
  bool first = true;
  bool not_ply = false;
  ForEachLeadingLine(file, [&](std::string_view line) {
    if (ply && first) {
      first = false;
      not_ply = line != "ply";
      return !not_ply;
    }
    if (line.substr(0, prefix.size()) == prefix) {
      if (joined.size() > RecordByteLimit) return false;  // refused below, as too large
      joined.append(line.substr(prefix.size()));
      return true;
    }
    if (ply) return line != "end_header";
    // An OBJ's leading comments and blank lines, before its first statement.
    return line.empty() || line.front() == '#';
  });
  if (not_ply) throw HostError("cannot read " + path + ": not a PLY file (it does not start with a line \"ply\")");
  if (joined.empty() || joined.front() != '{') {
    RefuseWithoutRecord(path, kind,
                        std::string(ply ? "its header" : "its leading comments") + " hold no \"" +
                            std::string(prefix) + "{\" lines");
  }
  return joined;
}

}  // namespace

std::string StlProvenanceHeader(const std::string& path) {
  const RecordFile file(path);
  const std::string header = file.ReadAt(0, 80);
  if (!HoldsShortProvenance(header)) {
    RefuseWithoutRecord(path, "an STL mesh file",
                        header.substr(0, 5) == "solid" ? "a text STL holds none"
                                                       : "its 80-byte header does not start with \"merovane \"");
  }
  return header;
}

std::string PlyProvenanceJson(const std::string& path) { return RecordLines(path, true); }

std::string ObjProvenanceJson(const std::string& path) { return RecordLines(path, false); }
