// The generator through the exported PluginExecKZ3, as a host sees it:
// coordinates compared bit for bit, seams, and which bytes are written.
#include <cmath>
#include <limits>
#include <optional>

#include "support/plugin_fixture.h"
#include "uExecute.h"
#include "uRowValues.h"

using namespace testing_support;

namespace {

// Runs one generator call on a fresh record and keeps the record for inspection. Each construction
// writes its own settings file, so cases share no file.
struct Generated {
  Grid Record;
  // The record holds `fill` everywhere but in KeepMask, which is clear.
  explicit Generated(const std::string& setup_lines, std::uint8_t fill = 0xA5) : Record(fill) {
    // A zero mask keeps no point, so every point the generator produces is written over the fill.
    std::memset(Record.data() + MEROVANE_OFFSET_KEEP_MASK, 0, MEROVANE_KEEP_MASK_SIZE);
    // The temporary folder lives only through this constructor; the settings file is read during
    // Exec and is gone once construction ends.
    const TempDir dir;
    // Each case's lines go under a [Setup] header, so an empty string gives the default settings.
    Exec(Record, dir.Write("settings.ini", "[Setup]\n" + setup_lines));
    // EXPECT rather than ASSERT: a reported error is recorded, but the record is still kept for
    // the caller's own checks.
    EXPECT_EQ(ErrorMessage(), "");
  }
};

// A coordinate the generator promises exactly; Residue: only a magnitude
// below 1e-16 is promised; Unchecked: nothing is promised.
using Expected = std::optional<double>;
// Residue is the empty optional and Unchecked holds NaN. ExpectCoordinate tells them apart with
// has_value and isnan, because NaN never compares equal.
constexpr Expected Residue = std::nullopt;
constexpr Expected Unchecked = std::numeric_limits<double>::quiet_NaN();

struct PointCase {
  const char* Name;
  const char* Settings;
  int Row, Col;
  Expected X, Y, Z;
};

void ExpectCoordinate(const Grid& grid, const PointCase& c, int axis, Expected expected) {
  const double actual = grid.Coordinate(c.Row, c.Col, axis);
  if (expected && std::isnan(*expected)) return;
  if (expected) {
    // Comparing bit patterns makes -0.0 and 0.0 differ and demands every last bit of a promised
    // value.
    EXPECT_EQ(Bits(actual), Bits(*expected))
        << c.Name << " [" << c.Row << "][" << c.Col << "] axis " << axis << ": " << actual << " vs " << *expected;
  } else {
    // Residue accepts either sign and any magnitude below 1e-16, exact zero included.
    EXPECT_LT(std::fabs(actual), 1e-16) << c.Name << " [" << c.Row << "][" << c.Col << "] axis " << axis;
  }
}

// Generates the case's settings and checks its point's three coordinates.
void ExpectPoint(const PointCase& c) {
  const Generated g(c.Settings);
  ExpectCoordinate(g.Record, c, 0, c.X);
  ExpectCoordinate(g.Record, c, 1, c.Y);
  ExpectCoordinate(g.Record, c, 2, c.Z);
}

// The defaults give WindRadius 0.15625, TubeRadius 0.078125 and RingRadius 0.7578125 (see
// RingValues below). Row 0, column 0 sits at y = 0.7578125 and z = 0.15625 + 0.078125; column 8 is
// the tube radius farther out, at y = 0.8359375; column 16 is at z = 0.15625 − 0.078125. Every
// farthest x is 0.9921875, because RingRadius + WindRadius + TubeRadius stays 0.9921875. For R1 =
// -20 that sum is 1.0703125 − 0.15625 + 0.078125.
const PointCase RoundTubePoints[] = {
    {"defaults top of row 0", "", 0, 0, 0.0, 0.7578125, 0.234375},
    {"defaults outside of row 0", "", 0, 8, 0.0, 0.8359375, 0.15625},
    {"defaults bottom of row 0", "", 0, 16, 0.0, 0.7578125, 0.078125},
    {"defaults row 1, extended precision", "", 1, 0, 0.15378879617540292, 0.77314848845909567, 0.23137270006300475},
    {"defaults farthest point", "", 8, 8, 0.9921875, Residue, Residue},
    {"defaults nearest point", "", 24, 24, -0.5234375, Residue, Residue},
    {"defaults lowest point", "", 16, 16, Residue, Unchecked, -0.234375},
    {"aspect 1 row 1", "Aspect rate=1", 1, 0, 0.075779764124492763, 0.76940485708878426, 0.23362261354253078},
    {"aspect 1 farthest", "Aspect rate=1", 16, 4, 0.9921875, Residue, Residue},
    {"aspect 2 row 1", "Aspect rate=2", 1, 0, 0.037560290179981082, 0.76455727074372914, 0.2341867900320582},
    {"aspect 2 farthest", "Aspect rate=2", 32, 2, 0.9921875, Residue, Residue},
    {"trefoil row 1", "Type=1", 1, 0, 0.32322221416601554, 0.78032745309985585, 0.2080421269222727},
    {"trefoil farthest on -y", "Type=1", 24, 8, Unchecked, -0.9921875, Unchecked},
    {"ordinary torus", "Count=1", 5, 0, 0.6300980655730225, 0.42101806721016732, 0.234375},
    {"negative R1 reaches out", "R1=-20", 24, 8, -1.3046875, Unchecked, Unchecked},
    // sin 0 times a negative radial coordinate is a negative zero.
    {"large radii cross the axis", "R1=100\nR2=50", 0, 0, -0.0, -0.1796875, 1.171875},
};

}  // namespace

