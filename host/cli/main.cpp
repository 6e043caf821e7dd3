// merovane: runs libMerovane without its host application and writes what
// it generates. This program writes glTF and the text points itself and
// hands the rest to merovane-full (see host_parts.h).
#include "cli/host_command.h"

int main(int argc, char** argv) { return RunHostProgram(argc, argv, HostParts{}); }
