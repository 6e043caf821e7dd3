// What a program of the host carries besides its commands.
//
// The host is two programs with the same commands and options. `merovane`
// writes glTF and the text points itself; the libraries of the pictures
// (cairo, with X11 and fonts) and of the other mesh formats (lib3mf, Assimp)
// take longer to load than a whole .glb generation, so it does not link
// them, and hands a command that needs one to `merovane-full` beside it,
// which links everything (see hand_off.h). Neither loads anything it might
// not use: the hand-off is an exec of the other program, with the same
// arguments, before any work.
#pragma once

#include <ostream>
#include <string>
#include <vector>

#include "mesh/mesh_build.h"
#include "formats/mesh_export.h"
#include "picture/picture.h"
#include "view/view_options.h"

struct HostParts {
  // Files of the mesh formats beyond glTF (3MF, OBJ, STL, PLY); null: hand off.
  MeshFilesWriter PrintingFiles = nullptr;
  // Pictures and gallery sheets; null: hand off.
  void (*WritePicture)(const SurfaceMesh& mesh, const std::string& path, const PictureOptions& options) = nullptr;
  void (*WriteGallery)(const std::vector<GalleryEntry>& entries, const std::string& path,
                       const PictureOptions& options) = nullptr;
  // The provenance record of a 3MF file, as JSON text; null: hand off.
  std::string (*ReadPrintingProvenance)(const std::string& path) = nullptr;
  // The live view's server (cpp-httplib), which offers every format for
  // download; null: hand off.
  void (*ServeView)(const ViewOptions& options, std::ostream& out) = nullptr;
};