// Each case generates its own record, so a failing case leaves the next one unaffected.
TEST(RoundTube, PointsAreBitExact) {
  for (const PointCase& c : RoundTubePoints) {
    ExpectPoint(c);
  }
}

// Aspect rates 0, 1 and 2 trade rows for columns at a constant (Rows − 1)·(Cols − 1) cells: 32·32
// = 64·16 = 128·8 = 1024. Values 3 and -1 fall back to the default 33 × 33.
TEST(RoundTube, GridSizeFollowsAspectRate) {
  const struct {
    const char* Settings;
    std::int32_t Rows, Cols;
  } cases[] = {{"", 33, 33}, {"Aspect rate=1", 65, 17}, {"Aspect rate=2", 129, 9}, {"Aspect rate=3", 33, 33},
               {"Aspect rate=-1", 33, 33}};
  for (const auto& c : cases) {
    const Generated g(c.Settings);
    EXPECT_EQ(g.Record.RowCount(), c.Rows) << c.Settings;
    EXPECT_EQ(g.Record.ColCount(), c.Cols) << c.Settings;
  }
}

TEST(RoundTube, HeightsSpanExactlyTheTubeAroundTheWinding) {
  const Generated g("");
  // Starting low above and high below any reachable height makes the first point replace both.
  double low = 1, high = -1;
  for (int i = 0; i < 33; ++i) {
    for (int j = 0; j < 33; ++j) {
      low = std::min(low, g.Record.Coordinate(i, j, 2));
      high = std::max(high, g.Record.Coordinate(i, j, 2));
    }
  }
  // ±0.234375 is WindRadius + TubeRadius of the defaults. The lowest point is at row 16, column
  // 16, half a sweep and half a tube turn from the top at row 0, column 0.
  EXPECT_EQ(Bits(low), Bits(-0.234375));
  EXPECT_EQ(Bits(g.Record.Coordinate(16, 16, 2)), Bits(-0.234375));
  EXPECT_EQ(Bits(high), Bits(0.234375));
  // Zero in exact arithmetic, a residue in floating point: the sweep angle of
  // row 16 is the double nearest pi.
  EXPECT_NE(g.Record.Coordinate(16, 0, 0), 0.0);
  EXPECT_LT(std::fabs(g.Record.Coordinate(16, 0, 0)), 1e-16);
}

TEST(RoundTube, LargeRadiiReachTheirHeights) {
  const Generated g("R1=100\nR2=50");
  // Starting both bounds at 0 is enough here, because the heights span 0. For R1 = 100 and R2 =
  // 50, 1.171875 = WindRadius 0.78125 + TubeRadius 0.390625.
  double low = 0, high = 0;
  for (int i = 0; i < 33; ++i) {
    for (int j = 0; j < 33; ++j) {
      low = std::min(low, g.Record.Coordinate(i, j, 2));
      high = std::max(high, g.Record.Coordinate(i, j, 2));
    }
  }
  EXPECT_EQ(high, 1.171875);
  EXPECT_EQ(low, -1.171875);
}

