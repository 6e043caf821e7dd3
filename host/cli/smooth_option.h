// --smooth N, which every command that shows or writes the surface takes:
// the surface through the library's points with N - 1 new points between
// neighbours (mesh/smooth_grid.h).
#pragma once

#include <CLI/CLI.hpp>

#include <optional>
#include <string>

#include "mesh/mesh_build.h"

// Adds --smooth to `command`, stored in `smooth`: a whole number from 1 to
// MaxSmooth, anything else a usage error. Left unset, a settings file gives
// the plain surface and a mesh file the smoothing it recorded.
inline CLI::Option* AddSmoothOption(CLI::App* command, std::optional<int>& smooth, const std::string& prefix = "") {
  return command
      ->add_option("--smooth", smooth,
                   prefix + "smooth the surface: N - 1 new points between neighbours (1 to " +
                       std::to_string(MaxSmooth) +
                       "; 1: the library's points alone), through every point the library returned; a polygon "
                       "tube's sides stay flat")
      ->check(CLI::Range(1, MaxSmooth));
}
