// Pictures of the surface, drawn with cairo: an oblique view from in front
// and above, lit from the upper left, near parts painted over far ones.
#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "mesh/mesh_build.h"

enum class PictureFormat { Png, Svg };

// The format a file name's extension names (any letter case); nothing for
// another extension.
std::optional<PictureFormat> PictureFormatFor(std::string_view path);

struct PictureOptions {
  int Size = 800;          // width and height of the picture, or of each gallery cell's drawing, in pixels
  bool GridLines = false;  // draw the grid's rows and columns over the surface
};

// The smallest and largest Size accepted: below, nothing is recognisable;
// above, a PNG is drawn at three times its size in memory.
inline constexpr int MinPictureSize = 64;
inline constexpr int MaxPictureSize = 4096;

// Writes a picture of `mesh` to `path`, PNG or SVG by its extension. Throws
// HostError naming the file and the reason when it cannot be written.
void WritePicture(const SurfaceMesh& mesh, const std::string& path, const PictureOptions& options);

// The bytes WritePicture would write to `path`, made in memory.
std::string PictureBytes(const SurfaceMesh& mesh, const std::string& path, const PictureOptions& options);

struct GalleryEntry {
  std::string Title;                  // first caption line: the settings file's name
  std::vector<std::string> Settings;  // further caption lines: the settings
  const SurfaceMesh* Mesh = nullptr;
};

// Writes the entries side by side, row by row, each drawn Size pixels wide
// with its caption below.
void WriteGallery(const std::vector<GalleryEntry>& entries, const std::string& path, const PictureOptions& options);