TEST(RoundTube, DegenerateWindingsAndTurns) {
  {
    // No turn about the axis: the surface lies in the plane x = 0.
    const Generated g("Type=-1");
    // Type -1 gives SweepStep 0 (see RingValues), so every row keeps sweep angle 0 and x stays 0.
    for (int i = 0; i < 33; ++i)
      for (int j = 0; j < 33; ++j) EXPECT_EQ(g.Record.Coordinate(i, j, 0), 0.0) << i << "," << j;
  }
  {
    // One winding per turn cancels: every row's centre sits at height 0.15625.
    const Generated g("Count=1");
    // Count 1 gives WindStep 0, so the winding angle stays 0. Column 0, the top of the tube, stays
    // at 0.15625 + 0.078125 = 0.234375.
    for (int i = 0; i < 33; ++i) EXPECT_EQ(g.Record.Coordinate(i, 0, 2), 0.234375) << i;
  }
  {
    // Wrapping 32-bit arithmetic on Type + 1 completes normally.
    const Generated g("Type=2147483647");
    // Only finiteness is checked; per the RingValues case, the sweep step here is about -4.2e8
    // radians.
    for (int i = 0; i < 33; ++i)
      for (int j = 0; j < 33; ++j)
        for (int a = 0; a < 3; ++a) EXPECT_TRUE(std::isfinite(g.Record.Coordinate(i, j, a)));
  }
}

TEST(Seams, LastColumnAndLastRowAreByteCopies) {
  // The last settings combine Columns=5 with Twsit=3 and straight sides, so the seams are checked
  // beyond the round tube too.
  for (const char* settings : {"", "Aspect rate=1", "Aspect rate=2\nType=1", "Columns=5\nTwsit=3\nCrystallized=0"}) {
    const Generated g(settings);
    const int rows = g.Record.RowCount(), cols = g.Record.ColCount();
    // Column ColCount − 1 must equal column 0 of the same row, and row RowCount − 1 must equal row
    // 0 of the same column.
    for (int i = 0; i < rows; ++i) EXPECT_TRUE(g.Record.SamePoint(i, cols - 1, i, 0)) << settings << " row " << i;
    for (int j = 0; j < cols; ++j) EXPECT_TRUE(g.Record.SamePoint(rows - 1, j, 0, j)) << settings << " col " << j;
  }
}

// ---- Polygon cross-section ----

const PointCase PolygonPoints[] = {
    {"triangle vertex 0", "Columns=3", 0, 0, 0.0, 0.7578125, 0.234375},
    {"triangle vertex 0, last column of side 0", "Columns=3", 0, 11, 0.0, 0.7578125, 0.234375},
    {"triangle vertex 1", "Columns=3", 0, 12, 0.0, 0.82547073467065923, 0.11718749999999999},
    {"triangle vertex 1, last column of side 1", "Columns=3", 0, 19, 0.0, 0.82547073467065923,
     0.11718749999999999},
    {"triangle vertex 2", "Columns=3", 0, 20, 0.0, 0.69015426532934077, 0.11718750000000003},
    {"triangle vertex 2, last column", "Columns=3", 0, 31, 0.0, 0.69015426532934077, 0.11718750000000003},
    {"straight triangle col 1", "Columns=3\nCrystallized=0", 0, 1, 0.0, 0.76345068622255496, 0.224609375},
    {"straight triangle col 6", "Columns=3\nCrystallized=0", 0, 6, 0.0, 0.79164161733532956, 0.17578125},
    {"straight triangle col 11", "Columns=3\nCrystallized=0", 0, 11, 0.0, 0.81983254844810427, 0.126953125},
    {"straight triangle col 12", "Columns=3\nCrystallized=0", 0, 12, 0.0, 0.82547073467065923,
     0.11718749999999999},
    {"straight triangle col 16", "Columns=3\nCrystallized=0", 0, 16, 0.0, 0.7578125, 0.1171875},
    {"straight triangle col 26", "Columns=3\nCrystallized=0", 0, 26, 0.0, 0.72398338266467044, 0.17578125},
    {"straight triangle col 31", "Columns=3\nCrystallized=0", 0, 31, 0.0, 0.75217431377744504, 0.224609375},
    {"twisted triangle half way", "Columns=3\nTwsit=1\nCrystallized=0", 16, 0, Residue, -0.7578125, -0.234375},
    {"twisted triangle half way col 11", "Columns=3\nTwsit=1\nCrystallized=0", 16, 11, Residue,
     -0.69579245155189573, -0.126953125},
    {"twisted triangle half way col 12", "Columns=3\nTwsit=1\nCrystallized=0", 16, 12, Residue,
     -0.69015426532934077, -0.1171875},
    {"twisted triangle last row", "Columns=3\nTwsit=1\nCrystallized=0", 31, 0, -0.13892151736901392,
     0.69840563057528904, 0.22987155009450713},
    {"twisted square quarter turn", "Columns=4\nTwsit=1", 8, 0, 0.9921875, Residue, Residue},
};

