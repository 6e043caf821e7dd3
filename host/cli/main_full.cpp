// merovane-full: the host program with every part: what merovane writes, and
// the pictures, the mesh formats beyond glTF and the live view, whose
// libraries merovane does not load (see host_parts.h).
#include "cli/host_command.h"
#include "formats/printing_export.h"
#include "picture/picture.h"
#include "view/view_server.h"

int main(int argc, char** argv) {
  return RunHostProgram(argc, argv,
                        HostParts{&PrintingMeshFiles, &WritePicture, &WriteGallery, &PrintingProvenanceJson, &RunView});
}
