// The smoothed surface: the library's grid filled in N times over and built
// into a mesh, checked against the plain mesh of the same grid and against
// the geometry the library's points lie on.
#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <bit>
#include <cmath>
#include <cstring>
#include <filesystem>
#include <map>
#include <set>
#include <string>
#include <vector>

#include "core/grid_record.h"
#include "core/host_error.h"
#include "generation/surface.h"
#include "mesh/mesh_build.h"
#include "mesh/smooth_grid.h"
#include "support/plugin_fixture.h"

namespace {

namespace fs = std::filesystem;
using testing_support::LoadedPlugin;
using testing_support::TempDir;

// A float's bits with -0 taken as +0: the mesh welds the two zeros into
// whichever came first.
std::uint32_t WeldedBits(float value) {
  const auto bits = std::bit_cast<std::uint32_t>(value);
  return (bits & 0x7FFFFFFFu) == 0 ? 0u : bits;
}
using PointBits = std::array<std::uint32_t, 3>;
PointBits BitsOf(const Float3& p) { return {WeldedBits(p[0]), WeldedBits(p[1]), WeldedBits(p[2])}; }
PointBits BitsOf(const GridPoint& p) {
  return BitsOf(Float3{static_cast<float>(p.x), static_cast<float>(p.y), static_cast<float>(p.z)});
}

Double3 ToDouble3(const Float3& f) { return {f[0], f[1], f[2]}; }

// Facts about a mesh computed here from its points and triangles alone.
struct Facts {
  bool EveryEdgeOnceEachWay = true;
  double Volume = 0;
  bool NormalsOutward = true;  // every corner's normal on the outer side of its triangle
};
Facts FactsOf(const SurfaceMesh& mesh) {
  Facts facts;
  std::map<std::pair<std::uint32_t, std::uint32_t>, int> directed;
  for (std::size_t t = 0; t < mesh.Triangles.size(); t += 3) {
    std::array<std::uint32_t, 3> p;
    std::array<Double3, 3> at;
    for (int k = 0; k < 3; ++k) {
      p[k] = mesh.Vertices[mesh.Triangles[t + k]].Point;
      at[k] = ToDouble3(mesh.Points[p[k]]);
    }
    for (int k = 0; k < 3; ++k) ++directed[{p[k], p[(k + 1) % 3]}];
    facts.Volume += Dot(at[0], Cross(at[1], at[2])) / 6;
    const Double3 face = Cross(Minus(at[1], at[0]), Minus(at[2], at[0]));
    for (int k = 0; k < 3; ++k) {
      const Double3 normal = ToDouble3(mesh.Normals[mesh.Vertices[mesh.Triangles[t + k]].Normal]);
      if (Dot(normal, face) <= 0) facts.NormalsOutward = false;
    }
  }
  for (const auto& [edge, count] : directed) {
    const auto reverse = directed.find({edge.second, edge.first});
    if (count != 1 || reverse == directed.end() || reverse->second != 1) facts.EveryEdgeOnceEachWay = false;
  }
  return facts;
}

// Each point's normals.
std::map<PointBits, std::vector<Float3>> NormalsByPoint(const SurfaceMesh& mesh) {
  std::map<PointBits, std::set<std::uint32_t>> indices;
  for (const MeshVertex& v : mesh.Vertices) indices[BitsOf(mesh.Points[v.Point])].insert(v.Normal);
  std::map<PointBits, std::vector<Float3>> normals;
  for (const auto& [point, set] : indices) {
    for (const std::uint32_t n : set) normals[point].push_back(mesh.Normals[n]);
  }
  return normals;
}

// The smallest dot product of two of a point's normals: how sharp its corner is.
double Sharpest(const std::vector<Float3>& normals) {
  double least = 1;
  for (std::size_t a = 0; a < normals.size(); ++a) {
    for (std::size_t b = a + 1; b < normals.size(); ++b) {
      least = std::min(least, Dot(ToDouble3(normals[a]), ToDouble3(normals[b])));
    }
  }
  return least;
}

std::vector<std::string> ExampleSettings() {
  std::vector<std::string> sources{""};  // the built-in defaults
  for (const fs::directory_entry& entry : fs::directory_iterator(std::string(MEROVANE_SOURCE_DIR) + "/examples")) {
    sources.push_back(entry.path().string());
  }
  std::sort(sources.begin(), sources.end());
  return sources;
}

// Every example and the built-in defaults, smoothed 1, 2 and 4 times over:
// every library point is a point of the mesh, bit for bit, and sits at its
// place in the smoothed grid; the mesh is closed, outward, with N² times the
// plain mesh's points and at least N² times its triangles; a polygon tube
// keeps its sides flat (no corner but the plain mesh's corners) and its
// corners as sharp as the plain mesh's.
TEST(SmoothMesh, EveryExampleKeepsItsPointsClosedOutwardAndItsCorners) {
  for (const std::string& source : ExampleSettings()) {
    const Surface plain_surface = GenerateSurface(LoadedPlugin(), source.empty() ? std::nullopt
                                                                                  : std::optional<std::string>(source));
    const GridRecord& grid = plain_surface.Grid;
    const TubeShading shading = ShadingFor(plain_surface.Settings);
    const SurfaceMesh& plain = plain_surface.Mesh;
    const auto plain_normals = NormalsByPoint(plain);
    for (const int n : {1, 2, 4}) {
      SCOPED_TRACE((source.empty() ? std::string("the built-in defaults") : source) + ", smoothed x" +
                   std::to_string(n));
      const SurfaceMesh mesh = BuildSurfaceMesh(grid, shading, n);
      EXPECT_EQ(mesh.Smooth, n);
      EXPECT_EQ(mesh.RowCount, (grid.RowCount() - 1) * n + 1);
      EXPECT_EQ(mesh.ColCount, (grid.ColCount() - 1) * n + 1);

      const SmoothedGrid smoothed = SmoothGrid(grid, n, shading == TubeShading::SharpCorners);
      std::set<PointBits> mesh_points;
      for (const Float3& p : mesh.Points) mesh_points.insert(BitsOf(p));
      for (int i = 0; i < grid.RowCount(); ++i) {
        for (int j = 0; j < grid.ColCount(); ++j) {
          const GridPoint p = grid.Point(i, j);
          ASSERT_EQ(std::memcmp(&p, smoothed.Values[static_cast<std::size_t>(i * n) * smoothed.Cols + j * n].data(),
                                sizeof p),
                    0)
              << "library point " << i << ", " << j;
          ASSERT_TRUE(mesh_points.contains(BitsOf(p))) << "library point " << i << ", " << j;
        }
      }
      // Closed as the library's grid is: the seam column and the closing row
      // repeat the first, bit for bit.
      const auto row = [&](int r) { return smoothed.Values.begin() + static_cast<std::ptrdiff_t>(r) * smoothed.Cols; };
      EXPECT_TRUE(std::equal(row(0), row(1), row(smoothed.Rows - 1)));
      for (int r = 0; r < smoothed.Rows; ++r) ASSERT_EQ(row(r)[0], row(r)[smoothed.Cols - 1]) << "row " << r;

      EXPECT_TRUE(mesh.Closed);
      const Facts facts = FactsOf(mesh);
      EXPECT_TRUE(facts.EveryEdgeOnceEachWay);
      EXPECT_GT(facts.Volume, 0) << "wound inwards";
      EXPECT_TRUE(facts.NormalsOutward);
      EXPECT_EQ(mesh.Points.size(), plain.Points.size() * n * n);
      EXPECT_GE(mesh.TriangleCount(), plain.TriangleCount() * n * n);

      // Corners: a corner runs along the ring, so the smoothed mesh has N
      // times the plain one's extra normals, and a library point's normals
      // meet at the angle they meet at in the plain mesh.
      EXPECT_EQ(mesh.Normals.size() - mesh.Points.size(), (plain.Normals.size() - plain.Points.size()) * n);
      const auto normals = NormalsByPoint(mesh);
      for (const auto& [point, plain_point_normals] : plain_normals) {
        const std::vector<Float3>& smooth_point_normals = normals.at(point);
        ASSERT_EQ(smooth_point_normals.size(), plain_point_normals.size());
        if (plain_point_normals.size() > 1) {
          EXPECT_NEAR(Sharpest(smooth_point_normals), Sharpest(plain_point_normals), 0.1);
        }
      }
    }
  }
}

// The new points lie on the circles the library's points lie on, far
// closer than straight lines between them would (a chord of 1/32 of a turn
// sags 0.48 % of the radius in the middle): around the round tube of the
// defaults (each row round its centre-line point), and along the ring of
// the plain torus (each column round the vertical axis, at its height).
TEST(SmoothMesh, NewPointsFollowTheCirclesOfARoundTubeAndARing) {
  constexpr int N = 4;
  struct Case {
    const char* Name;
    const char* Settings;
    bool AroundTube;  // else along the ring
  };
  for (const Case& c : {Case{"round tube", "", true}, Case{"torus ring", "Type=0\nCount=1\nR1=20\nR2=16\n", false}}) {
    SCOPED_TRACE(c.Name);
    TempDir dir;
    const Surface surface = GenerateSurface(LoadedPlugin(), dir.Write("s.ini", std::string("[Setup]\n") + c.Settings));
    const GridRecord& grid = surface.Grid;
    const SmoothedGrid smoothed = SmoothGrid(grid, N, false);
    const auto at = [&](int r, int k) { return smoothed.Values[static_cast<std::size_t>(r) * smoothed.Cols + k]; };
    double worst = 0;
    if (c.AroundTube) {
      for (int i = 0; i + 1 < grid.RowCount(); ++i) {
        Double3 centre{0, 0, 0};
        const int ring = grid.ColCount() - 1;
        for (int j = 0; j < ring; ++j) {
          const GridPoint p = grid.Point(i, j);
          centre = {centre[0] + p.x / ring, centre[1] + p.y / ring, centre[2] + p.z / ring};
        }
        const double radius = Length(Minus(at(i * N, 0), centre));
        for (int k = 0; k < smoothed.Cols; ++k) {
          worst = std::max(worst, std::abs(Length(Minus(at(i * N, k), centre)) - radius) / radius);
        }
      }
    } else {
      // Evenly spaced too: the k-th new point of a step lies k / N of the
      // way round it.
      double worst_spacing = 0;
      for (int j = 0; j < grid.ColCount(); ++j) {
        const Double3 first = at(0, j * N);
        const double radius = std::hypot(first[0], first[1]);
        for (int r = 0; r < smoothed.Rows; ++r) {
          const Double3 p = at(r, j * N);
          worst = std::max({worst, std::abs(std::hypot(p[0], p[1]) - radius) / radius,
                            std::abs(p[2] - first[2]) / radius});
          // Angles about the vertical axis.
          const auto flat = [](const Double3& v) { return Double3{v[0], v[1], 0}; };
          const Double3 from = flat(at(r / N * N, j * N)), to = flat(at(std::min(r / N * N + N, smoothed.Rows - 1), j * N));
          const double step = std::atan2(Length(Cross(from, to)), Dot(from, to));
          const double part = std::atan2(Length(Cross(from, flat(p))), Dot(from, flat(p)));
          if (r % N != 0) worst_spacing = std::max(worst_spacing, std::abs(part / step - double(r % N) / N));
        }
      }
      EXPECT_LT(worst_spacing, 0.01);
    }
    EXPECT_LT(worst, 5e-4);
    EXPECT_GT(worst, 0) << "no new point off the library's";
  }
}

// A straight-sided polygon keeps its sides straight: every new point of a
// row lies on the segment between the library points it falls between, and
// a collapsed side's repeated points stay one point, bit for bit.
TEST(SmoothMesh, PolygonSidesStayFlatAndCollapsedSidesCollapsed) {
  constexpr int N = 3;
  for (const char* settings : {"Columns=3\nCrystallized=0\nTwsit=1\n", "Columns=5\n"}) {
    SCOPED_TRACE(settings);
    TempDir dir;
    const Surface surface = GenerateSurface(LoadedPlugin(), dir.Write("s.ini", std::string("[Setup]\n") + settings));
    const SmoothedGrid smoothed = SmoothGrid(surface.Grid, N, true);
    for (int r = 0; r < smoothed.Rows; ++r) {
      for (int k = 0; k + 1 < smoothed.Cols; ++k) {
        if (k % N == 0) continue;
        const Double3& from = smoothed.Values[static_cast<std::size_t>(r) * smoothed.Cols + k / N * N];
        const Double3& to = smoothed.Values[static_cast<std::size_t>(r) * smoothed.Cols + (k / N + 1) * N];
        const Double3& p = smoothed.Values[static_cast<std::size_t>(r) * smoothed.Cols + k];
        if (from == to) {
          ASSERT_EQ(p, from) << "row " << r << ", column " << k;
        } else {
          const double off = Length(Cross(Minus(p, from), Minus(to, from))) / Dot(Minus(to, from), Minus(to, from));
          ASSERT_LT(off, 1e-12) << "row " << r << ", column " << k;
        }
      }
    }
  }
}

// The grid closes round in both directions, so filling it in cannot depend
// on where its first row and column are: the defaults' grid (closed bit for
// bit) turned round by a row and a column gives the smoothed grid turned
// round by N rows and N columns, bit for bit, curved or straight. This holds
// the points round the seam column and the closing row, which take their
// neighbours from the other end of the line, to the points in the middle.
TEST(SmoothMesh, TurningTheClosedGridRoundTurnsTheSmoothedGridRound) {
  GridRecord grid = GenerateSurface(LoadedPlugin(), std::nullopt).Grid;
  const int rows = grid.RowCount(), cols = grid.ColCount();
  auto put = [](GridRecord& record, int i, int j, const GridPoint& p) {
    std::memcpy(record.data() + MEROVANE_POINT_OFFSET(i, j), &p, sizeof p);
  };
  for (int i = 0; i < rows; ++i) put(grid, i, cols - 1, grid.Point(i, 0));
  for (int j = 0; j < cols; ++j) put(grid, rows - 1, j, grid.Point(0, j));
  GridRecord turned = grid;
  for (int i = 0; i < rows; ++i) {
    for (int j = 0; j < cols; ++j) put(turned, i, j, grid.Point((i + 1) % (rows - 1), (j + 1) % (cols - 1)));
  }
  for (const int n : {2, 3, 4}) {
    for (const bool flat_sides : {false, true}) {
      SCOPED_TRACE("smoothed x" + std::to_string(n) + (flat_sides ? ", straight round the tube" : ""));
      const SmoothedGrid smoothed = SmoothGrid(grid, n, flat_sides);
      const SmoothedGrid smoothed_turned = SmoothGrid(turned, n, flat_sides);
      const int period_rows = smoothed.Rows - 1, period_cols = smoothed.Cols - 1;
      for (int r = 0; r < smoothed.Rows; ++r) {
        for (int c = 0; c < smoothed.Cols; ++c) {
          const Double3& p = smoothed_turned.Values[static_cast<std::size_t>(r) * smoothed.Cols + c];
          const Double3& q = smoothed.Values[static_cast<std::size_t>((r + n) % period_rows) * smoothed.Cols +
                                             (c + n) % period_cols];
          ASSERT_EQ(std::memcmp(p.data(), q.data(), sizeof p), 0) << "row " << r << ", column " << c;
        }
      }
    }
  }
}

TEST(SmoothMesh, SmoothingOutsideOneToEightIsRefused) {
  const Surface surface = GenerateSurface(LoadedPlugin(), std::nullopt);
  for (const int n : {0, -1, MaxSmooth + 1}) {
    EXPECT_THROW(BuildSurfaceMesh(surface.Grid, TubeShading::Smooth, n), HostError) << n;
  }
  // The most there is: 129 rows smoothed 8 times over, 1025 rows.
  TempDir narrow;
  const Surface tall = GenerateSurface(LoadedPlugin(), narrow.Write("s.ini", "[Setup]\nAspect rate=2\n"));
  const SurfaceMesh mesh = BuildSurfaceMesh(tall.Grid, TubeShading::Smooth, MaxSmooth);
  EXPECT_EQ(mesh.RowCount, 1025);
  EXPECT_TRUE(mesh.Closed);
}

}  // namespace