// On 33 columns a triangle's sides take 12, 8 and 12 columns, so its vertices sit at columns 0, 12
// and 20, and every vertex has z = 0.15625 − 0.078125/2 = 0.1171875. By default each column of a
// side repeats its first vertex. With Crystallized=0 the columns run straight between vertices:
// column 16, half way from 12 to 20, has y = (0.82547… + 0.69015…) / 2 = 0.7578125.
TEST(Polygon, PointsAreBitExact) {
  for (const PointCase& c : PolygonPoints) {
    ExpectPoint(c);
  }
}

TEST(Polygon, TwistedRowsCloseOnRowZero) {
  const Generated g("Columns=3\nTwsit=1\nCrystallized=0");
  // With Twsit=1 the final row 32 must repeat row 0 in every column.
  for (int j = 0; j < 33; ++j) EXPECT_TRUE(g.Record.SamePoint(32, j, 0, j));
}

// The columns each side covers, read back from a collapsed polygon: runs of
// equal points, one run per side.
TEST(Polygon, SidesCoverTheirTableColumns) {
  const struct {
    int Aspect, Cols;
  } widths[] = {{2, 9}, {1, 17}, {0, 33}};
  const std::vector<std::vector<int>> table[3] = {
      {{2, 4, 2}, {2, 2, 2, 2}, {2, 1, 2, 1, 2}, {1, 2, 1, 1, 2, 1}, {1, 1, 1, 2, 1, 1, 1}, {1, 1, 1, 1, 1, 1, 1, 1}},
      {{6, 4, 6}, {4, 4, 4, 4}, {4, 2, 4, 2, 4}, {2, 4, 2, 2, 4, 2}, {2, 2, 2, 4, 2, 2, 2}, {2, 2, 2, 2, 2, 2, 2, 2}},
      {{12, 8, 12}, {8, 8, 8, 8}, {8, 4, 8, 4, 8}, {4, 8, 4, 4, 8, 4}, {4, 4, 4, 8, 4, 4, 4},
       {4, 4, 4, 4, 4, 4, 4, 4}},
  };
  for (int w = 0; w < 3; ++w) {
    for (int sides = 3; sides <= 8; ++sides) {
      const std::string settings = "Aspect rate=" + std::to_string(widths[w].Aspect) + "\nColumns=" +
                                   std::to_string(sides) + "\nTwsit=1";
      const Generated g(settings);
      const int cols = widths[w].Cols;
      // Row 5 is checked as well as row 0, so the split holds on a row the twist has turned.
      for (int row : {0, 5}) {
        std::vector<int> runs;
        // The loop stops before the seam column Cols − 1, which repeats column 0 and would
        // otherwise lengthen the last run.
        for (int j = 0; j < cols - 1; ++j) {
          // A column equal to its left neighbour extends the current side's run; with default
          // crystallized sides, each side collapses to one point.
          if (j > 0 && g.Record.SamePoint(row, j, row, j - 1)) {
            ++runs.back();
          } else {
            runs.push_back(1);
          }
        }
        EXPECT_EQ(runs, table[w][sides - 3]) << settings << " row " << row;
        // The last column written is ColCount - 2, the pattern is gone there.
        EXPECT_NE(g.Record.Coordinate(row, cols - 2, 0), Grid(0xA5).Coordinate(row, cols - 2, 0)) << settings;
      }
    }
  }
}

