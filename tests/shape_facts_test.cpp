// What the summary and `explain` say the shape is: the knot the centre line
// draws, a flat sweep, and a tube that runs into itself, with its count of
// crossing triangle pairs (exact predicates: the same count every run).
#include <gtest/gtest.h>

#include <nlohmann/json.hpp>
#include <sstream>
#include <string>
#include <vector>

#include "diagnostics/knot_name.h"
#include "generation/shape_check.h"
#include "generation/summary.h"
#include "generation/surface.h"
#include "mesh/self_intersection.h"
#include "support/host_command_runner.h"
#include "support/plugin_fixture.h"

namespace {

using host_testing::CommandResult;
using host_testing::RunMerovane;
using testing_support::LoadedPlugin;
using testing_support::TempDir;

// The summary's lines from "shape" up to the files written.
std::string ShapeLines(const std::string& summary) {
  const std::size_t begin = summary.find("\nshape     ");
  if (begin == std::string::npos) return "";
  return summary.substr(begin + 1, summary.find("\nwrote", begin) - begin - 1);
}

struct ShapeCase {
  const char* Name;
  const char* Settings;  // [Setup] lines, or a file of examples/ ("examples/…")
  const char* Shape;     // the summary's shape lines, without their "shape     " and indent
};

const ShapeCase ShapeCases[] = {
    {"Defaults", "", "unknot T(1,1): a ring without crossings\nthe tube does not run into itself"},
    {"TrefoilExample", "examples/trefoil.ini", "trefoil T(2,3), 3 crossings\nthe tube does not run into itself"},
    {"Grid65x17Example", "examples/grid-65x17.ini",
     "torus knot T(3,5), 10 crossings\nthe tube does not run into itself"},
    {"TorusExampleNeverWinds", "examples/torus.ini", "unknot T(1,0): a ring without crossings\n"
                                                     "the tube does not run into itself"},
    {"TypeMinus1IsFlat", "Type=-1",
     "no knot: the ring never turns about the axis, so the sweep stays in one plane\n"
     "flat: encloses no volume (every point has x = 0)"},
    {"TypeMinus3IsCinquefoil", "Type=-3", "cinquefoil T(2,5), 5 crossings\nthe tube does not run into itself"},
    {"NegativeCountMirrors", "Type=1\nCount=-1",
     "trefoil T(2,3) mirrored, 3 crossings\nthe tube does not run into itself"},
    {"Count1WithType2IsTrefoil", "Type=2\nCount=1", "trefoil T(2,3), 3 crossings\nthe tube does not run into itself"},
    {"Count0IsUnknot", "Type=3\nCount=0", "unknot T(1,4): a ring without crossings\nthe tube does not run into itself"},
    {"RowsAliasTurns", "Type=32",
     "unknot T(1,1): a ring without crossings (the settings ask for T(33,65): the grid's rows step past whole "
     "turns)\nthe tube does not run into itself"},
    {"RowsAliasToFlat", "Type=31",
     "no knot: the ring never turns about the axis, so the sweep stays in one plane (the settings ask for "
     "T(32,63): the grid's rows step past whole turns)\nflat: encloses no volume (every point has x = 0)"},
    {"TooFewRowsForTheWindings", "Type=5",
     "torus knot T(6,11), 55 crossings (32 steps along the ring for 11 windings, fewer than 4 points each: the "
     "tube follows the knot only roughly)\n"
     "the tube is thicker than the space between strands: 9,596 pairs of triangles cross (1,972 triangles)"},
    {"NoSmallCircle", "Type=1\nR1=0",
     "one circle run round 2 times (R1 0: no small circle to wind around)\n"
     "self-intersection not checked: the triangles do not make one surface"},
    {"NoTube", "R2=0", "unknot T(1,1): a ring without crossings\nno surface: every triangle of the grid has zero area"},
    {"FatRing", "R2=100",
     "unknot T(1,1): a ring without crossings\n"
     "the tube is thicker than the space between strands: 322 pairs of triangles cross (320 triangles)"},
    {"FatTrefoil", "Type=1\nR2=60",
     "trefoil T(2,3), 3 crossings\n"
     "the tube is thicker than the space between strands: 1,625 pairs of triangles cross (766 triangles)"},
    {"ThickRingStillClear", "R2=40", "unknot T(1,1): a ring without crossings\nthe tube does not run into itself"},
};

class Shape : public testing::TestWithParam<ShapeCase> {};

TEST_P(Shape, SummaryTellsWhatIsDrawn) {
  const ShapeCase& c = GetParam();
  TempDir dir;
  const std::string settings = c.Settings;
  const std::string path = settings.rfind("examples/", 0) == 0
                               ? std::string(MEROVANE_SOURCE_DIR) + "/" + settings
                               : dir.Write("shape.ini", "[Setup]\n" + settings + "\n");
  const Surface surface = GenerateSurface(LoadedPlugin(), path);
  std::ostringstream summary;
  PrintSummary(summary, surface, {"shape.glb"});
  std::string expected = std::string("shape     ") + c.Shape;
  for (std::size_t at = expected.find('\n'); at != std::string::npos; at = expected.find('\n', at + 1)) {
    expected.insert(at + 1, "          ");
  }
  EXPECT_EQ(ShapeLines(summary.str()), expected) << summary.str();
  // The knot's flatness agrees with the grid's, and a second count is the same.
  const ShapeFacts again = FindShapeFacts(surface);
  EXPECT_EQ(again.Knot.Flat, again.Flat);
  EXPECT_EQ(again.CrossingTrianglePairs, FindShapeFacts(surface).CrossingTrianglePairs);
  // The check that uses the shape answers as CGAL's generic one does.
  const std::optional<Crossings> fast = FindCrossings(surface.Mesh), generic = FindCrossingsGenerically(surface.Mesh);
  ASSERT_EQ(fast.has_value(), generic.has_value());
  if (fast) {
    EXPECT_EQ(fast->Pairs, generic->Pairs);
    EXPECT_EQ(fast->Triangles, generic->Triangles);
  }
}

void PrintTo(const ShapeCase& c, std::ostream* out) { *out << c.Name; }
INSTANTIATE_TEST_SUITE_P(Knots, Shape, testing::ValuesIn(ShapeCases),
                         [](const testing::TestParamInfo<ShapeCase>& info) { return info.param.Name; });

// The settings' extremes wrap as the library's 32-bit arithmetic does.
TEST(KnotName, WrapsLikeTheLibrary) {
  settings::SetupValues values = settings::SetupDefaults;
  values.Type = INT32_MAX;  // Type + 1 wraps to INT32_MIN
  const KnotName knot = NameKnot(values, 33);
  EXPECT_EQ(knot.Turns, INT32_MIN);
  EXPECT_EQ(knot.Windings, -1);  // INT32_MIN * 2 wraps to 0
  EXPECT_EQ(knot.DrawnTurns, 0);
}

// The rows draw each count of turns within half a turn per row either way,
// and exactly half a turn stays positive. Type 16 asks for 17 turns and 16
// windings over 32 rows: 17 draws as -15, 16 stays 16, so T(15,16) mirrored;
// one less of each is the same knot unmirrored.
TEST(KnotName, HalfATurnPerRowStaysPositive) {
  struct Case {
    std::int32_t Type, Count;
    int Rows;
    std::int64_t DrawnTurns, DrawnWindings;
    const char* Words;  // how KnotWords begins
  };
  for (const Case& c : {Case{16, 1, 33, -15, 16, "torus knot T(15,16) mirrored, 224 crossings ("},
                        Case{15, 1, 33, 16, 15, "torus knot T(15,16), 224 crossings ("},
                        Case{32, 1, 65, -31, 32, "torus knot T(31,32) mirrored, 960 crossings ("},
                        Case{31, 1, 65, 32, 31, "torus knot T(31,32), 960 crossings ("},
                        Case{-17, 1, 33, 16, 15, "torus knot T(15,16), 224 crossings ("}}) {  // -16 turns: +16
    SCOPED_TRACE("Type " + std::to_string(c.Type) + ", " + std::to_string(c.Rows) + " rows");
    settings::SetupValues values = settings::SetupDefaults;
    values.Type = c.Type;
    values.Count = c.Count;
    const KnotName knot = NameKnot(values, c.Rows);
    EXPECT_EQ(knot.DrawnTurns, c.DrawnTurns);
    EXPECT_EQ(knot.DrawnWindings, c.DrawnWindings);
    EXPECT_EQ(KnotWords(knot).rfind(c.Words, 0), 0u) << KnotWords(knot);
  }
}

TEST(Explain, TellsTheShapeInTextAndJson) {
  TempDir dir;
  dir.Write("fat.ini", "[Setup]\nType=1\nR2=60\n");
  const CommandResult text = RunMerovane({"explain", "fat.ini"}, dir.Path);
  ASSERT_EQ(text.ExitCode, 0) << text.Err;
  EXPECT_NE(text.Out.find("\nshape\n  trefoil T(2,3), 3 crossings\n  the tube is thicker than the space between "
                          "strands: 1,625 pairs of triangles cross (766 triangles)\n"),
            std::string::npos)
      << text.Out;

  const CommandResult json = RunMerovane({"explain", "--json", "fat.ini"}, dir.Path);
  ASSERT_EQ(json.ExitCode, 0) << json.Err;
  const nlohmann::json shape = nlohmann::json::parse(json.Out)["shape"];
  EXPECT_EQ(shape["knot"]["notation"], "T(2,3)");
  EXPECT_EQ(shape["knot"]["crossingNumber"], 3);
  EXPECT_EQ(shape["flat"], false);
  EXPECT_EQ(shape["crossingTrianglePairs"], 1625);
  EXPECT_EQ(shape["crossingTriangles"], 766);
}

// The explanation stands when the library cannot generate: the shape says why.
TEST(Explain, ShapeFailureKeepsTheReport) {
  TempDir dir;
  dir.Write("ring.ini", "[Setup]\n");
  const CommandResult run =
      RunMerovane({"--library", (dir.Path / "none.so").string(), "explain", "--json", "ring.ini"}, dir.Path);
  ASSERT_EQ(run.ExitCode, 0) << run.Err;
  const nlohmann::json report = nlohmann::json::parse(run.Out);
  EXPECT_EQ(report["keys"].size(), 8u);
  EXPECT_NE(report["shape"]["error"].get<std::string>().find("cannot load library"), std::string::npos) << run.Out;
}

// A flat shape is warned about before a printing file is written, --quiet or
// not; other formats and solid shapes are not.
TEST(Generate, WarnsBeforePrintingAFlatShape) {
  TempDir dir;
  dir.Write("flat.ini", "[Setup]\nType=-1\n");
  dir.Write("ring.ini", "[Setup]\n");
  const CommandResult flat =
      RunMerovane({"generate", "flat.ini", "-q", "-o", "a.stl", "-o", "a.3mf", "-o", "a.glb"}, dir.Path);
  ASSERT_EQ(flat.ExitCode, 0) << flat.Err;
  EXPECT_EQ(flat.Err,
            "merovane: warning: a.stl: the shape is flat and encloses no volume: nothing to print\n"
            "merovane: warning: a.3mf: the shape is flat and encloses no volume: nothing to print\n");
  const CommandResult ring = RunMerovane({"generate", "ring.ini", "-o", "b.stl"}, dir.Path);
  ASSERT_EQ(ring.ExitCode, 0) << ring.Err;
  EXPECT_EQ(ring.Err, "");
}

}  // namespace
