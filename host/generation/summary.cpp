/*
 * Prints the summary as labelled blocks. Each label is padded to ten columns, and continuation
 * lines are indented to the same column. The blocks are settings, grid, smoothing, bounds, size,
 * mesh, shape, and the files written. The shape facts, crossing search included, are computed here
 * while printing.
 */
#include "generation/summary.h"

#include <cstdio>

#include "core/terminal_text.h"
#include "diagnostics/diagnostics_format.h"
#include "diagnostics/settings_read.h"
#include "generation/shape_check.h"

namespace {

std::string Range(double low, double high) {
  char text[64];
  // Six significant digits: 0.1234567 and 12 print as "0.123457 to 12".
  std::snprintf(text, sizeof text, "%.6g to %.6g", low, high);
  return text;
}

}  // namespace

std::string SmoothingSentence(int smooth, TubeShading shading) {
  std::string times = "x";  // appended: GCC 12 warns falsely of "x" + std::string
  times += std::to_string(smooth);
  // For smooth 4, a polygon tube reads "x4 along the ring; around the tube each side divided in 4,
  // kept flat with its corners sharp".
  if (shading == TubeShading::SharpCorners) {
    return times + " along the ring; around the tube each side divided in " + std::to_string(smooth) +
           ", kept flat with its corners sharp";
  }
  return times + " along the ring and around the tube";
}

void PrintSummary(std::ostream& out, const Surface& surface, const std::vector<std::string>& files_written) {
  const SurfaceMesh& mesh = surface.Mesh;
  const auto rows = static_cast<std::size_t>(mesh.RowCount), cols = static_cast<std::size_t>(mesh.ColCount);
  // File names as the terminal should show them: a control character in one
  // is text here, not a command to the terminal.
  out << "settings  "
      << (surface.SettingsPath ? EscapeControlCharacters(*surface.SettingsPath, false)
                               : std::string("(none: the built-in defaults)"))
      << '\n';
  for (const std::string& line : JoinSettings(SettingsItems(surface.Settings), 4)) out << "          " << line << '\n';
  // Unsmoothed, the mesh grid is the library's, so one line suffices. Otherwise the library's grid
  // comes first, then the smoothed mesh's. The distinct point count can fall below rows times
  // columns.
  if (mesh.Smooth == 1) {
    out << "grid      " << rows << " rows x " << cols << " columns: " << Grouped(rows * cols) << " points, "
        << Grouped(mesh.Points.size()) << " distinct\n";
  } else {
    const auto library_rows = static_cast<std::size_t>(surface.Grid.RowCount());
    const auto library_cols = static_cast<std::size_t>(surface.Grid.ColCount());
    out << "grid      " << library_rows << " rows x " << library_cols << " columns: "
        << Grouped(library_rows * library_cols) << " points\n";
    out << "smoothed  " << SmoothingSentence(mesh.Smooth, ShadingFor(surface.Settings))
        << ", through every point of the grid\n"
        << "          " << rows << " rows x " << cols << " columns: " << Grouped(rows * cols) << " points, "
        << Grouped(mesh.Points.size()) << " distinct\n";
  }
  out << "bounds    x " << Range(mesh.BoundsMin[0], mesh.BoundsMax[0]) << '\n'
      << "          y " << Range(mesh.BoundsMin[1], mesh.BoundsMax[1]) << '\n'
      << "          z " << Range(mesh.BoundsMin[2], mesh.BoundsMax[2]) << '\n';
  // Made.Size carries the files' real size, whereas the bounds above are in grid units.
  out << "size      " << SizeSummary(mesh, surface.Made.Size) << '\n';
  out << "mesh      " << Grouped(mesh.TriangleCount()) << " triangles on " << Grouped(mesh.Points.size())
      << " points, "
      << (mesh.Closed ? "closed (every edge shared by two triangles)" : "NOT closed (some edge lacks its partner)")
      << '\n';
  if (mesh.DroppedTriangles > 0) {
    out << "          " << Grouped(mesh.DroppedTriangles) << " zero-area triangles left out\n";
  }
  if (mesh.Flipped) out << "          the grid runs inside out here: triangles turned so that normals point out\n";
  // Runs the crossing search now, so printing a summary can take time on a large mesh.
  const std::vector<std::string> shape = ShapeSentences(FindShapeFacts(surface));
  for (std::size_t s = 0; s < shape.size(); ++s) out << (s == 0 ? "shape     " : "          ") << shape[s] << '\n';
  for (std::size_t f = 0; f < files_written.size(); ++f) {
    // Escaped so that a control character in a file name prints as text.
    out << (f == 0 ? "wrote     " : "          ") << EscapeControlCharacters(files_written[f], false) << '\n';
  }
}