// With eight sides on nine columns, each column is its own vertex, so straight and collapsed sides
// must both give exactly the round tube's bytes.
TEST(Polygon, OctagonOnNineColumnsIsTheRoundTube) {
  const Generated round("Aspect rate=2");
  for (const char* crystallized : {"1", "0"}) {
    const Generated octagon(std::string("Aspect rate=2\nColumns=8\nTwsit=0\nCrystallized=") + crystallized);
    EXPECT_EQ(octagon.Record.Bytes, round.Record.Bytes) << "Crystallized=" << crystallized;
  }
}

TEST(Polygon, SideCountsWithoutASplitLayTheRoundTube) {
  for (const char* aspect : {"0", "1", "2"}) {
    const Generated round(std::string("Aspect rate=") + aspect);
    // Side counts 1, 2, 9 and 2147483647 lie outside the 3-to-8 range of the split table and must
    // give the round tube at every aspect rate.
    for (const char* columns : {"1", "2", "9", "2147483647"}) {
      const Generated odd(std::string("Aspect rate=") + aspect + "\nColumns=" + columns + "\nCrystallized=0");
      EXPECT_EQ(odd.Record.Bytes, round.Record.Bytes) << "Columns=" << columns << " aspect " << aspect;
    }
  }
}

TEST(Polygon, NegativeSideCountWritesNoCrossSection) {
  for (const char* columns : {"-1", "-2147483648"}) {
    Grid record(0xA5);
    // The record is filled with byte k·7 + 3 instead of a constant, so moved or overwritten bytes
    // show up in the comparisons.
    for (std::size_t k = 0; k < record.Bytes.size(); ++k) record.Bytes[k] = static_cast<std::uint8_t>(k * 7 + 3);
    const Grid before = record;
    const TempDir dir;
    Exec(record, dir.Write("s.ini", std::string("[Setup]\nColumns=") + columns));
    // Rows 0 to 31, columns 0 to 31 must keep their bytes; only the seam column 32 and the seam
    // row 32 must match column 0 and row 0.
    for (int i = 0; i < 32; ++i) {
      EXPECT_EQ(0, std::memcmp(record.Bytes.data() + MEROVANE_POINT_OFFSET(i, 0),
                               before.Bytes.data() + MEROVANE_POINT_OFFSET(i, 0), 32 * MEROVANE_POINT_SIZE))
          << "row " << i;
      EXPECT_TRUE(record.SamePoint(i, 32, i, 0));
    }
    for (int j = 0; j < 33; ++j) EXPECT_TRUE(record.SamePoint(32, j, 0, j));
    // Past the used block nothing moved.
    EXPECT_EQ(0, std::memcmp(record.Bytes.data() + MEROVANE_POINT_OFFSET(33, 0),
                             before.Bytes.data() + MEROVANE_POINT_OFFSET(33, 0),
                             before.Bytes.size() - MEROVANE_POINT_OFFSET(33, 0)));
  }
}

TEST(Polygon, HexagonOnSeventeenColumnsSplitsAsTheTableSays) {
  const Generated g("Aspect rate=1\nColumns=6");
  // The groups follow the table row {2, 4, 2, 2, 4, 2} for six sides on 17 columns. Within a group
  // every point equals the group's first, and each group's first differs from the column before
  // it.
  const int groups[][2] = {{0, 1}, {2, 5}, {6, 7}, {8, 9}, {10, 13}, {14, 15}};
  for (const auto& group : groups) {
    for (int j = group[0]; j <= group[1]; ++j) EXPECT_TRUE(g.Record.SamePoint(0, j, 0, group[0]));
    if (group[0] > 0) {
      EXPECT_FALSE(g.Record.SamePoint(0, group[0], 0, group[0] - 1));
    }
  }
  // Column 16 is the seam and repeats column 0.
  EXPECT_TRUE(g.Record.SamePoint(0, 16, 0, 0));
}

// ---- KeepMask ----

