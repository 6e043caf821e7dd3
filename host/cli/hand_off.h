// Handing a command to `merovane-full`, the host program that links the
// picture and printing-format libraries (see host_parts.h).
#pragma once

#include "cli/host_options.h"

// The file name of the program that carries every part.
inline constexpr const char* FullHostFileName = "merovane-full";

// Replaces this process with merovane-full beside the running executable,
// given the same arguments. Called before any work, so nothing is done
// twice. Throws HostError naming the program and the reason when it cannot
// be run.
[[noreturn]] void HandOffToFullHost(const HostOptions& options);
