// This program's version, the project's version in CMake.
#pragma once

inline constexpr const char* ProgramVersion = MEROVANE_PROGRAM_VERSION;