TEST(KeepMask, PolygonLeavesMaskedPointsAndTheirCopiesAlone) {
  Grid record(0xA5);
  std::memset(record.data() + MEROVANE_OFFSET_KEEP_MASK, 0, MEROVANE_KEEP_MASK_SIZE);
  // Any nonzero mask byte keeps its point; both 1 and 0xFF are tried.
  record.KeepMask(0, 0) = 1;
  record.KeepMask(0, 6) = 0xFF;
  const TempDir dir;
  Exec(record, dir.Write("s.ini", "[Setup]\nColumns=3\nCrystallized=0\n"));
  const Grid pattern(0xA5);
  // The kept points and their seam copies (column 32 of row 0, and row 32 of columns 0, 6 and 32)
  // must still hold the 0xA5 pattern in their first 24 bytes, their three coordinates.
  for (const auto& [row, col] : {std::pair{0, 0}, {0, 6}, {0, 32}, {32, 0}, {32, 32}, {32, 6}}) {
    EXPECT_EQ(0, std::memcmp(record.Bytes.data() + MEROVANE_POINT_OFFSET(row, col),
                             pattern.Bytes.data() + MEROVANE_POINT_OFFSET(row, col), 24))
        << row << "," << col;
  }
  // The neighbours are written as without the mask: the running column
  // index advanced over the kept points.
  EXPECT_EQ(Bits(record.Coordinate(0, 5, 1)), Bits(0.78600343111277471));
  // Column 5 lies 5/12 of the way along side 0: y = 0.7578125 + 5/12 · (0.82547073… − 0.7578125) =
  // 0.7860034…, and z = 0.234375 − 5/12 · 0.1171875 = 0.185546875.
  EXPECT_EQ(Bits(record.Coordinate(0, 5, 2)), Bits(0.185546875));
  EXPECT_EQ(Bits(record.Coordinate(0, 7, 1)), Bits(0.79727980355788453));
  EXPECT_EQ(Bits(record.Coordinate(0, 7, 2)), Bits(0.166015625));
  EXPECT_EQ(record.KeepMask(0, 6), 0xFF);  // never written
}

TEST(KeepMask, RoundTubeIgnoresAFullMask) {
  const Generated plain("");
  Grid masked(0xA5);
  std::memset(masked.Bytes.data() + MEROVANE_OFFSET_KEEP_MASK, 1, MEROVANE_KEEP_MASK_SIZE);
  const TempDir dir;
  Exec(masked, dir.Write("s.ini", "[Setup]\n"));
  // Only the bytes before the KeepMask offset are compared, because the mask bytes themselves
  // differ between the two records.
  EXPECT_EQ(0, std::memcmp(masked.Bytes.data(), plain.Record.Bytes.data(), MEROVANE_OFFSET_KEEP_MASK));
}

TEST(KeepMask, FullMaskOnAPolygonKeepsEveryHostPoint) {
  Grid record(0x3C);
  std::memset(record.Bytes.data() + MEROVANE_OFFSET_KEEP_MASK, 1, MEROVANE_KEEP_MASK_SIZE);
  const Grid before = record;
  const TempDir dir;
  Exec(record, dir.Write("s.ini", "[Setup]\nColumns=7\nAspect rate=1\n"));
  // Only Filled and the counts change: every point copied is a host point.
  for (std::size_t k = 0; k < record.Bytes.size(); ++k) {
    if (k == 0 || (k >= 4 && k < 12)) continue;
    ASSERT_EQ(record.Bytes[k], before.Bytes[k]) << "byte " << k;
  }
}

// ---- Working values of a call ----


