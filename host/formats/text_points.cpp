/*
 * Builds each point's line in a fixed 128-byte buffer and appends only the length that snprintf
 * reports, row by row and column by column.
 */
#include "formats/text_points.h"

#include <cstdio>

std::string PointsText(const GridRecord& grid) {
  std::string text;
  char line[128];
  for (int row = 0; row < grid.RowCount(); ++row) {
    for (int col = 0; col < grid.ColCount(); ++col) {
      const GridPoint p = grid.Point(row, col);
      const int length = std::snprintf(line, sizeof line, "%d %d %.17g %.17g %.17g\n", row, col, p.x, p.y, p.z);
      text.append(line, static_cast<std::size_t>(length));
    }
  }
  return text;
}
