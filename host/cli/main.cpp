// merovane: runs libMerovane without its host application and writes what
// it generates. Pictures, the mesh formats beyond glTF and the live view
// come from its heavy module, loaded when a command first needs one (see
// core/heavy_parts.h).
#include "cli/host_command.h"

int main(int argc, char** argv) { return RunHostProgram(argc, argv); }
