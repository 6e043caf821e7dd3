// The host's mesh, built from grids the library generated through its export:
// welding, dropped zero-area triangles, closure, orientation, normals and
// texture-coordinate seams, each checked independently of the builder.
#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <cstring>
#include <fstream>
#include <sstream>
#include <map>
#include <set>
#include <string>
#include <tuple>
#include <vector>

#include "core/grid_record.h"
#include "core/host_error.h"
#include "mesh/mesh_build.h"
#include "mesh/mesh_check.h"
#include "generation/output_files.h"
#include "mesh/mesh_passes.h"
#include "support/plugin_fixture.h"

namespace {

using testing_support::TempDir;

// Generates with `settings` (the body of a Setup section) into a host record
// zero-filled as the host stand-in fills it.
GridRecord GenerateGrid(const std::string& settings) {
  TempDir dir;
  const std::string path = dir.Write("settings.ini", "[Setup]\n" + settings);
  testing_support::Grid grid(0);
  testing_support::Exec(grid, path);
  EXPECT_EQ(testing_support::ErrorMessage(), "");
  GridRecord record;
  std::copy_n(grid.Bytes.begin(), MEROVANE_GRID_SIZE, record.Bytes.begin());
  return record;
}

using Vec = std::array<double, 3>;
Vec ToVec(const Float3& f) { return {f[0], f[1], f[2]}; }
Vec Sub(const Vec& a, const Vec& b) { return {a[0] - b[0], a[1] - b[1], a[2] - b[2]}; }
Vec Cross(const Vec& a, const Vec& b) {
  return {a[1] * b[2] - a[2] * b[1], a[2] * b[0] - a[0] * b[2], a[0] * b[1] - a[1] * b[0]};
}
double Dot(const Vec& a, const Vec& b) { return a[0] * b[0] + a[1] * b[1] + a[2] * b[2]; }
double Norm(const Vec& a) { return std::sqrt(Dot(a, a)); }

// Facts about a mesh computed here, from its points and triangles only.
struct Checked {
  bool EveryEdgeTwiceOppositeWays = true;
  double Volume = 0;
  bool AnyRepeatedPoint = false;
};
Checked Check(const SurfaceMesh& mesh) {
  Checked checked;
  std::map<std::pair<std::uint32_t, std::uint32_t>, int> directed;
  for (std::size_t t = 0; t < mesh.Triangles.size(); t += 3) {
    std::array<std::uint32_t, 3> p;
    for (int k = 0; k < 3; ++k) p[k] = mesh.Vertices[mesh.Triangles[t + k]].Point;
    const std::array<Float3, 3> f{mesh.Points[p[0]], mesh.Points[p[1]], mesh.Points[p[2]]};
    if (f[0] == f[1] || f[1] == f[2] || f[0] == f[2]) checked.AnyRepeatedPoint = true;
    for (int k = 0; k < 3; ++k) ++directed[{p[k], p[(k + 1) % 3]}];
    checked.Volume += Dot(ToVec(f[0]), Cross(ToVec(f[1]), ToVec(f[2]))) / 6;
  }
  for (const auto& [edge, count] : directed) {
    const auto reverse = directed.find({edge.second, edge.first});
    if (count != 1 || reverse == directed.end() || reverse->second != 1) checked.EveryEdgeTwiceOppositeWays = false;
  }
  return checked;
}

struct MeshCase {
  const char* Name;
  const char* Settings;
  TubeShading Shading;
  std::size_t Triangles;
  std::size_t Points;
  bool Flipped;
};

// Collapsed polygon sides keep one quad per side and row: rows x sides x 2.
const MeshCase Cases[] = {
    {"round_ring_defaults", "", TubeShading::Smooth, 2048, 1024, false},
    {"round_trefoil", "Type=1\nR1=24\nR2=8\n", TubeShading::Smooth, 2048, 1024, false},
    {"round_65x17", "Aspect rate=1\n", TubeShading::Smooth, 2048, 1024, false},
    {"round_129x9", "Aspect rate=2\n", TubeShading::Smooth, 2048, 1024, false},
    {"round_sweep_reversed", "Type=-2\n", TubeShading::Smooth, 2048, 1024, true},
    {"round_negative_tube_radius", "R2=-10\n", TubeShading::Smooth, 2048, 1024, false},
    {"triangle_collapsed", "Columns=3\n", TubeShading::SharpCorners, 32 * 3 * 2, 32 * 3, false},
    {"triangle_straight", "Columns=3\nCrystallized=0\n", TubeShading::SharpCorners, 2048, 1024, false},
    {"square_twisted_collapsed", "Columns=4\nTwsit=1\n", TubeShading::SharpCorners, 32 * 4 * 2, 32 * 4, false},
    {"square_twisted_straight_trefoil", "Type=1\nColumns=4\nTwsit=1\nCrystallized=0\nR1=22\nR2=12\n",
     TubeShading::SharpCorners, 2048, 1024, false},
    {"hexagon_collapsed_65x17", "Aspect rate=1\nColumns=6\n", TubeShading::SharpCorners, 64 * 6 * 2, 64 * 6, false},
    {"hexagon_straight_65x17", "Aspect rate=1\nColumns=6\nCrystallized=0\nR2=14\n", TubeShading::SharpCorners, 2048,
     1024, false},
    {"octagon_collapsed_129x9", "Aspect rate=2\nType=1\nColumns=8\nTwsit=2\n", TubeShading::SharpCorners, 2048, 1024,
     false},
    {"square_sweep_reversed", "Type=-2\nColumns=4\nTwsit=-1\n", TubeShading::SharpCorners, 32 * 4 * 2, 32 * 4, true},
};

class MeshBuildTest : public testing::TestWithParam<MeshCase> {};

TEST_P(MeshBuildTest, ClosedOutwardAndWithoutZeroAreaTriangles) {
  const MeshCase& c = GetParam();
  const GridRecord grid = GenerateGrid(c.Settings);
  const SurfaceMesh mesh = BuildSurfaceMesh(grid, c.Shading);

  EXPECT_EQ(mesh.TriangleCount(), c.Triangles);
  EXPECT_EQ(mesh.Points.size(), c.Points);
  EXPECT_EQ(mesh.DroppedTriangles, (grid.RowCount() - 1) * (grid.ColCount() - 1) * 2 - c.Triangles);
  EXPECT_EQ(mesh.Flipped, c.Flipped);
  EXPECT_TRUE(mesh.Closed);

  const Checked checked = Check(mesh);
  EXPECT_TRUE(checked.EveryEdgeTwiceOppositeWays);
  EXPECT_FALSE(checked.AnyRepeatedPoint);
  EXPECT_GT(checked.Volume, 0) << "triangles wound inwards";

  // Every point is a grid point as a float, and every grid point is one.
  std::set<Float3> grid_points;
  for (int i = 0; i < grid.RowCount(); ++i) {
    for (int j = 0; j < grid.ColCount(); ++j) {
      const GridPoint p = grid.Point(i, j);
      grid_points.insert({static_cast<float>(p.x), static_cast<float>(p.y), static_cast<float>(p.z)});
    }
  }
  EXPECT_EQ(std::set<Float3>(mesh.Points.begin(), mesh.Points.end()), grid_points);

  // Vertex normals are unit vectors on the outer side of every face they touch.
  for (const Float3& n : mesh.Normals) EXPECT_NEAR(Norm(ToVec(n)), 1.0, 1e-6);
  for (std::size_t t = 0; t < mesh.Triangles.size(); t += 3) {
    const Vec a = ToVec(mesh.Points[mesh.Vertices[mesh.Triangles[t]].Point]);
    const Vec b = ToVec(mesh.Points[mesh.Vertices[mesh.Triangles[t + 1]].Point]);
    const Vec d = ToVec(mesh.Points[mesh.Vertices[mesh.Triangles[t + 2]].Point]);
    const Vec face = Cross(Sub(b, a), Sub(d, a));
    for (int k = 0; k < 3; ++k) {
      const Vec n = ToVec(mesh.Normals[mesh.Vertices[mesh.Triangles[t + k]].Normal]);
      ASSERT_GT(Dot(n, face), 0) << "triangle " << t / 3;
    }
  }
}

void PrintTo(const MeshCase& c, std::ostream* out) { *out << c.Name; }
INSTANTIATE_TEST_SUITE_P(Settings, MeshBuildTest, testing::ValuesIn(Cases),
                         [](const testing::TestParamInfo<MeshCase>& info) { return std::string(info.param.Name); });

// A tube wider than its ring passes through the axis, where points have
// x = -0 and +0: welded as one, the triangles that meet there keep three
// distinct corners (the normals at such a pinch point are no test's
// business: the surface touches itself there).
TEST(MeshBuild, PinchPointWeldsMinusAndPlusZero) {
  const SurfaceMesh mesh = BuildSurfaceMesh(GenerateGrid("Count=1\nR1=27\nR2=50\n"), TubeShading::Smooth);
  EXPECT_EQ(mesh.Points.size(), 993u);
  EXPECT_EQ(mesh.TriangleCount(), 1984u);
  EXPECT_TRUE(mesh.Closed);
  const Checked checked = Check(mesh);
  EXPECT_FALSE(checked.AnyRepeatedPoint);
  EXPECT_TRUE(checked.EveryEdgeTwiceOppositeWays);
}

TEST(MeshBuild, RoundTubeHasOneRadialNormalPerPoint) {
  const GridRecord grid = GenerateGrid("");
  const SurfaceMesh mesh = BuildSurfaceMesh(grid, TubeShading::Smooth);
  // One normal per point: the seam column and the closing row share their
  // copies' normals, so shading runs on across both seams.
  EXPECT_EQ(mesh.Normals.size(), mesh.Points.size());

  // Each normal points away from its row's centre-line point (the mean of
  // the row's distinct points). The cross-section lies in the meridian plane
  // rather than across the centre line, so the surface leans and its normal
  // with it: about 12 degrees at most on this ring.
  const int cols = grid.ColCount();
  for (const MeshVertex& v : mesh.Vertices) {
    const int row = static_cast<int>(std::lround(v.U * (grid.RowCount() - 1)));
    Vec centre{0, 0, 0};
    for (int j = 0; j + 1 < cols; ++j) {
      const GridPoint p = grid.Point(row, j);
      centre = {centre[0] + p.x / (cols - 1), centre[1] + p.y / (cols - 1), centre[2] + p.z / (cols - 1)};
    }
    const Vec out = Sub(ToVec(mesh.Points[v.Point]), centre);
    EXPECT_GT(Dot(ToVec(mesh.Normals[v.Normal]), out) / Norm(out), 0.96);
  }
}

TEST(MeshBuild, TextureSeamsDuplicateOnlyWhereCoordinatesDiffer) {
  const SurfaceMesh mesh = BuildSurfaceMesh(GenerateGrid(""), TubeShading::Smooth);
  // With texture coordinates the seam column and the closing row get their
  // own vertices: the whole 33 x 33 grid. Without them, one per point.
  const FlatMesh renderer = FlattenMesh(mesh, {NormalKind::Vertex, true});
  EXPECT_EQ(renderer.VertexCount(), 33u * 33u);
  // A mesh handed over gives its triangles as the indices: the same arrays.
  const FlatMesh handed_over = FlattenMesh(SurfaceMesh(mesh), {NormalKind::Vertex, true});
  EXPECT_EQ(handed_over.Positions, renderer.Positions);
  EXPECT_EQ(handed_over.Normals, renderer.Normals);
  EXPECT_EQ(handed_over.TexCoords, renderer.TexCoords);
  EXPECT_EQ(handed_over.Indices, renderer.Indices);
  EXPECT_EQ(FlattenMesh(mesh, {NormalKind::Vertex, false}).VertexCount(), 1024u);
  EXPECT_EQ(FlattenMesh(mesh, {NormalKind::None, false}).VertexCount(), 1024u);
  const FlatMesh facets = FlattenMesh(mesh, {NormalKind::Facet, false});
  EXPECT_EQ(facets.VertexCount(), 3u * 2048u);
  EXPECT_EQ(facets.Normals.size(), facets.Positions.size());
}

TEST(MeshBuild, PolygonCornersAreSharpAndSideInteriorsSmooth) {
  // Straight-sided triangle: the 3 corner points of each of the 32 rows have
  // a normal for each adjoining side; the other points one.
  const SurfaceMesh triangle = BuildSurfaceMesh(GenerateGrid("Columns=3\nCrystallized=0\n"), TubeShading::SharpCorners);
  EXPECT_EQ(triangle.Normals.size(), 1024u + 32u * 3u);

  // Collapsed square: every point is a corner, and its two normals belong to
  // sides at right angles.
  const SurfaceMesh square = BuildSurfaceMesh(GenerateGrid("Columns=4\n"), TubeShading::SharpCorners);
  EXPECT_EQ(square.Normals.size(), 2 * square.Points.size());
  std::map<std::uint32_t, std::set<std::uint32_t>> normals_of_point;
  for (const MeshVertex& v : square.Vertices) normals_of_point[v.Point].insert(v.Normal);
  for (const auto& [point, normals] : normals_of_point) {
    ASSERT_EQ(normals.size(), 2u);
    EXPECT_NEAR(Dot(ToVec(square.Normals[*normals.begin()]), ToVec(square.Normals[*normals.rbegin()])), 0.0, 0.05);
  }

  // The same grid shaded as a round tube: one normal per point.
  EXPECT_EQ(BuildSurfaceMesh(GenerateGrid("Columns=4\n"), TubeShading::Smooth).Normals.size(), square.Points.size());
}

TEST(MeshBuild, GridsWithoutAreaGiveNoTriangles) {
  // A negative side count leaves the host's zeros; a zero tube radius
  // collapses each row to its centre-line point.
  for (const char* settings : {"Columns=-1\n", "R2=0\n"}) {
    const SurfaceMesh mesh = BuildSurfaceMesh(GenerateGrid(settings), TubeShading::Smooth);
    EXPECT_EQ(mesh.TriangleCount(), 0u) << settings;
    EXPECT_FALSE(mesh.Closed) << settings;
  }
}

TEST(MeshBuild, AnOpenSheetIsNotClosed) {
  // A flat 4 x 4 grid that repeats neither its first row nor its first
  // column: the edges round its border belong to one triangle each.
  GridRecord grid;
  const std::int32_t rows = 4, cols = 4;
  std::memcpy(grid.Bytes.data() + MEROVANE_OFFSET_ROW_COUNT, &rows, 4);
  std::memcpy(grid.Bytes.data() + MEROVANE_OFFSET_COL_COUNT, &cols, 4);
  for (int i = 0; i < rows; ++i) {
    for (int j = 0; j < cols; ++j) {
      const GridPoint p{static_cast<double>(i), static_cast<double>(j), 0.0};
      std::memcpy(grid.Bytes.data() + MEROVANE_POINT_OFFSET(i, j), &p, sizeof p);
    }
  }
  for (const TubeShading shading : {TubeShading::Smooth, TubeShading::SharpCorners}) {
    const SurfaceMesh mesh = BuildSurfaceMesh(grid, shading);
    EXPECT_EQ(mesh.TriangleCount(), 18u);
    EXPECT_FALSE(mesh.Closed);
    EXPECT_FALSE(Check(mesh).EveryEdgeTwiceOppositeWays);
    // Border points too get the sheet's own normal.
    for (const Float3& n : mesh.Normals) EXPECT_EQ(std::fabs(n[2]), 1.0f);
  }
}

// Bit for bit: every array compared as bytes, the flags and counts as values.
std::string FirstDifference(const SurfaceMesh& a, const SurfaceMesh& b) {
  auto same_bytes = [](const auto& x, const auto& y) {
    // An empty array may have no storage at all: memcmp must not see its null pointer.
    return x.size() == y.size() && (x.empty() || std::memcmp(x.data(), y.data(), x.size() * sizeof x[0]) == 0);
  };
  if (a.RowCount != b.RowCount || a.ColCount != b.ColCount) return "grid counts";
  if (!same_bytes(a.Points, b.Points)) return "points";
  if (!same_bytes(a.Normals, b.Normals)) return "normals";
  if (!same_bytes(a.Vertices, b.Vertices)) return "vertices";
  if (!same_bytes(a.Triangles, b.Triangles)) return "triangles";
  if (std::memcmp(&a.BoundsMin, &b.BoundsMin, sizeof a.BoundsMin) != 0 ||
      std::memcmp(&a.BoundsMax, &b.BoundsMax, sizeof a.BoundsMax) != 0) {
    return "bounds";
  }
  if (a.DroppedTriangles != b.DroppedTriangles) return "dropped triangles";
  if (a.Flipped != b.Flipped || a.Closed != b.Closed) return "flipped or closed";
  return "";
}

// The settings the shortcut is checked on: every example, then every
// cross-section (round, 3 to 8 sides collapsed and straight) with and
// without twist on each grid shape and sweep type, then radii that make
// distinct grid cells coincide.
std::vector<std::string> ShapeSettings() {
  std::vector<std::string> settings;
  for (const char* example : {"defaults", "grid-65x17", "hexagon-65x17", "octagon-129x9", "torus", "trefoil",
                              "triangle", "twisted-square"}) {
    std::ifstream file(std::string(MEROVANE_SOURCE_DIR) + "/examples/" + example + ".ini");
    std::stringstream text;
    text << file.rdbuf();
    EXPECT_FALSE(text.str().empty()) << example;
    // The host's record gets the section's lines; the header is added again.
    settings.push_back(text.str().substr(text.str().find("[Setup]\n") + 8));
  }
  for (int type = -3; type <= 3; ++type) {
    for (int aspect = 0; aspect <= 2; ++aspect) {
      for (const int columns : {0, 3, 4, 5, 6, 7, 8}) {
        for (const int twist : {0, 1, -2}) {
          for (const int crystallized : {0, 1}) {
            if (columns == 0 && (twist != 0 || crystallized == 0)) continue;  // a round tube has neither
            settings.push_back("Type=" + std::to_string(type) + "\nAspect rate=" + std::to_string(aspect) +
                               "\nColumns=" + std::to_string(columns) + "\nTwsit=" + std::to_string(twist) +
                               "\nCrystallized=" + std::to_string(crystallized) + "\nR2=13\n");
          }
        }
      }
    }
  }
  for (const char* radii : {"R1=0\n", "R2=0\n", "R1=0\nR2=0\n", "R1=10\nR2=10\n", "R1=5\nR2=20\n",
                            "R1=10\nR2=-10\n", "R1=1e-30\n", "R2=1e-30\n", "Count=0\n",
                            "Type=-1\nR2=0\n", "Type=-1\nColumns=4\n", "Columns=-1\n"}) {
    settings.push_back(radii);
  }
  return settings;
}

TEST(MeshBuild, RegularGridShortcutGivesTheGeneralPassesMeshBitForBit) {
  // One record and folder for all: fresh ones for each of some 500 shapes
  // would fault in the 3.3 MB record every time.
  TempDir dir;
  testing_support::Grid grid(0);
  std::size_t regular = 0;
  for (const std::string& settings : ShapeSettings()) {
    std::fill(grid.Bytes.begin(), grid.Bytes.end(), 0);
    testing_support::Exec(grid, dir.Write("settings.ini", "[Setup]\n" + settings));
    ASSERT_EQ(testing_support::ErrorMessage(), "") << settings;
    regular += mesh_passes::WeldPoints(grid).Regular;
    for (const TubeShading shading : {TubeShading::Smooth, TubeShading::SharpCorners}) {
      const std::string difference =
          FirstDifference(BuildSurfaceMesh(grid, shading), mesh_passes::BuildWithGeneralPasses(grid, shading));
      EXPECT_EQ(difference, "") << settings << (shading == TubeShading::Smooth ? "smooth" : "sharp corners");
    }
  }
  EXPECT_GT(regular, 100u) << "the table hardly reaches the shortcut";
}

TEST(MeshBuild, RegularGridShortcutOnSmoothedGridsGivesTheGeneralPassesMeshBitForBit) {
  // The smoothed grids are larger and their new points are the mesh's own:
  // every example and the cross-sections of the table above with a twist,
  // on a sweep each way (the reversed one turns the triangles round).
  TempDir dir;
  testing_support::Grid grid(0);
  const std::vector<std::string> all = ShapeSettings();
  std::vector<std::string> settings(all.begin(), all.begin() + 8);  // the examples
  for (const std::string& s : all) {
    if (s.find("Twsit=1\n") != std::string::npos && s.find("Aspect rate=1\n") != std::string::npos &&
        (s.find("Type=1\n") != std::string::npos || s.find("Type=-2\n") != std::string::npos)) {
      settings.push_back(s);
    }
  }
  ASSERT_GT(settings.size(), 8u);
  std::size_t flipped = 0;
  for (const std::string& setting : settings) {
    std::fill(grid.Bytes.begin(), grid.Bytes.end(), 0);
    testing_support::Exec(grid, dir.Write("settings.ini", "[Setup]\n" + setting));
    ASSERT_EQ(testing_support::ErrorMessage(), "") << setting;
    for (const int smooth : {2, 3}) {
      for (const TubeShading shading : {TubeShading::Smooth, TubeShading::SharpCorners}) {
        const SurfaceMesh mesh = BuildSurfaceMesh(grid, shading, smooth);
        flipped += mesh.Flipped;
        EXPECT_EQ(FirstDifference(mesh, mesh_passes::BuildWithGeneralPasses(grid, shading, smooth)), "")
            << setting << "smoothed x" << smooth << (shading == TubeShading::Smooth ? ", smooth" : ", sharp corners");
      }
    }
  }
  EXPECT_GT(flipped, 0u) << "no smoothed grid turned round";
}

TEST(MeshBuild, RejectsGridCountsOutsideTheRecord) {
  for (const auto& [rows, cols] : {std::pair{0, 33}, std::pair{33, 1}, std::pair{258, 33}, std::pair{33, -5}}) {
    GridRecord grid;
    std::memcpy(grid.Bytes.data() + MEROVANE_OFFSET_ROW_COUNT, &rows, 4);
    std::memcpy(grid.Bytes.data() + MEROVANE_OFFSET_COL_COUNT, &cols, 4);
    EXPECT_THROW(BuildSurfaceMesh(grid, TubeShading::Smooth), HostError) << rows << " x " << cols;
  }
}

// One triangle made by hand, its corners as given.
SurfaceMesh OneTriangle(const Float3& a, const Float3& b, const Float3& c) {
  SurfaceMesh mesh;
  mesh.Points = {a, b, c};
  mesh.Normals = {{0, 0, 1}};
  mesh.Vertices = {{0, 0, 0, 0}, {1, 0, 0, 0}, {2, 0, 0, 0}};
  mesh.Triangles = {0, 1, 2};
  return mesh;
}

// What no mesh file is written with: a coordinate past the floats or among
// their subnormals, and corners at one place, -0 and +0 being one place.
TEST(MeshCheck, FindsWhatNoFileShouldHold) {
  const float inf = INFINITY, nan = NAN, subnormal = 1e-40f, tiny = 2e-38f;
  struct Case {
    const char* Name;
    SurfaceMesh Mesh;
    MeshFault Fault;
  };
  for (const Case& c : {
           Case{"sound", OneTriangle({0, 0, 0}, {1, 0, 0}, {0, 1, 0}), MeshFault::None},
           Case{"smallest_normal_floats", OneTriangle({0, 0, 0}, {tiny, 0, 0}, {0, tiny, 0}), MeshFault::None},
           Case{"infinite", OneTriangle({0, 0, 0}, {inf, 0, 0}, {0, 1, 0}), MeshFault::NotFinite},
           Case{"not_a_number", OneTriangle({0, 0, 0}, {1, 0, 0}, {0, 1, nan}), MeshFault::NotFinite},
           Case{"subnormal", OneTriangle({0, 0, 0}, {subnormal, 0, 0}, {0, 1, 0}), MeshFault::Subnormal},
           Case{"corners_at_one_place", OneTriangle({0, 0, 0}, {1, 0, 0}, {1, 0, 0}), MeshFault::CornersCoincide},
           Case{"minus_and_plus_zero", OneTriangle({-0.0f, 1, 0}, {0.0f, 1, 0}, {0, 0, 1}), MeshFault::CornersCoincide},
       }) {
    SCOPED_TRACE(c.Name);
    EXPECT_EQ(FindMeshFault(c.Mesh), c.Fault);
  }
}

// The text points are the library's doubles: one that is not finite stops
// the file, which would hold "inf" or "nan".
TEST(MeshCheck, TextPointsMustBeFinite) {
  Surface surface;
  const std::int32_t two = 2;
  std::memcpy(surface.Grid.data() + MEROVANE_OFFSET_ROW_COUNT, &two, sizeof two);
  std::memcpy(surface.Grid.data() + MEROVANE_OFFSET_COL_COUNT, &two, sizeof two);
  const OutputFile text{"points.txt", std::nullopt};
  EXPECT_EQ(MakeOutputFiles(surface, text, nullptr).at(0).Bytes.substr(0, 8), "0 0 0 0 ");
  const double infinite = INFINITY;
  std::memcpy(surface.Grid.data() + MEROVANE_POINT_OFFSET(1, 1) + 8, &infinite, sizeof infinite);
  try {
    MakeOutputFiles(surface, text, nullptr);
    ADD_FAILURE() << "written";
  } catch (const HostError& error) {
    EXPECT_STREQ(error.what(), "cannot write points.txt: the grid has coordinates that are not finite numbers (row 1, "
                               "column 1)");
  }
}

}  // namespace
