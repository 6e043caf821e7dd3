// The self-intersection check that uses the tube's shape gives CGAL's
// generic answer, pair count and triangle count, or none, on generated
// shapes of every kind, on grids bent by hand where the shape's guarantees
// fail, and on a finer grid than the library makes.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <cstring>
#include <functional>
#include <numbers>
#include <optional>
#include <random>
#include <string>

#include "core/grid_record.h"
#include "mesh/mesh_build.h"
#include "mesh/self_intersection.h"
#include "support/plugin_fixture.h"

namespace {

using testing_support::TempDir;

std::string Describe(const std::optional<Crossings>& crossings) {
  if (!crossings) return "no count";
  return std::to_string(crossings->Pairs) + " pairs, " + std::to_string(crossings->Triangles) + " triangles";
}

// Both checks on `grid`'s mesh, smoothed `smooth` times over; returns the
// generic answer.
std::optional<Crossings> ExpectSameAnswer(const GridRecord& grid, TubeShading shading, int smooth = 1) {
  const SurfaceMesh mesh = BuildSurfaceMesh(grid, shading, smooth);
  const std::optional<Crossings> generic = FindCrossingsGenerically(mesh);
  EXPECT_EQ(Describe(FindCrossings(mesh)), Describe(generic));
  return generic;
}

GridRecord Generate(const std::string& setup) {
  TempDir dir;
  const std::string path = dir.Write("settings.ini", "[Setup]\n" + setup);
  testing_support::Grid grid(0);
  testing_support::Exec(grid, path);
  EXPECT_EQ(testing_support::ErrorMessage(), "") << setup;
  GridRecord record;
  std::copy_n(grid.Bytes.begin(), MEROVANE_GRID_SIZE, record.Bytes.begin());
  return record;
}

void SetPoint(GridRecord& grid, int row, int col, const GridPoint& point) {
  std::memcpy(grid.Bytes.data() + MEROVANE_POINT_OFFSET(row, col), &point, sizeof point);
}

void SetCounts(GridRecord& grid, std::int32_t rows, std::int32_t cols) {
  std::memcpy(grid.Bytes.data() + MEROVANE_OFFSET_ROW_COUNT, &rows, sizeof rows);
  std::memcpy(grid.Bytes.data() + MEROVANE_OFFSET_COL_COUNT, &cols, sizeof cols);
}

// Sets a point and the copies the grid keeps of it (the seam column, the
// closing row), so that the grid stays closed.
void MovePoint(GridRecord& grid, int row, int col, const GridPoint& point) {
  const int last_row = grid.RowCount() - 1, last_col = grid.ColCount() - 1;
  SetPoint(grid, row, col, point);
  if (col == 0) SetPoint(grid, row, last_col, point);
  if (row == 0) SetPoint(grid, last_row, col, point);
  if (row == 0 && col == 0) SetPoint(grid, last_row, last_col, point);
}

// A round tube of `tube` radius round a circle of radius `ring` in the
// plane z = 0, on a rows x cols grid: the same shape the library makes for
// Count 1, finer.
GridRecord Ring(int rows, int cols, double ring, double tube) {
  GridRecord grid;
  SetCounts(grid, rows, cols);
  for (int i = 0; i < rows; ++i) {
    for (int j = 0; j < cols; ++j) {
      const double sweep = 2 * std::numbers::pi * (i % (rows - 1)) / (rows - 1);
      const double around = 2 * std::numbers::pi * (j % (cols - 1)) / (cols - 1);
      const double radial = ring + tube * std::sin(around);
      SetPoint(grid, i, j, {std::sin(sweep) * radial, std::cos(sweep) * radial, tube * std::cos(around)});
    }
  }
  return grid;
}

// Several hundred settings drawn from a fixed seed, over every knot family,
// grid shape and cross-section, radii from none to thicker than the ring:
// the same answer every time, and among them shapes that cross, shapes
// that do not, and meshes that are not one surface.
#if defined(__SANITIZE_ADDRESS__) || defined(__SANITIZE_THREAD__)
// Under a sanitizer CGAL's generic check runs tens of times slower: the
// first fifth of the same settings there, for what the sanitizer checks;
// the everyday build compares them all.
constexpr int SeededSettingsCount = 60;
#else
constexpr int SeededSettingsCount = 300;
#endif

TEST(SelfIntersection, SameAnswerAsGenericOnSeededSettings) {
  std::mt19937 random(23);
  const auto pick = [&](int low, int high) { return low + static_cast<int>(random() % (high - low + 1)); };
  int crossing = 0, clear = 0, no_count = 0;
  for (int n = 0; n < SeededSettingsCount; ++n) {
    const int columns = pick(0, 1) == 0 ? 0 : pick(-1, 8);
    const std::string setup = "Type=" + std::to_string(pick(-4, 8)) + "\nAspect rate=" + std::to_string(pick(0, 2)) +
                              "\nCount=" + std::to_string(pick(-3, 4)) + "\nR1=" + std::to_string(pick(-40, 110)) +
                              "\nR2=" + std::to_string(pick(0, 110)) + "\nColumns=" + std::to_string(columns) +
                              "\nTwsit=" + std::to_string(pick(-3, 3)) +
                              "\nCrystallized=" + std::to_string(pick(0, 1)) + "\n";
    SCOPED_TRACE(setup);
    const GridRecord grid = Generate(setup);
    const TubeShading shading = columns == 0 ? TubeShading::Smooth : TubeShading::SharpCorners;
    const std::optional<Crossings> generic = ExpectSameAnswer(grid, shading);
    // Every third setting smoothed too: a finer grid, where more of the
    // tube lies flat in small blocks.
    if (n % 3 == 0) {
      SCOPED_TRACE("smoothed twice over");
      ExpectSameAnswer(grid, shading, 2);
    }
    if (!generic) {
      ++no_count;
    } else if (generic->Pairs > 0) {
      ++crossing;
    } else {
      ++clear;
    }
  }
  if (SeededSettingsCount == 300) {
    EXPECT_GE(crossing, 50);
    EXPECT_GE(clear, 50);
    EXPECT_GE(no_count, 1);
  }
}

// Grids the library does not make, where what the check relies on fails
// somewhere: it must notice and still give the generic answer.
TEST(SelfIntersection, SameAnswerOnBentGrids) {
  struct Case {
    const char* Name;
    const char* Setup;
    std::function<void(GridRecord&)> Bend;
  };
  const auto point = [](const GridRecord& grid, int row, int col) { return grid.Point(row, col); };
  const Case cases[] = {
      // Every point of a row at one place: two cones tip to tip.
      {"RowPinchedToAPoint", "",
       [&](GridRecord& grid) {
         for (int j = 0; j < grid.ColCount(); ++j) SetPoint(grid, 10, j, point(grid, 10, 0));
       }},
      // A row at its centre on one side only: a cone closing half the tube.
      {"HalfRowCollapsed", "",
       [&](GridRecord& grid) {
         for (int j = 0; j < 17; ++j) SetPoint(grid, 10, j, point(grid, 10, 0));
       }},
      // One column run into the next: its triangles lose their area.
      {"ColumnCollapsedOntoTheNext", "",
       [&](GridRecord& grid) {
         for (int i = 0; i < grid.RowCount(); ++i) SetPoint(grid, i, 5, point(grid, i, 6));
       }},
      // A point pulled across its neighbours: its fan folds over.
      {"PointFoldedOverItsNeighbours", "",
       [&](GridRecord& grid) {
         const GridPoint a = point(grid, 3, 4), b = point(grid, 3, 7);
         MovePoint(grid, 3, 4, {2 * b.x - a.x, 2 * b.y - a.y, 2 * b.z - a.z});
       }},
      // A point pushed along the ring past the next row: the fan stays one
      // sheet seen from outside but overlaps the next row's triangles.
      {"PointPushedPastTheNextRow", "",
       [&](GridRecord& grid) {
         const GridPoint a = point(grid, 3, 8), b = point(grid, 5, 8);
         MovePoint(grid, 3, 8, {b.x + 0.01 * (b.x - a.x), b.y + 0.01 * (b.y - a.y), b.z});
       }},
      // A point moved onto another part of the tube: a pinch where two
      // sheets meet, and a spike through the far side.
      {"PointOnTheFarSide", "",
       [&](GridRecord& grid) { MovePoint(grid, 2, 8, point(grid, 18, 24)); }},
      {"SpikeThroughTheTube", "",
       [&](GridRecord& grid) {
         const GridPoint far = point(grid, 20, 0);
         MovePoint(grid, 4, 8, {far.x * 1.2, far.y * 1.2, far.z});
       }},
      // A triangle folded flat onto its neighbour across their edge.
      {"NeighbourFoldedFlat", "Count=1",
       [&](GridRecord& grid) {
         const GridPoint a = point(grid, 6, 6), b = point(grid, 6, 7), c = point(grid, 7, 6);
         MovePoint(grid, 7, 7, {a.x + 0.5 * (c.x - b.x), a.y + 0.5 * (c.y - b.y), a.z + 0.5 * (c.z - b.z)});
       }},
      // The whole sweep in one plane: every neighbour lies flat beside the next.
      {"FlatSweep", "Type=-1", [](GridRecord&) {}},
      {"FlatFatSweep", "Type=-1\nR2=60", [](GridRecord&) {}},
      // A polygon tube whose collapsed sides leave one point per side.
      {"CollapsedTriangleTube", "Columns=3\nCrystallized=1\nR2=90", [](GridRecord&) {}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.Name);
    GridRecord grid = Generate(c.Setup);
    c.Bend(grid);
    ExpectSameAnswer(grid, TubeShading::Smooth);
  }
}

// A tube whose cross-section is a figure eight, crossing itself all along
// the ring: no strip turns once round its middle, so the pairs within each
// strip are looked through, and every strip crosses itself.
TEST(SelfIntersection, SameAnswerOnAFigureEightTube) {
  constexpr int rows = 33, cols = 33;
  constexpr double ring = 0.75, tube = 0.1;
  GridRecord grid;
  SetCounts(grid, rows, cols);
  for (int i = 0; i < rows; ++i) {
    for (int j = 0; j < cols; ++j) {
      const double sweep = 2 * std::numbers::pi * (i % (rows - 1)) / (rows - 1);
      // Half a step off, so that no two columns land on the crossing.
      const double around = 2 * std::numbers::pi * (j % (cols - 1) + 0.5) / (cols - 1);
      const double radial = ring + tube * std::sin(around) * std::cos(around);
      SetPoint(grid, i, j, {std::sin(sweep) * radial, std::cos(sweep) * radial, tube * std::sin(around)});
    }
  }
  const std::optional<Crossings> generic = ExpectSameAnswer(grid, TubeShading::Smooth);
  ASSERT_TRUE(generic);
  EXPECT_GT(generic->Pairs, 0u);
}

// A grid finer than the library's, as a smoothed surface is: clear, and
// thick enough to run into itself near the axis.
TEST(SelfIntersection, SameAnswerOnAFinerGrid) {
  const std::optional<Crossings> thin = ExpectSameAnswer(Ring(129, 65, 0.75, 0.08), TubeShading::Smooth);
  ASSERT_TRUE(thin);
  EXPECT_EQ(thin->Pairs, 0u);
  const std::optional<Crossings> fat = ExpectSameAnswer(Ring(129, 65, 0.3, 0.45), TubeShading::Smooth);
  ASSERT_TRUE(fat);
  EXPECT_GT(fat->Pairs, 0u);
}

}  // namespace
