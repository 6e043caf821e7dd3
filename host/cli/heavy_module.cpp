// The entry of merovane-heavy.so, the program's heavy module (see
// core/heavy_parts.h): the table of its parts, the module's one export.
#include "core/heavy_parts.h"
#include "core/program_version.h"
#include "formats/printing_export.h"
#include "picture/picture.h"
#include "view/view_server.h"

extern "C" __attribute__((visibility("default"))) const HeavyParts* MerovaneHeavyParts() {
  static const HeavyParts parts{ProgramVersion,          sizeof(HeavyParts), &PrintingMeshFiles, &PrintingProvenanceJson,
                                &WritePicture,           &WriteGallery,      &RunView};
  return &parts;
}
