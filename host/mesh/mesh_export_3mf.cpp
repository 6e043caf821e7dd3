/*
 * Makes a 3MF archive in memory by having Assimp's exporter write it into a fresh scratch folder,
 * reading the file back, and returning the bytes only if they form a whole zip archive holding the
 * model part. ScratchFolder creates the folder and removes it, with everything in it, when
 * Export3mfArchive returns or throws. IsWholeZipWith checks the archive's end record, central
 * directory and local headers, using the little-endian readers Read16 and Read32.
 */
#include "mesh/mesh_export_3mf.h"

#include <assimp/Exporter.hpp>
#include <assimp/scene.h>
#include <stdlib.h>

#include <cerrno>
#include <cstdint>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string_view>
#include <system_error>

#include "core/host_error.h"

namespace {

// A private folder for the exporter's file, removed with everything in it.
struct ScratchFolder {
  std::filesystem::path Path;

  explicit ScratchFolder(const std::string& output) {
    std::error_code error;
    const std::filesystem::path temporary = std::filesystem::temp_directory_path(error);
    if (error) throw HostError("cannot write " + output + ": no temporary folder: " + error.message());
    // mkdtemp rewrites the trailing six X's in place, so the pattern must be a writable string
    // buffer.
    std::string pattern = (temporary / "merovane-3mf-XXXXXX").string();
    if (mkdtemp(pattern.data()) == nullptr) {
      throw HostError("cannot write " + output + ": cannot make a scratch folder in " + temporary.string() + ": " +
                      std::strerror(errno));
    }
    Path = pattern;
  }
  // Errors are swallowed so that removal can never throw, even while an exception is unwinding.
  ~ScratchFolder() {
    std::error_code ignored;
    std::filesystem::remove_all(Path, ignored);
  }
  // Copies are deleted so that no two objects remove the same folder.
  ScratchFolder(const ScratchFolder&) = delete;
  ScratchFolder& operator=(const ScratchFolder&) = delete;
};

// Little-endian: the bytes 0x50 0x4b at `at` read as 0x4b50.
std::uint32_t Read16(std::string_view bytes, std::size_t at) {
  return static_cast<unsigned char>(bytes[at]) | static_cast<unsigned char>(bytes[at + 1]) << 8;
}
std::uint32_t Read32(std::string_view bytes, std::size_t at) { return Read16(bytes, at) | Read16(bytes, at + 2) << 16; }

// Whether `bytes` are a whole zip archive holding the part `name`: the end
// record closes the bytes, the central directory it points to lies just
// before it, and every entry's local header and data lie before that.
bool IsWholeZipWith(std::string_view bytes, std::string_view name) {
  constexpr std::size_t EndSize = 22, EntrySize = 46, LocalSize = 30;
  if (bytes.size() < EndSize) return false;
  const std::size_t end = bytes.size() - EndSize;
  // The end record is taken as the last 22 bytes, which holds only when the comment length at
  // offset 20 is zero.
  if (Read32(bytes, end) != 0x06054b50 || Read16(bytes, end + 20) != 0) return false;  // no archive comment
  const std::size_t entries = Read16(bytes, end + 10);
  const std::size_t directory = Read32(bytes, end + 16);
  // The directory size at offset 12 must exactly fill the gap: with end 1000 and directory 900, it
  // must be 100.
  if (directory > end || Read32(bytes, end + 12) != end - directory) return false;
  bool found = false;
  std::size_t at = directory;
  for (std::size_t e = 0; e < entries; ++e) {
    if (at + EntrySize > end || Read32(bytes, at) != 0x02014b50) return false;
    const std::size_t name_size = Read16(bytes, at + 28);
    const std::size_t local = Read32(bytes, at + 42);
    if (at + EntrySize + name_size > end || local + LocalSize > directory || Read32(bytes, local) != 0x04034b50) {
      return false;
    }
    // Data begins after the 30-byte local header and its own name and extra fields. The compressed
    // size at entry offset 20 is compared by subtraction, so the sum cannot overflow.
    const std::size_t data = local + LocalSize + Read16(bytes, local + 26) + Read16(bytes, local + 28);
    if (data > directory || Read32(bytes, at + 20) > directory - data) return false;
    found = found || bytes.substr(at + EntrySize, name_size) == name;
    at += EntrySize + name_size + Read16(bytes, at + 30) + Read16(bytes, at + 32);
  }
  // Both conditions must hold: the entries fill the directory exactly, and the model part was
  // among them.
  return at == end && found;
}

}  // namespace

std::string Export3mfArchive(const aiScene& scene, const std::string& path) {
  const ScratchFolder scratch(path);
  const std::filesystem::path archive = scratch.Path / "model.3mf";
  Assimp::Exporter exporter;
  if (exporter.Export(&scene, "3mf", archive.string(), 0) != aiReturn_SUCCESS) {
    const std::string reason = exporter.GetErrorString();
    throw HostError("cannot write " + path + ": " + (reason.empty() ? "the 3MF exporter failed" : reason));
  }
  std::ifstream in(archive, std::ios::binary);
  // A read that stops early gives an archive that fails the check.
  const std::string bytes(std::istreambuf_iterator<char>(in), {});
  if (!IsWholeZipWith(bytes, "3D/3DModel.model")) {
    throw HostError("cannot write " + path + ": the 3MF exporter could not complete the archive in " +
                    scratch.Path.parent_path().string() + " (is it full?)");
  }
  return bytes;
}
