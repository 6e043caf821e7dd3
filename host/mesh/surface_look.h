// What every mesh file and picture of the surface agrees on: its one colour
// and which way is up.
#pragma once

#include <array>
#include <cmath>
#include <cstdint>
#include <vector>

// A warm brass, readable in any viewer's light: the preview's colour, as
// sRGB components in 0..1 (what OBJ's material, 3MF and the pictures hold).
inline constexpr std::array<double, 3> SurfaceSrgb{0.80, 0.62, 0.32};

// One sRGB component as an 8-bit value (3MF's "#RRGGBB").
inline std::uint8_t SrgbByte(double component) { return static_cast<std::uint8_t>(std::lround(component * 255)); }

// One sRGB component in linear light: glTF's colour factors are linear, and a
// viewer shows the sRGB numbers taken as linear paler than they are.
inline double LinearFromSrgb(double component) {
  return component <= 0.04045 ? component / 12.92 : std::pow((component + 0.055) / 1.055, 2.4);
}

// The grid is z-up, like the printing formats (STL, 3MF, PLY); glTF and OBJ
// are read as y-up by their importers. This turns x, y, z triples (points or
// normals) in place from the grid's z-up to y-up: (x, y, z) -> (x, z, -y), a
// rotation that keeps every float exact and the winding as it was.
inline void TurnZUpToYUp(std::vector<float>& triples) {
  for (std::size_t at = 0; at + 2 < triples.size(); at += 3) {
    const float y = triples[at + 1];
    triples[at + 1] = triples[at + 2];
    triples[at + 2] = -y;
  }
}
