// The heavy parts of the program: pictures (cairo), the mesh formats beyond
// glTF (3MF through lib3mf, OBJ, STL and PLY through Assimp) and the live
// view (cpp-httplib), whose libraries take longer to load than a whole .glb
// generation. They live in one module, merovane-heavy.so, which the program
// loads the first time a command asks for one of them (Heavy()), the way it
// loads libMerovane; a command that needs none of them never loads it.
//
// The module carries only the heavy rooms' own code (picture/, view/, the
// printing formats' writers in formats/) and their libraries. Every room
// below them (core/ to generation/, watch/) is the program's alone: the
// program exports those rooms (built with default visibility, linked whole,
// ENABLE_EXPORTS; see host/cli/CMakeLists.txt) and the module's references
// to them bind to the program's copy when it is loaded. So there is one copy
// of every piece of process state: the paths SIGINT and SIGTERM remove
// (core/temporary_files.h) cover a file the module makes, and std::cout and
// std::cerr go through the program's checked and escaping buffers. (A
// shared library of the common rooms would do the same at the cost of one
// more object to load on every start; a table of everything the module
// needs would have to grow with it.)
//
// The table's types are declared here, not included, so that the rooms
// below picture/ and view/ (generation/ reads a 3MF's record through it)
// need none of their headers.
#pragma once

#include <cstddef>
#include <iosfwd>
#include <string>
#include <vector>

#include "core/file_write.h"

struct SurfaceMesh;         // mesh/mesh_build.h
enum class MeshFormat;      // formats/mesh_export.h
struct Provenance;          // formats/provenance.h
struct PictureOptions;      // picture/picture.h
struct GalleryEntry;        // picture/picture.h
struct ViewOptions;         // view/view_options.h

// What the module hands the program: one function of each heavy room, as
// its header describes it. Every member is set.
struct HeavyParts {
  const char* ProgramVersion;  // the version of the build that made the module
  std::size_t Size;            // sizeof(HeavyParts) in that build
  // The writer of 3MF, OBJ, STL and PLY, a MeshFilesWriter
  // (formats/printing_export.h: PrintingMeshFiles).
  std::vector<FileContents> (*PrintingFiles)(const SurfaceMesh& mesh, MeshFormat format, const std::string& path,
                                             const std::string& name, const Provenance& made);
  // A 3MF file's provenance record as JSON text (PrintingProvenanceJson).
  std::string (*ReadPrintingProvenance)(const std::string& path);
  // A picture, a gallery sheet (picture/picture.h).
  void (*WritePicture)(const SurfaceMesh& mesh, const std::string& path, const PictureOptions& options);
  void (*WriteGallery)(const std::vector<GalleryEntry>& entries, const std::string& path,
                       const PictureOptions& options);
  // `merovane view` until SIGINT or SIGTERM (view/view_server.h).
  void (*RunView)(const ViewOptions& options, std::ostream& out);
};

// The module's one export, under this name: its table, which lives as long
// as the module.
extern "C" const HeavyParts* MerovaneHeavyParts();
inline constexpr const char* HeavyPartsExport = "MerovaneHeavyParts";

// The module's file name. The program looks for it beside itself (a build
// folder), else where `cmake --install` puts it (core/executable_path.h).
inline constexpr const char* HeavyModuleFileName = "merovane-heavy.so";

// The heavy parts, the module loaded the first time this is called and kept
// until the process ends. Throws HostError
// naming the module's file and the reason when it cannot be loaded, does
// not export its table or comes from another version of the program; the
// next call tries again.
const HeavyParts& Heavy();