TEST(RingValues, StepsAndRadiiAreBitExact) {
  // SweepStep is (Type + 1)·2π/(Rows − 1): π/16 for 33 rows, π/32 and π/64 for aspect 1 and 2, and
  // 0 for Type -1. WindStep is ((Type + 1)·Count − 1) times 2π/(Rows − 1). For the trefoil that is
  // (2·2 − 1)·π/16 = 0.589…, and for Count 1 it is 0. Radii scale by 1/128, so R1 = 20 gives
  // 0.15625.
  const struct {
    const char* Name;
    SetupValues Setup;
    double WindRadius, TubeRadius, RingRadius, SweepStep, WindStep;
  } cases[] = {
      {"defaults", SetupDefaults, 0.15625, 0.078125, 0.7578125, 0.19634954084936207, 0.19634954084936207},
      {"aspect 1", {0, 1, 2, 20, 10, 0, 0, true}, 0.15625, 0.078125, 0.7578125, 0.098174770424681035,
       0.098174770424681035},
      {"aspect 2", {0, 2, 2, 20, 10, 0, 0, true}, 0.15625, 0.078125, 0.7578125, 0.049087385212340517,
       0.049087385212340517},
      {"trefoil", {1, 0, 2, 20, 10, 0, 0, true}, 0.15625, 0.078125, 0.7578125, 0.39269908169872414,
       0.58904862254808621},
      {"no turn", {-1, 0, 2, 20, 10, 0, 0, true}, 0.15625, 0.078125, 0.7578125, 0.0, -0.19634954084936207},
      {"count 1", {0, 0, 1, 20, 10, 0, 0, true}, 0.15625, 0.078125, 0.7578125, 0.19634954084936207, 0.0},
      {"count 0", {0, 0, 0, 20, 10, 0, 0, true}, 0.15625, 0.078125, 0.7578125, 0.19634954084936207,
       -0.19634954084936207},
      {"count -1", {0, 0, -1, 20, 10, 0, 0, true}, 0.15625, 0.078125, 0.7578125, 0.19634954084936207,
       -0.39269908169872414},
      // Type + 1 wraps to -2^31; with Count 2 the winding factor wraps to -1.
      {"type wraps", {2147483647, 0, 2, 20, 10, 0, 0, true}, 0.15625, 0.078125, 0.7578125, -421657428.26631308,
       -0.19634954084936207},
      {"negative R1", {0, 0, 2, -20, 10, 0, 0, true}, -0.15625, 0.078125, 1.0703125, 0.19634954084936207,
       0.19634954084936207},
      {"large radii", {0, 0, 2, 100, 50, 0, 0, true}, 0.78125, 0.390625, -0.1796875, 0.19634954084936207,
       0.19634954084936207},
  };
  for (const auto& c : cases) {
    const RingValues ring = RingValuesFor(c.Setup);
    EXPECT_EQ(Bits(ring.WindRadius), Bits(c.WindRadius)) << c.Name;
    EXPECT_EQ(Bits(ring.TubeRadius), Bits(c.TubeRadius)) << c.Name;
    EXPECT_EQ(Bits(ring.RingRadius), Bits(c.RingRadius)) << c.Name;
    EXPECT_EQ(Bits(ring.SweepStep), Bits(c.SweepStep)) << c.Name;
    EXPECT_EQ(Bits(ring.WindStep), Bits(c.WindStep)) << c.Name;
  }
}

#if defined(__i386__) || defined(__x86_64__)
#include <fpu_control.h>

namespace {

// Row 0's working values of `setup`, computed here under the current
// floating-point settings (its angles are 0).
RowValues RowZero(const SetupValues& setup) {
  // With angle 0, sinl gives 0 and cosl gives 1, so CentreRadial is RingRadius and CentreHeight is
  // WindRadius. Both are computed in long double under whatever precision is currently set.
  const RingValues ring = RingValuesFor(setup);
  RowValues row{};
  row.RowCount = ring.RowCount;
  row.ColCount = ring.ColCount;
  row.TubeRadius = ring.TubeRadius;
  row.SinSweep = sinl(0.0);
  row.CosSweep = cosl(0.0);
  row.CentreRadial = static_cast<double>(sinl(0.0) * ring.WindRadius + ring.RingRadius);
  row.CentreHeight = static_cast<double>(cosl(0.0) * ring.WindRadius);
  return row;
}

}  // namespace

