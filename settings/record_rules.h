// What a grid record holds for given settings, as the library generates it:
// the grid's size for an aspect rate, the knot's turns and windings and the
// cross-section for a Columns value. The library's generator chooses by these functions, and the host
// reads a record and explains settings by the same ones, so the two cannot
// disagree.
#pragma once

#include <cstdint>

namespace settings {

// Rows (along the ring) and columns (around the tube) of the grid, closing
// row and seam column included.
struct GridShape {
  std::int32_t RowCount;
  std::int32_t ColCount;
  friend bool operator==(const GridShape&, const GridShape&) = default;
};

// Aspect rate 1: 65 x 17; 2: 129 x 9; any other value: 33 x 33.
constexpr GridShape GridShapeFor(std::int32_t aspect_rate) {
  if (aspect_rate == 1) return {65, 17};
  if (aspect_rate == 2) return {129, 9};
  return {33, 33};
}

// The settings' integers in the library's wrapping 32-bit arithmetic: a sum
// or product past the range wraps around instead of being undefined.
constexpr std::int32_t WrapAdd(std::int32_t a, std::int32_t b) {
  return static_cast<std::int32_t>(static_cast<std::uint32_t>(a) + static_cast<std::uint32_t>(b));
}
constexpr std::int32_t WrapMul(std::int32_t a, std::int32_t b) {
  return static_cast<std::int32_t>(static_cast<std::uint32_t>(a) * static_cast<std::uint32_t>(b));
}

// How the ring's centre line runs: Turns = Type + 1 times about the
// vertical axis while it winds Windings = (Type + 1) * Count - 1 times
// around its small circle, both wrapping. The centre line is the torus knot
// T(Turns, Windings).
struct KnotTurns {
  std::int32_t Turns;
  std::int32_t Windings;
  friend bool operator==(const KnotTurns&, const KnotTurns&) = default;
};

constexpr KnotTurns KnotTurnsFor(std::int32_t type, std::int32_t count) {
  const std::int32_t turns = WrapAdd(type, 1);
  return {turns, WrapAdd(WrapMul(turns, count), -1)};
}

// True for the aspect rates that name a grid; any other gives 33 x 33.
constexpr bool NamesAGrid(std::int32_t aspect_rate) {
  return aspect_rate == 0 || aspect_rate == 1 || aspect_rate == 2;
}

enum class CrossSectionKind : std::uint8_t {
  Round,    // Columns 0, and every positive count without a polygon (1, 2, 9 and more)
  Polygon,  // Columns 3 to 8: that many sides
  Nothing,  // a negative Columns: no side at all, every point left as the host supplied it
};

struct CrossSection {
  CrossSectionKind Kind;
  std::int32_t Sides;  // Polygon: 3 to 8; otherwise 0
};

// The smallest and largest side count the polygon cross-section draws.
inline constexpr std::int32_t MinPolygonSides = 3;
inline constexpr std::int32_t MaxPolygonSides = 8;

constexpr CrossSection CrossSectionFor(std::int32_t columns) {
  if (columns < 0) return {CrossSectionKind::Nothing, 0};
  if (columns >= MinPolygonSides && columns <= MaxPolygonSides) return {CrossSectionKind::Polygon, columns};
  return {CrossSectionKind::Round, 0};
}

}  // namespace settings