// Column angles kept from an earlier call must not leak into a call made
// under other floating-point settings: the host's precision is the one the
// generator computes in.
TEST(RoundTube, ColumnAnglesFollowTheCallersPrecision) {
  Grid at_default(0);
  // The call at full precision runs first, so the generator holds kept column angles by the time
  // the double-precision call is made.
  Execute(SetupDefaults, CSGrid(at_default.data()));  // keeps the column angles of the default settings

  fpu_control_t saved;
  _FPU_GETCW(saved);
  // Clears the x87 precision-control bits and selects double, so long double intermediates round
  // to a 53-bit mantissa.
  fpu_control_t double_precision = (saved & ~_FPU_EXTENDED) | _FPU_DOUBLE;
  _FPU_SETCW(double_precision);
  Grid at_double(0);
  Execute(SetupDefaults, CSGrid(at_double.data()));
  // The same row 0, its column angles computed here under the same settings.
  volatile long double two_pi = TwoPi;  // evaluated at run time, under these settings
  const RowValues row = RowZero(SetupDefaults);
  std::vector<Dbl3D> expected;
  for (int j = 0; j < 32; ++j) {
    // The column angle j·2π/32 is computed in long double under the reduced precision, then
    // rounded to double.
    const double tube_angle = static_cast<double>((j * two_pi) / 32);
    expected.push_back(MeridianPoint(row, sinl(tube_angle), cosl(tube_angle)));
  }
  // The control word is restored before any assertion, so the checks run under the original
  // settings.
  _FPU_SETCW(saved);

  int differing = 0;
  for (int j = 0; j < 32; ++j) {
    EXPECT_EQ(Bits(at_double.Coordinate(0, j, 0)), Bits(expected[j].x)) << j;
    EXPECT_EQ(Bits(at_double.Coordinate(0, j, 1)), Bits(expected[j].y)) << j;
    EXPECT_EQ(Bits(at_double.Coordinate(0, j, 2)), Bits(expected[j].z)) << j;
    differing += !at_double.SamePoint(0, j, 0, j) || at_double.Coordinate(0, j, 1) != at_default.Coordinate(0, j, 1);
  }
  // At least one column must differ from the full-precision run, or the test could not tell reused
  // angles from fresh ones.
  EXPECT_GT(differing, 0) << "the precision should matter for some column";
}

// The same for the polygon's vertex angles: a collapsed polygon's row 0
// holds its vertices, each the meridian point of (v / sides) · 2π.
TEST(Polygon, VertexAnglesFollowTheCallersPrecision) {
  SetupValues triangle = SetupDefaults;
  triangle.Columns = 3;
  Grid at_default(0);
  Execute(triangle, CSGrid(at_default.data()));  // keeps the vertex angles of the default settings

  fpu_control_t saved;
  _FPU_GETCW(saved);
  fpu_control_t double_precision = (saved & ~_FPU_EXTENDED) | _FPU_DOUBLE;
  _FPU_SETCW(double_precision);
  Grid at_double(0);
  Execute(triangle, CSGrid(at_double.data()));
  // Evaluated at run time, under these settings.
  volatile long double two_pi = TwoPi;
  volatile std::int32_t sides = 3;
  const RowValues row = RowZero(triangle);
  Dbl3D expected[3];
  for (int v = 0; v < 3; ++v) {
    // Vertex v's angle is (v / sides)·2π, with the division done in long double; sides is
    // volatile, so the quotient is computed at run time.
    const double angle = static_cast<double>((static_cast<long double>(v) / sides + 0.0L) * two_pi);
    expected[v] = MeridianPoint(row, sinl(angle), cosl(angle));
  }
  _FPU_SETCW(saved);

  int differing = 0;
  // Side widths of 12, 8 and 12 on 33 columns put vertices 0, 1 and 2 at columns 0, 12 and 20.
  const int first_column[3] = {0, 12, 20};  // where each side starts on 33 columns
  for (int v = 0; v < 3; ++v) {
    const int j = first_column[v];
    EXPECT_EQ(Bits(at_double.Coordinate(0, j, 0)), Bits(expected[v].x)) << "vertex " << v;
    EXPECT_EQ(Bits(at_double.Coordinate(0, j, 1)), Bits(expected[v].y)) << "vertex " << v;
    EXPECT_EQ(Bits(at_double.Coordinate(0, j, 2)), Bits(expected[v].z)) << "vertex " << v;
    // Each vertex point is compared byte for byte with the same point from the full-precision run.
    differing += std::memcmp(at_double.Bytes.data() + MEROVANE_POINT_OFFSET(0, j),
                             at_default.Bytes.data() + MEROVANE_POINT_OFFSET(0, j), MEROVANE_POINT_SIZE) != 0;
  }
  EXPECT_GT(differing, 0) << "the precision should matter for some vertex";
}
#endif
