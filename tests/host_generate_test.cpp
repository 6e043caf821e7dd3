// `merovane generate` and `merovane` without a command, run as a user runs
// them: the files they write are read back by independent readers (the
// Khronos glTF validator, admesh, lib3mf, three.js's loaders, and plain
// parsing of OBJ and PLY), and every error ends with one message and a
// non-zero exit status.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cmath>
#include <csignal>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <map>
#include <nlohmann/json.hpp>
#include <regex>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "record_rules.h"
#include "support/host_command_runner.h"
#include "support/plugin_fixture.h"
#include "support/three_mf_read.h"

namespace {

namespace fs = std::filesystem;
using host_testing::CommandResult;
using host_testing::ReadFile;
using host_testing::RunMerovane;
using host_testing::RunProgram;
using host_testing::RunSetup;
using host_testing::StandardOutput;
using testing_support::TempDir;

using Point = std::array<float, 3>;
using Triangle = std::array<std::uint32_t, 3>;

// The first number after `label` and a colon in `text`; -1 when missing.
double NumberAfter(const std::string& text, const std::string& label) {
  std::smatch match;
  if (!std::regex_search(text, match, std::regex(label + R"(\s*:\s*(-?[0-9.]+))"))) return -1;
  return std::stod(match[1]);
}

// Runs a node script of tests/ with the npm packages scripts/install-test-tools.sh
// installs, and returns what it printed.
std::string RunNode(const std::string& script, const std::vector<std::string>& files, const fs::path& folder) {
  std::vector<std::string> arguments{"node", std::string(MEROVANE_SOURCE_DIR) + "/tests/" + script,
                                     MEROVANE_MESH_TOOLS};
  arguments.insert(arguments.end(), files.begin(), files.end());
  const CommandResult run = RunProgram(arguments, folder);
  EXPECT_EQ(run.ExitCode, 0) << run.Err << "\n(the npm packages are installed by scripts/install-test-tools.sh BUILD_DIR)";
  return run.Out;
}

// The glTF validator's report: no error, no warning, and no information but
// that the texture coordinates go unused (no texture uses them).
void ExpectValidGltf(const fs::path& file) {
  const std::string text = RunNode("mesh_validate_gltf.js", {file.string()}, file.parent_path());
  const nlohmann::json report = nlohmann::json::parse(text, nullptr, false);
  ASSERT_FALSE(report.is_discarded()) << text;
  EXPECT_EQ(report["issues"]["numErrors"], 0) << text;
  EXPECT_EQ(report["issues"]["numWarnings"], 0) << text;
  for (const nlohmann::json& message : report["issues"]["messages"]) {
    EXPECT_EQ(message["code"], "UNUSED_OBJECT") << text;
    EXPECT_EQ(message["pointer"], "/meshes/0/primitives/0/attributes/TEXCOORD_0") << text;
  }
}

// admesh's view of a binary STL: one part, closed, nothing to repair, and a
// positive volume (facets wound outwards). A shape that encloses nothing (a
// sweep folded flat onto itself, all in one plane) has no volume, and admesh
// finds the facet normals of some of its slivers to differ from its own.
void ExpectClosedStl(const fs::path& file, bool encloses_volume = true) {
  const CommandResult run = RunProgram({"admesh", file.string()}, file.parent_path());
  ASSERT_EQ(run.ExitCode, 0) << run.Err;
  const std::string& report = run.Out;
  EXPECT_GT(NumberAfter(report, "Number of facets"), 0) << report;
  for (const char* zero : {"Total disconnected facets", "Facets with 1 disconnected edge", "Degenerate facets",
                           "Edges fixed", "Facets removed", "Facets added", "Facets reversed", "Backwards edges"}) {
    EXPECT_EQ(NumberAfter(report, zero), 0) << zero << "\n" << report;
  }
  EXPECT_EQ(NumberAfter(report, "Number of parts"), 1) << report;
  if (encloses_volume) {
    EXPECT_EQ(NumberAfter(report, "Normals fixed"), 0) << report;
    EXPECT_GT(NumberAfter(report, "Volume"), 0) << report;
  } else {
    EXPECT_LT(std::abs(NumberAfter(report, "Volume")), 1e-6) << report;
  }
}

// Whether every edge of `triangles` is used exactly once each way: a closed
// surface, consistently wound.
bool ClosedByIndex(const std::vector<Triangle>& triangles) {
  std::map<std::pair<std::uint32_t, std::uint32_t>, int> uses;
  for (const Triangle& t : triangles) {
    for (int k = 0; k < 3; ++k) ++uses[{t[k], t[(k + 1) % 3]}];
  }
  return !triangles.empty() && std::all_of(uses.begin(), uses.end(), [&](const auto& use) {
    const auto reverse = uses.find({use.first.second, use.first.first});
    return use.second == 1 && reverse != uses.end() && reverse->second == 1;
  });
}

// The grid's points as floats, read from the exact text output.
std::set<Point> GridPointsFromText(const std::string& text) {
  std::set<Point> points;
  std::istringstream in(text);
  int row, col;
  double x, y, z;
  while (in >> row >> col >> x >> y >> z) points.insert({float(x), float(y), float(z)});
  return points;
}

// The same points as glTF and OBJ hold them: stood up for y-up.
std::set<Point> TurnedYUp(const std::set<Point>& points) {
  std::set<Point> turned;
  for (const Point& p : points) turned.insert({p[0], p[2], -p[1]});
  return turned;
}

struct ObjContents {
  std::set<Point> Points;
  std::size_t PointLines = 0;
  std::vector<Triangle> Faces;  // point indices, from 0
  bool IndicesInRange = true;
};
ObjContents ReadObj(const std::string& text) {
  ObjContents obj;
  std::istringstream in(text);
  std::string line;
  while (std::getline(in, line)) {
    std::istringstream fields(line);
    std::string kind;
    fields >> kind;
    if (kind == "v") {
      std::string x, y, z;
      fields >> x >> y >> z;
      obj.Points.insert({std::strtof(x.c_str(), nullptr), std::strtof(y.c_str(), nullptr),
                         std::strtof(z.c_str(), nullptr)});
      ++obj.PointLines;
    } else if (kind == "f") {
      std::string corner;
      std::vector<long> corners;
      while (fields >> corner) corners.push_back(std::strtol(corner.c_str(), nullptr, 10));  // "v/vt/vn": the point first
      const bool fine = corners.size() == 3 && std::all_of(corners.begin(), corners.end(), [&](long index) {
        return index >= 1 && static_cast<std::size_t>(index) <= obj.PointLines;
      });
      if (!fine) {
        obj.IndicesInRange = false;
        continue;
      }
      obj.Faces.push_back({static_cast<std::uint32_t>(corners[0] - 1), static_cast<std::uint32_t>(corners[1] - 1),
                           static_cast<std::uint32_t>(corners[2] - 1)});
    }
  }
  return obj;
}

struct PlyContents {
  std::size_t Vertices = 0;
  std::vector<std::string> VertexProperties;
  std::set<Point> Points;
  std::vector<Triangle> Faces;
  bool IndicesInRange = true;
};
// A binary little-endian PLY as Assimp writes it: float x y z (and nx ny nz)
// per vertex, then a uchar count and int indices per face.
PlyContents ReadPly(const std::string& bytes) {
  PlyContents ply;
  const std::size_t header_end = bytes.find("end_header\n");
  if (header_end == std::string::npos) return ply;
  std::istringstream header(bytes.substr(0, header_end));
  std::string line;
  std::size_t faces = 0;
  bool in_vertex = false;
  while (std::getline(header, line)) {
    std::istringstream fields(line);
    std::string word, kind, name;
    fields >> word;
    if (word == "element") {
      std::size_t count = 0;
      fields >> kind >> count;
      in_vertex = kind == "vertex";
      (in_vertex ? ply.Vertices : faces) = count;
    } else if (word == "property" && in_vertex) {
      fields >> kind >> name;
      ply.VertexProperties.push_back(name);
    }
  }
  const std::size_t stride = ply.VertexProperties.size() * 4;
  const char* data = bytes.data() + header_end + std::strlen("end_header\n");
  for (std::size_t v = 0; v < ply.Vertices; ++v) {
    Point p;
    std::memcpy(p.data(), data + v * stride, 12);
    ply.Points.insert(p);
  }
  const char* face = data + ply.Vertices * stride;
  for (std::size_t f = 0; f < faces; ++f, face += 13) {
    Triangle t;
    std::memcpy(t.data(), face + 1, 12);
    if (static_cast<unsigned char>(face[0]) != 3 ||
        std::any_of(t.begin(), t.end(), [&](std::uint32_t index) { return index >= ply.Vertices; })) {
      ply.IndicesInRange = false;
      break;
    }
    ply.Faces.push_back(t);
  }
  return ply;
}

// Whether every point of `read` lies within `tolerance` of a point of `grid`
// in each coordinate.
bool EachNear(const std::vector<Point>& read, const std::set<Point>& grid, float tolerance) {
  std::vector<Point> by_x(grid.begin(), grid.end());  // sorted by x first
  return std::all_of(read.begin(), read.end(), [&](const Point& p) {
    auto at = std::lower_bound(by_x.begin(), by_x.end(), Point{p[0] - tolerance, -INFINITY, -INFINITY});
    for (; at != by_x.end() && (*at)[0] <= p[0] + tolerance; ++at) {
      if (std::abs((*at)[1] - p[1]) <= tolerance && std::abs((*at)[2] - p[2]) <= tolerance) return true;
    }
    return false;
  });
}

// Settings files to check: every example, plus shapes made here so that
// each kind is covered whatever the examples hold: polygon tubes with
// collapsed and straight sides and a twisted one, a sweep that doubles back
// on itself (Type -1: closed, but enclosing nothing), one run backwards
// (Type -3) and a tube wider than its ring (R2 100).
struct SettingsCase {
  std::string Name;
  std::string Path;  // an example file, or empty: write Body
  std::string Body;
  bool EnclosesVolume = true;
};
std::vector<SettingsCase> SettingsCases() {
  std::vector<SettingsCase> cases;
  const fs::path examples = fs::path(MEROVANE_SOURCE_DIR) / "examples";
  for (const fs::directory_entry& entry : fs::directory_iterator(examples)) {
    if (entry.path().extension() == ".ini") cases.push_back({entry.path().stem().string(), entry.path().string(), ""});
  }
  std::sort(cases.begin(), cases.end(), [](const auto& a, const auto& b) { return a.Name < b.Name; });
  cases.push_back({"made_square_collapsed", "", "[Setup]\nColumns=4\n"});
  cases.push_back({"made_pentagon_straight_65x17", "", "[Setup]\nAspect rate=1\nColumns=5\nCrystallized=0\n"});
  cases.push_back({"made_pentagon_collapsed_twisted", "", "[Setup]\nColumns=5\nTwsit=2\n"});
  cases.push_back({"made_type_minus_1", "", "[Setup]\nType=-1\n", false});
  cases.push_back({"made_type_minus_3", "", "[Setup]\nType=-3\n"});
  cases.push_back({"made_tube_radius_100", "", "[Setup]\nR2=100\n"});
  for (SettingsCase& c : cases) {
    for (char& ch : c.Name) {
      if (!std::isalnum(static_cast<unsigned char>(ch))) ch = '_';
    }
  }
  return cases;
}

class EverySettingsFile : public testing::TestWithParam<SettingsCase> {};

TEST_P(EverySettingsFile, EveryFormatReadsBackAsTheGrid) {
  const SettingsCase& c = GetParam();
  TempDir dir;
  const std::string settings = c.Path.empty() ? dir.Write(c.Name + ".ini", c.Body) : c.Path;
  // In the grid's own units, so that every format's points are the grid's.
  const CommandResult run = RunMerovane({"generate", settings, "-q", "--size", "grid", "-o", "shape.glb", "-o",
                                         "shape.gltf", "-o", "shape.obj", "-o", "shape.stl", "-o", "shape.ply", "-o",
                                         "shape.3mf", "-o", "shape.txt"},
                                        dir.Path);
  ASSERT_EQ(run.ExitCode, 0) << run.Err;
  const std::set<Point> grid = GridPointsFromText(ReadFile(dir.Path / "shape.txt"));
  // The settings files here write their keys plainly, "Columns=6".
  std::smatch columns;
  const std::string text = ReadFile(settings);
  const bool round = !std::regex_search(text, columns, std::regex(R"(\nColumns=(-?[0-9]+))")) ||
                     settings::CrossSectionFor(std::stoi(columns[1])).Kind != settings::CrossSectionKind::Polygon;

  ExpectValidGltf(dir.Path / "shape.glb");
  ExpectValidGltf(dir.Path / "shape.gltf");
  ExpectClosedStl(dir.Path / "shape.stl", c.EnclosesVolume);

  // PLY: one vertex per point, closed by index; normals only on a round tube,
  // where each point has one.
  const PlyContents ply = ReadPly(ReadFile(dir.Path / "shape.ply"));
  EXPECT_TRUE(ply.IndicesInRange);
  EXPECT_EQ(ply.Vertices, grid.size());
  EXPECT_EQ(ply.Points, grid);
  EXPECT_TRUE(ClosedByIndex(ply.Faces));
  EXPECT_EQ(ply.VertexProperties.size(), round ? 6u : 3u);

  // OBJ: the same points stood up, closed by point index.
  const ObjContents obj = ReadObj(ReadFile(dir.Path / "shape.obj"));
  EXPECT_TRUE(obj.IndicesInRange);
  EXPECT_EQ(obj.PointLines, grid.size());
  EXPECT_EQ(obj.Points, TurnedYUp(grid));
  EXPECT_TRUE(ClosedByIndex(obj.Faces));
  EXPECT_EQ(obj.Faces.size(), ply.Faces.size());

  // 3MF as lib3mf reads it: no warning, millimetres, the settings file's
  // name, the preview's colour as the object's default, and the points to
  // the 6 decimals lib3mf writes.
  const three_mf_testing::ThreeMfContents model = three_mf_testing::ReadThreeMf((dir.Path / "shape.3mf").string());
  ASSERT_EQ(model.Error, "");
  EXPECT_EQ(model.Warnings, std::vector<std::string>{});
  EXPECT_EQ(model.Unit, NMR::MODELUNIT_MILLIMETER);
  EXPECT_EQ(model.MeshObjects, 1u);
  EXPECT_EQ(model.Name, fs::path(settings).stem().string());
  EXPECT_TRUE(model.DefaultIsBaseMaterial);
  EXPECT_EQ(model.Colour, (std::array<BYTE, 4>{0xCC, 0x9E, 0x52, 0xFF}));
  EXPECT_EQ(model.Vertices.size(), grid.size());
  EXPECT_EQ(model.Triangles, ply.Faces.size());
  EXPECT_TRUE(model.ManifoldAndOriented);
  EXPECT_TRUE(EachNear(model.Vertices, grid, 1.0e-6f + 2e-7f)) << "a point further than 1e-6 (+ float steps)";

  // three.js: the .glb and the .obj lie the same way up, in the same box,
  // and stand y-up (y spans the grid's z).
  const std::string bounds_text = RunNode("mesh_three_bounds.mjs", {"shape.glb", "shape.obj"}, dir.Path);
  const nlohmann::json bounds = nlohmann::json::parse(bounds_text, nullptr, false);
  ASSERT_FALSE(bounds.is_discarded()) << bounds_text;
  float grid_min_z = INFINITY, grid_max_z = -INFINITY;
  for (const Point& p : grid) {
    grid_min_z = std::min(grid_min_z, p[2]);
    grid_max_z = std::max(grid_max_z, p[2]);
  }
  for (const char* end : {"min", "max"}) {
    for (int axis = 0; axis < 3; ++axis) {
      EXPECT_EQ(bounds["glb"][end][axis].get<double>(), bounds["obj"][end][axis].get<double>()) << bounds_text;
    }
  }
  EXPECT_EQ(bounds["glb"]["min"][1].get<double>(), grid_min_z) << bounds_text;
  EXPECT_EQ(bounds["glb"]["max"][1].get<double>(), grid_max_z) << bounds_text;
}

void PrintTo(const SettingsCase& c, std::ostream* out) { *out << c.Name; }
INSTANTIATE_TEST_SUITE_P(Settings, EverySettingsFile, testing::ValuesIn(SettingsCases()),
                         [](const testing::TestParamInfo<SettingsCase>& info) { return info.param.Name; });

struct ReadBackCase {
  const char* Name;
  const char* Settings;
  std::size_t Points;     // after welding
  std::size_t Triangles;  // after dropping zero-area ones
};

class ReadBack : public testing::TestWithParam<ReadBackCase> {};

TEST_P(ReadBack, ObjAndPlyHoldTheGridPointsWelded) {
  const ReadBackCase& c = GetParam();
  TempDir dir;
  const std::string settings = dir.Write("settings.ini", std::string("[Setup]\n") + c.Settings);
  const CommandResult run =
      RunMerovane({"generate", settings, "-o", "shape.obj", "-o", "shape.ply", "-o", "shape.txt"}, dir.Path);
  ASSERT_EQ(run.ExitCode, 0) << run.Err;
  const std::set<Point> grid = GridPointsFromText(ReadFile(dir.Path / "shape.txt"));
  EXPECT_EQ(grid.size(), c.Points);

  const ObjContents obj = ReadObj(ReadFile(dir.Path / "shape.obj"));
  EXPECT_EQ(obj.PointLines, c.Points);
  EXPECT_EQ(obj.Faces.size(), c.Triangles);
  EXPECT_TRUE(fs::exists(dir.Path / "shape.mtl"));

  const PlyContents ply = ReadPly(ReadFile(dir.Path / "shape.ply"));
  EXPECT_EQ(ply.Vertices, c.Points);
  EXPECT_EQ(ply.Faces.size(), c.Triangles);
}

void PrintTo(const ReadBackCase& c, std::ostream* out) { *out << c.Name; }
INSTANTIATE_TEST_SUITE_P(
    Settings, ReadBack,
    testing::Values(ReadBackCase{"default_ring", "", 1024, 2048},
                    ReadBackCase{"triangle_collapsed", "Columns=3\n", 32 * 3, 32 * 3 * 2},
                    ReadBackCase{"hexagon_straight_65x17", "Aspect rate=1\nColumns=6\nCrystallized=0\n", 1024, 2048}),
    [](const testing::TestParamInfo<ReadBackCase>& info) { return std::string(info.param.Name); });

// The material file holds the preview's sRGB colour; glTF's factor the same
// colour in linear light.
TEST(Generate, EveryFormatHasThePreviewsColour) {
  TempDir dir;
  const CommandResult run = RunMerovane({"generate", "-o", "ring.obj", "-o", "ring.gltf"}, dir.Path);
  ASSERT_EQ(run.ExitCode, 0) << run.Err;
  std::smatch kd;
  const std::string mtl = ReadFile(dir.Path / "ring.mtl");
  ASSERT_TRUE(std::regex_search(mtl, kd, std::regex(R"(Kd (\S+) (\S+) (\S+))"))) << mtl;
  EXPECT_EQ((std::array<float, 3>{std::stof(kd[1]), std::stof(kd[2]), std::stof(kd[3])}),
            (std::array<float, 3>{0.80f, 0.62f, 0.32f}));
  const nlohmann::json gltf = nlohmann::json::parse(ReadFile(dir.Path / "ring.gltf"));
  const nlohmann::json factor = gltf["materials"][0]["pbrMetallicRoughness"]["baseColorFactor"];
  const double srgb[3] = {0.80, 0.62, 0.32};
  for (int c = 0; c < 3; ++c) {
    const double linear = factor[c].get<double>();
    const double back = linear <= 0.0031308 ? linear * 12.92 : 1.055 * std::pow(linear, 1 / 2.4) - 0.055;
    EXPECT_NEAR(back, srgb[c], 1e-9) << c;
  }
  EXPECT_EQ(factor[3], 1.0);
  EXPECT_FALSE(gltf.contains("extensionsUsed"));
}

// The model is named after the settings file in every format that names
// it; OBJ lists group names separated by blanks, so its blanks become '_'.
TEST(Generate, ModelIsNamedAfterTheSettingsFile) {
  TempDir dir;
  const std::string settings = dir.Write("my ring.ini", "[Setup]\nType=1\n");
  const CommandResult run =
      RunMerovane({"generate", settings, "-o", "ring.gltf", "-o", "ring.3mf", "-o", "ring.obj"}, dir.Path);
  ASSERT_EQ(run.ExitCode, 0) << run.Err;
  const nlohmann::json gltf = nlohmann::json::parse(ReadFile(dir.Path / "ring.gltf"));
  EXPECT_EQ(gltf["nodes"][0]["name"], "my ring");
  EXPECT_EQ(three_mf_testing::ReadThreeMf((dir.Path / "ring.3mf").string()).Name, "my ring");
  EXPECT_NE(ReadFile(dir.Path / "ring.obj").find("\ng my_ring\n"), std::string::npos);
}

TEST(Generate, WritesSeveralFormatsAtOnce) {
  TempDir dir;
  const CommandResult run = RunMerovane(
      {"generate", "-o", "ring.gltf", "-o", "ring.3mf", "-o", "ring.txt", "-o", "RING.STL", "-o", "-"}, dir.Path);
  ASSERT_EQ(run.ExitCode, 0) << run.Err;

  // Text glTF keeps its buffer beside it.
  EXPECT_TRUE(fs::exists(dir.Path / "ring.bin"));
  ExpectValidGltf(dir.Path / "ring.gltf");
  ExpectClosedStl(dir.Path / "RING.STL");

  // 3MF: one object of 1,024 vertices and 2,048 triangles, named after the
  // built-in defaults.
  const three_mf_testing::ThreeMfContents model = three_mf_testing::ReadThreeMf((dir.Path / "ring.3mf").string());
  EXPECT_EQ(model.Vertices.size(), 1024u);
  EXPECT_EQ(model.Triangles, 2048u);
  EXPECT_EQ(model.Name, "defaults");

  // "-" is the exact text on standard output, the same as the .txt file.
  EXPECT_EQ(run.Out, ReadFile(dir.Path / "ring.txt"));
  EXPECT_EQ(std::count(run.Out.begin(), run.Out.end(), '\n'), 33 * 33);
}

// merovane writes a .glb without loading its heavy module, whose libraries
// (the pictures', the other mesh formats', the view's) take longer to load
// than the whole generation, nor libcrypto (the view's settings edits); an
// OBJ output loads the module, and Assimp with it.
TEST(Generate, GlbLoadsNoPictureOrPrintingLibrary) {
  TempDir dir;
  const auto loaded = [&](const char* output) {
    const CommandResult run = RunProgram({"env", "LD_DEBUG=libs", MEROVANE_HOST_PATH, "generate", "-o", output}, dir.Path);
    EXPECT_EQ(run.ExitCode, 0) << run.Err;
    return run.Err;  // the dynamic loader's account of every library it loads
  };
  const std::string glb = loaded("ring.glb"), obj = loaded("ring.obj");
  for (const char* library : {"merovane-heavy.so", "libcairo", "libassimp", "lib3MF", "libcpp-httplib", "libcrypto"}) {
    EXPECT_EQ(glb.find(library), std::string::npos) << library;
  }
  for (const char* library : {"merovane-heavy.so", "libassimp"}) EXPECT_NE(obj.find(library), std::string::npos) << library;
}

// A copy of the program and the library without the module beside them (and
// none installed): glTF and the text points are written as ever; a command
// that needs the module ends with one line naming its file and the reason,
// and writes nothing. So does a file of that name that is not the module.
TEST(Generate, WithoutItsModuleTheHeavyCommandsSayWhy) {
  TempDir program;
  const fs::path host = MEROVANE_HOST_PATH;
  for (const fs::path& file : {host, fs::path(MEROVANE_LIBRARY_PATH)}) fs::copy_file(file, program.Path / file.filename());
  const std::string copy = (program.Path / host.filename()).string(), module = (program.Path / "merovane-heavy.so").string();
  TempDir dir;
  const CommandResult glb = RunProgram({copy, "generate", "-o", "ring.glb", "-o", "ring.txt"}, dir.Path);
  EXPECT_EQ(glb.ExitCode, 0) << glb.Err;
  EXPECT_TRUE(fs::exists(dir.Path / "ring.glb") && fs::exists(dir.Path / "ring.txt"));
  fs::remove(dir.Path / "ring.glb");
  fs::remove(dir.Path / "ring.txt");

  const std::vector<std::vector<std::string>> heavy_commands{{"preview", "-o", "ring.png"},
                                                             {"gallery", MEROVANE_SOURCE_DIR "/examples/defaults.ini",
                                                              "-o", "sheet.png"},
                                                             {"generate", "-o", "ring.glb", "-o", "ring.3mf"},
                                                             {"--out", "out"},
                                                             {"view", "--no-browser"}};
  struct ModuleCase {
    const char* Name;
    bool Present;          // a file at the module's name: libMerovane, which is no module
    std::string Message;   // the line on standard error, or its start
  };
  for (const ModuleCase& c : {ModuleCase{"missing", false, "merovane: cannot load module " + module + ": "},
                              ModuleCase{"not_a_module", true,
                                         "merovane: module " + module + " does not export MerovaneHeavyParts\n"}}) {
    SCOPED_TRACE(c.Name);
    if (c.Present) fs::copy_file(MEROVANE_LIBRARY_PATH, module);
    for (std::vector<std::string> command : heavy_commands) {
      SCOPED_TRACE(command.front());
      command.insert(command.begin(), copy);
      const CommandResult run = RunProgram(command, dir.Path);
      EXPECT_EQ(run.ExitCode, 1);
      EXPECT_EQ(run.Err.rfind(c.Message, 0), 0u) << run.Err;
      EXPECT_EQ(std::count(run.Err.begin(), run.Err.end(), '\n'), 1) << run.Err;
      EXPECT_TRUE(fs::is_empty(dir.Path));
    }
  }
}

// Files are overwritten in place and then cut to length: a longer file
// already there must leave no tail behind.
TEST(Generate, ReplacesLongerFilesExactly) {
  TempDir fresh, used;
  const std::vector<std::string> names{"ring.glb", "ring.stl", "ring.ply"};
  for (const std::string& name : names) {
    std::ofstream(used.Path / name, std::ios::binary) << std::string(1 << 20, 'x');
  }
  for (const TempDir* dir : {&fresh, &used}) {
    const CommandResult run = RunMerovane({"generate", "-o", "ring.glb", "-o", "ring.stl", "-o", "ring.ply"}, dir->Path);
    ASSERT_EQ(run.ExitCode, 0) << run.Err;
  }
  for (const std::string& name : names) {
    EXPECT_EQ(ReadFile(used.Path / name), ReadFile(fresh.Path / name)) << name;
  }
}

TEST(Generate, WithoutCommandWritesGlbPngAndSummary) {
  TempDir dir;
  const CommandResult run = RunMerovane({}, dir.Path);
  ASSERT_EQ(run.ExitCode, 0) << run.Err;
  EXPECT_GT(fs::file_size(dir.Path / "out" / "defaults.glb"), 0u);
  EXPECT_EQ(ReadFile(dir.Path / "out" / "defaults.png").substr(1, 3), "PNG");
  for (const char* expected : {"(none: the built-in defaults)", "Type 0", "Crystallized 1", "33 rows x 33 columns",
                               "1,024 distinct", "x -0.679688 to 0.992188", "z -0.234375 to 0.234375",
                               "2,048 triangles", "closed", "out/defaults.glb", "out/defaults.png"}) {
    EXPECT_NE(run.Out.find(expected), std::string::npos) << expected << "\n" << run.Out;
  }
  EXPECT_LE(std::count(run.Out.begin(), run.Out.end(), '\n'), 24) << "more than one screen";

  // A settings file names the files; --out names the folder.
  const std::string trefoil = std::string(MEROVANE_SOURCE_DIR) + "/examples/trefoil.ini";
  const CommandResult named = RunMerovane({trefoil, "--out", "pictures"}, dir.Path);
  ASSERT_EQ(named.ExitCode, 0) << named.Err;
  EXPECT_TRUE(fs::exists(dir.Path / "pictures" / "trefoil.glb"));
  EXPECT_TRUE(fs::exists(dir.Path / "pictures" / "trefoil.png"));
  EXPECT_NE(named.Out.find("Type 1"), std::string::npos) << named.Out;
}

// --smooth N: the summary says what was smoothed, for the round tube and a
// polygon tube; the .glb holds the smoothed mesh, the .txt the library's grid.
TEST(Generate, SmoothedSummarySaysWhatWasSmoothed) {
  TempDir dir;
  const std::string examples = std::string(MEROVANE_SOURCE_DIR) + "/examples/";
  const CommandResult round = RunMerovane({"--smooth", "4", "--out", "o"}, dir.Path);
  ASSERT_EQ(round.ExitCode, 0) << round.Err;
  for (const char* expected : {"grid      33 rows x 33 columns: 1,089 points\n",
                               "smoothed  x4 along the ring and around the tube, through every point of the grid\n"
                               "          129 rows x 129 columns: 16,641 points, 16,384 distinct\n",
                               "32,768 triangles"}) {
    EXPECT_NE(round.Out.find(expected), std::string::npos) << expected << "\n" << round.Out;
  }
  const CommandResult hexagon =
      RunMerovane({"generate", examples + "hexagon-65x17.ini", "--smooth", "2", "-o", "h.glb"}, dir.Path);
  ASSERT_EQ(hexagon.ExitCode, 0) << hexagon.Err;
  const CommandResult summed = RunMerovane({"h.glb", "--out", "o"}, dir.Path);
  EXPECT_NE(summed.Out.find("smoothed  x2 along the ring; around the tube each side divided in 2, kept flat with its "
                            "corners sharp, through every point of the grid\n          129 rows x 33 columns"),
            std::string::npos)
      << summed.Out;
}

// --smooth takes a whole number from 1 to 8 on every command that makes the
// surface; anything else is a usage error, and nothing is written.
TEST(Generate, SmoothOutsideOneToEightIsAUsageError) {
  TempDir dir;
  const std::string trefoil = std::string(MEROVANE_SOURCE_DIR) + "/examples/trefoil.ini";
  for (const char* smooth : {"0", "9", "-1", "2.5", "four", ""}) {
    for (std::vector<std::string> arguments :
         {std::vector<std::string>{"generate", "-o", "a.glb"}, {"preview", "-o", "a.png"},
          {"gallery", trefoil, "-o", "a.png"}, {"--out", "out"}, {"view", "--no-browser"}}) {
      arguments.insert(arguments.end(), {"--smooth", smooth});
      const CommandResult run = RunMerovane(arguments, dir.Path);
      SCOPED_TRACE(arguments[0] + " --smooth \"" + smooth + "\"");
      EXPECT_NE(run.ExitCode, 0);
      EXPECT_NE(run.Err.find("--smooth"), std::string::npos) << run.Err;
      EXPECT_TRUE(fs::is_empty(dir.Path));
    }
  }
}

struct ErrorCase {
  const char* Name;
  std::vector<std::string> Arguments;  // "{dir}" stands for the test's folder
  const char* Message;                 // part of the one line on standard error
  bool AsNobody = false;
};

class Errors : public testing::TestWithParam<ErrorCase> {};

TEST_P(Errors, EndWithOneMessageAndNonZeroStatus) {
  const ErrorCase& c = GetParam();
  TempDir dir;
  dir.Write("good.ini", "[Setup]\nType=1\n");
  const std::string locked = dir.Write("locked.ini", "[Setup]\nType=1\n");
  chmod(locked.c_str(), 0);
  mkfifo((dir.Path / "fifo.ini").c_str(), 0644);
  fs::create_directory(dir.Path / "root-only");  // 0755, owned by root: nobody cannot write there
  fs::create_symlink("/dev/full", dir.Path / "full.3mf");  // every write fails: a full disk
  fs::create_symlink("nothing.ini", dir.Path / "dangling.ini");
  dir.Write("points.txt", "previous points\n");
  fs::create_hard_link(dir.Path / "points.txt", dir.Path / "same.txt");

  std::vector<std::string> arguments;
  for (std::string argument : c.Arguments) {
    if (const std::size_t at = argument.find("{dir}"); at != std::string::npos) {
      argument.replace(at, 5, dir.Path.string());
    }
    arguments.push_back(argument);
  }
  const std::set<fs::path> before{fs::directory_iterator(dir.Path), {}};
  const CommandResult run = RunMerovane(arguments, dir.Path, {.AsNobody = c.AsNobody});
  EXPECT_NE(run.ExitCode, 0);
  EXPECT_EQ(run.Err.rfind("merovane: ", 0), 0u) << run.Err;
  EXPECT_NE(run.Err.find(c.Message), std::string::npos) << run.Err;
  EXPECT_EQ(std::count(run.Err.begin(), run.Err.end(), '\n'), 1) << run.Err;
  EXPECT_EQ(run.Out, "");
  // Nothing new was written: bad outputs are found before generating.
  EXPECT_EQ((std::set<fs::path>{fs::directory_iterator(dir.Path), {}}), before);
}

void PrintTo(const ErrorCase& c, std::ostream* out) { *out << c.Name; }
INSTANTIATE_TEST_SUITE_P(
    Generate, Errors,
    testing::Values(
        ErrorCase{"unknown_extension", {"generate", "-o", "a.glb", "-o", "shape.dwg"}, "unknown extension \".dwg\""},
        ErrorCase{"no_permission", {"generate", "-o", "{dir}/root-only/shape.stl"}, "Permission denied", true},
        ErrorCase{"full_disk_3mf", {"generate", "-o", "full.3mf"}, "cannot write full.3mf: No space left on device"},
        ErrorCase{"settings_no_permission",
                  {"generate", "{dir}/locked.ini", "-o", "{dir}/root-only/shape.glb"},
                  "cannot open settings file",
                  true},
        ErrorCase{"settings_not_regular", {"generate", "{dir}/fifo.ini", "-o", "{dir}/missing/x.glb"},
                  "is not a regular file"},
        ErrorCase{"library_missing", {"--library", "{dir}/libNothing.so", "generate", "-o", "-"},
                  "cannot load library"},
        ErrorCase{"library_without_exports", {"--library", "libm.so.6", "generate", "-o", "-"},
                  "does not export PluginExecKZ3"},
        ErrorCase{"preview_unknown_extension", {"preview", "-o", "shape.jpg"}, "unknown extension \".jpg\""},
        ErrorCase{"preview_no_permission", {"preview", "-o", "{dir}/root-only/shape.png"}, "Permission denied", true},
        ErrorCase{"gallery_unknown_extension", {"gallery", "good.ini", "-o", "sheet.gif"}, "unknown extension"},
        ErrorCase{"gallery_settings_not_regular", {"gallery", "good.ini", "fifo.ini", "-o", "{dir}/missing/s.png"},
                  "is not a regular file"},
        ErrorCase{"default_folder_not_writable", {"--out", "{dir}/root-only/out"}, "cannot create the output folder",
                  true},
        // A settings file named but not there would read as the built-in
        // defaults: every command that takes one refuses it.
        ErrorCase{"settings_missing", {"generate", "nosuch.ini", "-o", "a.glb"},
                  "cannot read settings file nosuch.ini: there is no file at this path"},
        ErrorCase{"settings_folder", {"generate", "root-only", "-o", "a.glb"},
                  "cannot read settings file root-only: it is a folder, not a settings file"},
        ErrorCase{"settings_dangling_link", {"generate", "-o", "a.txt", "dangling.ini"},
                  "cannot read settings file dangling.ini: it is a symbolic link to nothing"},
        ErrorCase{"settings_missing_folder_on_the_way", {"generate", "good.ini/x.ini", "-o", "a.txt"},
                  "settings file good.ini/x.ini: there is no file at this path"},
        ErrorCase{"preview_settings_missing", {"preview", "nosuch.ini", "-o", "p.png"}, "nosuch.ini: there is no file"},
        ErrorCase{"gallery_settings_folder", {"gallery", "good.ini", "root-only", "-o", "s.png"},
                  "root-only: it is a folder"},
        ErrorCase{"explain_settings_missing", {"explain", "nosuch.ini"}, "nosuch.ini: there is no file"},
        ErrorCase{"explain_settings_folder", {"explain", "--json", "root-only"}, "root-only: it is a folder"},
        ErrorCase{"default_settings_folder", {"root-only", "--out", "out"}, "root-only: it is a folder"},
        ErrorCase{"default_unknown_command", {"frobnicate"},
                  "unknown command or settings file \"frobnicate\": no command has that name and no file"},
        ErrorCase{"default_settings_missing", {"nosuch.ini", "--out", "out"},
                  "unknown command or settings file \"nosuch.ini\""},
        // The same output twice would be written twice.
        ErrorCase{"standard_output_twice", {"generate", "-o", "-", "-o", "-"}, "standard output (-) is given as an "
                                                                               "output twice"},
        ErrorCase{"same_file_twice", {"generate", "-o", "a.glb", "-o", "a.stl", "-o", "a.glb"},
                  "cannot write a.glb twice: it is given as an output twice"},
        ErrorCase{"same_file_two_spellings", {"generate", "-o", "a.glb", "-o", "root-only/../a.glb"},
                  "cannot write root-only/../a.glb twice: it is the same file as the output a.glb"},
        ErrorCase{"same_existing_file_by_a_hard_link", {"generate", "-o", "points.txt", "-o", "{dir}/same.txt"},
                  "same.txt twice: it is the same file as the output points.txt"},
        ErrorCase{"preview_same_file_twice", {"preview", "-o", "p.png", "-o", "./p.png"},
                  "cannot write ./p.png twice: it is the same file as the output p.png"}),
    [](const testing::TestParamInfo<ErrorCase>& info) { return std::string(info.param.Name); });

// Every entry of `folder` with what it holds: a file's bytes, a link's
// target.
std::map<std::string, std::string> FolderContents(const fs::path& folder) {
  std::map<std::string, std::string> contents;
  for (const fs::directory_entry& entry : fs::directory_iterator(folder)) {
    contents[entry.path().filename().string()] =
        entry.is_symlink() ? "-> " + fs::read_symlink(entry.path()).string() : ReadFile(entry.path());
  }
  return contents;
}

struct FailedWriteCase {
  const char* Name;
  std::vector<std::string> Arguments;
  std::vector<std::string> Files;  // what the command writes
  const char* Message;             // part of the one line on standard error
};

class FailedWrites : public testing::TestWithParam<FailedWriteCase> {};

// A write that fails for want of room (here a file-size limit, which fails
// like a full disk) ends the command with the file and the reason, and
// leaves no file of the output behind: new ones are removed, and files
// already there keep their previous bytes, a companion included.
TEST_P(FailedWrites, LeaveNoPartFileAndKeepThePreviousOnes) {
  const FailedWriteCase& c = GetParam();
  for (const bool previous : {false, true}) {
    SCOPED_TRACE(previous ? "over previous files" : "in an empty folder");
    TempDir dir;
    if (previous) {
      for (const std::string& file : c.Files) dir.Write(file, "previous " + file);
    }
    const auto before = FolderContents(dir.Path);
    const CommandResult run = RunMerovane(c.Arguments, dir.Path, {.FileSizeLimit = 4096});
    EXPECT_NE(run.ExitCode, 0);
    EXPECT_EQ(run.Err.rfind("merovane: cannot write ", 0), 0u) << run.Err;
    EXPECT_NE(run.Err.find(c.Message), std::string::npos) << run.Err;
    EXPECT_EQ(std::count(run.Err.begin(), run.Err.end(), '\n'), 1) << run.Err;
    EXPECT_EQ(FolderContents(dir.Path), before);
  }
}

void PrintTo(const FailedWriteCase& c, std::ostream* out) { *out << c.Name; }
INSTANTIATE_TEST_SUITE_P(
    Generate, FailedWrites,
    testing::Values(
        FailedWriteCase{"glb", {"generate", "-o", "ring.glb"}, {"ring.glb"}, "ring.glb: File too large"},
        // The .gltf fits under the limit, its buffer does not.
        FailedWriteCase{"gltf", {"generate", "-o", "ring.gltf"}, {"ring.gltf", "ring.bin"}, "ring.bin: File too large"},
        FailedWriteCase{"obj", {"generate", "-o", "ring.obj"}, {"ring.obj", "ring.mtl"}, "ring.obj: File too large"},
        FailedWriteCase{"stl", {"generate", "-o", "ring.stl"}, {"ring.stl"}, "ring.stl: File too large"},
        FailedWriteCase{"ply", {"generate", "-o", "ring.ply"}, {"ring.ply"}, "ring.ply: File too large"},
        FailedWriteCase{"txt", {"generate", "-o", "ring.txt"}, {"ring.txt"}, "ring.txt: File too large"},
        FailedWriteCase{"three_mf", {"generate", "-o", "ring.3mf"}, {"ring.3mf"}, "ring.3mf: File too large"},
        FailedWriteCase{"png", {"preview", "-o", "ring.png"}, {"ring.png"}, "ring.png: File too large"}),
    [](const testing::TestParamInfo<FailedWriteCase>& info) { return std::string(info.param.Name); });

// Everything written to standard output is flushed and checked before the
// command reports success.
TEST(Generate, FailedWritesToStandardOutputExitNonZero) {
  TempDir dir;
  const std::string settings = dir.Write("settings.ini", "[Setup]\nType=1\n");
  for (const std::vector<std::string>& arguments :
       std::vector<std::vector<std::string>>{{"generate", "-o", "-"},
                                             {"explain", settings},
                                             {"explain", "--json", settings},
                                             {"info"},
                                             {"--out", "out"},  // the summary
                                             {"--help"}}) {
    for (const auto& [out, reason] : {std::pair{StandardOutput::DevFull, "No space left on device"},
                                      std::pair{StandardOutput::Closed, "Bad file descriptor"}}) {
      SCOPED_TRACE(arguments.front() + " " + reason);
      const CommandResult run = RunMerovane(arguments, dir.Path, {.Out = out});
      EXPECT_NE(run.ExitCode, 0);
      EXPECT_EQ(run.Err, std::string("merovane: cannot write standard output: ") + reason + "\n");
    }
  }
}

struct SettingsOutputCase {
  const char* Name;
  std::vector<std::string> Arguments;
  const char* Message;  // part of the one line on standard error
};

class SettingsFileOutputs : public testing::TestWithParam<SettingsOutputCase> {};

// No output and no companion file may replace a settings file the command
// reads, whatever the names; the command stops before writing anything.
TEST_P(SettingsFileOutputs, AreRefusedBeforeAnythingIsWritten) {
  const SettingsOutputCase& c = GetParam();
  TempDir dir;
  for (const char* name : {"model.bin", "m.mtl", "s.txt", "ring.png"}) dir.Write(name, "[Setup]\nType=1\n");
  fs::create_hard_link(dir.Path / "s.txt", dir.Path / "linked.stl");
  fs::create_symlink("s.txt", dir.Path / "alias.txt");
  const auto before = FolderContents(dir.Path);
  const CommandResult run = RunMerovane(c.Arguments, dir.Path);
  EXPECT_NE(run.ExitCode, 0);
  EXPECT_EQ(run.Err.rfind("merovane: ", 0), 0u) << run.Err;
  EXPECT_NE(run.Err.find(c.Message), std::string::npos) << run.Err;
  EXPECT_EQ(std::count(run.Err.begin(), run.Err.end(), '\n'), 1) << run.Err;
  EXPECT_EQ(FolderContents(dir.Path), before);
}

void PrintTo(const SettingsOutputCase& c, std::ostream* out) { *out << c.Name; }
INSTANTIATE_TEST_SUITE_P(
    Commands, SettingsFileOutputs,
    testing::Values(
        SettingsOutputCase{"gltf_buffer",
                           {"generate", "model.bin", "-o", "first.glb", "-o", "model.gltf"},
                           "cannot write model.bin: it is the settings file model.bin"},
        SettingsOutputCase{"obj_material", {"generate", "m.mtl", "-o", "m.obj"}, "cannot write m.mtl: it is the settings"},
        SettingsOutputCase{"same_name", {"generate", "s.txt", "-o", "s.txt"}, "cannot write s.txt: it is the settings"},
        SettingsOutputCase{"hard_link", {"generate", "s.txt", "-o", "linked.stl"},
                           "cannot write linked.stl: it is the settings file s.txt"},
        SettingsOutputCase{"symbolic_link", {"generate", "s.txt", "-o", "alias.txt"},
                           "cannot write alias.txt: it is the settings file s.txt"},
        SettingsOutputCase{"default_action", {"ring.png", "--out", "."}, "ring.png: it is the settings file ring.png"},
        SettingsOutputCase{"preview", {"preview", "ring.png", "-o", "ring.png"}, "cannot write ring.png: it is the"},
        SettingsOutputCase{"gallery", {"gallery", "s.txt", "ring.png", "-o", "ring.png"},
                           "cannot write ring.png: it is the settings file ring.png"}),
    [](const testing::TestParamInfo<SettingsOutputCase>& info) { return std::string(info.param.Name); });

// The files a .gltf and an .obj name (the buffer, the material library) and
// the material itself get names that need no escaping: a reader finds them
// whether it percent-decodes a URI, splits a line at blanks or takes the
// name as it is.
TEST(Generate, CompanionsHaveNamesThatNeedNoEscaping) {
  struct Case {
    std::string Stem;
    std::string Companion;  // the buffer's and the material library's stem
  };
  for (const Case& c : {Case{"my ring", "my_ring"}, Case{"pct%41", "pct_41"}, Case{"hash # and\ttab", "hash___and_tab"},
                        Case{"q?\u00fc:@", "q____"},  // one '_' for the two bytes of the u-umlaut
                        Case{"kept-._~ but!$&'()*+,;=", "kept-._~_but___________"}}) {
    SCOPED_TRACE(c.Stem);
    TempDir dir;
    const CommandResult run = RunMerovane({"generate", "-o", c.Stem + ".gltf", "-o", c.Stem + ".obj"}, dir.Path);
    ASSERT_EQ(run.ExitCode, 0) << run.Err;
    std::smatch uri;
    const std::string gltf = ReadFile(dir.Path / (c.Stem + ".gltf"));
    ASSERT_TRUE(std::regex_search(gltf, uri, std::regex(R"re("uri"\s*:\s*"([^"]*)")re"))) << gltf;
    EXPECT_EQ(uri[1], c.Companion + ".bin");
    EXPECT_TRUE(fs::exists(dir.Path / (c.Companion + ".bin")));
    ExpectValidGltf(dir.Path / (c.Stem + ".gltf"));  // the validator finds the buffer by its URI

    const std::string obj = ReadFile(dir.Path / (c.Stem + ".obj"));
    EXPECT_NE(obj.find("\nmtllib " + c.Companion + ".mtl\n"), std::string::npos) << obj.substr(0, 1200);
    EXPECT_NE(obj.find("\nusemtl merovane_surface\n"), std::string::npos);
    EXPECT_NE(ReadFile(dir.Path / (c.Companion + ".mtl")).find("\nnewmtl merovane_surface\n"), std::string::npos);
  }
}

// A .gltf written before names needed no escaping references its buffer
// "my ring.bin" as "my%20ring.bin": its record is read from the JSON alone,
// so it is generated again as ever.
TEST(Generate, AGltfWithAnEncodedBufferUriIsStillRead) {
  TempDir dir;
  ASSERT_EQ(RunMerovane({"generate", "-o", "my ring.gltf", "-o", "first.txt"}, dir.Path).ExitCode, 0);
  std::string gltf = ReadFile(dir.Path / "my ring.gltf");
  const std::size_t at = gltf.find("\"my_ring.bin\"");
  ASSERT_NE(at, std::string::npos);
  gltf.replace(at, 13, "\"my%20ring.bin\"");
  dir.Write("my ring.gltf", gltf);
  fs::rename(dir.Path / "my_ring.bin", dir.Path / "my ring.bin");
  const CommandResult run = RunMerovane({"generate", "my ring.gltf", "-o", "again.txt"}, dir.Path);
  ASSERT_EQ(run.ExitCode, 0) << run.Err;
  EXPECT_EQ(ReadFile(dir.Path / "again.txt"), ReadFile(dir.Path / "first.txt"));
}

TEST(Generate, UsageErrorsExitNonZero) {
  TempDir dir;
  for (const std::vector<std::string>& arguments :
       {std::vector<std::string>{"generate"}, {"gallery", "-o", "sheet.png"}, {"preview", "-o", "p.png", "--pixels", "8"},
        {"nonsense-command", "extra"}}) {
    const CommandResult run = RunMerovane(arguments, dir.Path);
    EXPECT_NE(run.ExitCode, 0) << arguments[0];
    EXPECT_NE(run.Err, "") << arguments[0];
  }
}

TEST(Generate, AnUnknownCommandIsAUsageError) {
  TempDir dir;
  const CommandResult run = RunMerovane({"frobnicate"}, dir.Path);
  EXPECT_EQ(run.ExitCode, 2) << run.Err;
  EXPECT_TRUE(fs::is_empty(dir.Path)) << "nothing written, out/ included";
}

// A name under /dev that is no device is a mistyped one: no new file is
// made there, by any command, through a link either.
TEST(Generate, MakesNoNewFileAmongTheDevices) {
  TempDir dir;
  const std::string name = "/dev/merovane-test-" + std::to_string(getpid());
  fs::create_symlink(name + "-linked.glb", dir.Path / "linked.glb");
  struct Case {
    std::vector<std::string> Arguments;
    std::vector<std::string> Made;  // what must not appear
  };
  for (const Case& c : {Case{{"generate", "-o", name + ".glb"}, {name + ".glb"}},
                        Case{{"generate", "-o", "linked.glb"}, {name + "-linked.glb"}},
                        Case{{"preview", "-o", name + ".png"}, {name + ".png"}},
                        Case{{"--out", name}, {name}},
                        Case{{"--out", "/dev"}, {"/dev/defaults.glb", "/dev/defaults.png"}}}) {
    SCOPED_TRACE(c.Arguments.back());
    const CommandResult run = RunMerovane(c.Arguments, dir.Path);
    EXPECT_NE(run.ExitCode, 0);
    EXPECT_NE(run.Err.find(": there is no such device, and no new file is made in /dev\n"), std::string::npos)
        << run.Err;
    EXPECT_EQ(std::count(run.Err.begin(), run.Err.end(), '\n'), 1) << run.Err;
    for (const std::string& made : c.Made) {
      std::error_code ignored;
      EXPECT_FALSE(fs::exists(fs::symlink_status(made, ignored))) << made;
      fs::remove_all(made, ignored);
    }
  }
}

struct UnwritableMeshCase {
  const char* Name;
  const char* Settings;                // the [Setup] lines of shape.ini
  std::vector<std::string> Arguments;  // after "generate shape.ini -q"; or a whole command line with "shape.ini"
  const char* Message;                 // part of the one line on standard error
};

class UnwritableMeshes : public testing::TestWithParam<UnwritableMeshCase> {};

// Coordinates beyond the floats of the files, or a size whose points fall
// together or below the floats' normal range: refused for every format
// before anything is written, rather than written as infinities, nulls or
// one point.
TEST_P(UnwritableMeshes, AreRefusedBeforeAnythingIsWritten) {
  const UnwritableMeshCase& c = GetParam();
  TempDir dir;
  dir.Write("shape.ini", std::string("[Setup]\n") + c.Settings);
  std::vector<std::string> arguments = c.Arguments;
  if (std::find(arguments.begin(), arguments.end(), "shape.ini") == arguments.end()) {
    arguments.insert(arguments.begin(), {"generate", "shape.ini", "-q"});
  }
  const auto before = FolderContents(dir.Path);
  const CommandResult run = RunMerovane(arguments, dir.Path);
  EXPECT_NE(run.ExitCode, 0);
  EXPECT_EQ(run.Err.rfind("merovane: cannot write ", 0), 0u) << run.Err;
  EXPECT_NE(run.Err.find(c.Message), std::string::npos) << run.Err;
  EXPECT_EQ(std::count(run.Err.begin(), run.Err.end(), '\n'), 1) << run.Err;
  EXPECT_EQ(run.Out, "");
  EXPECT_EQ(FolderContents(dir.Path), before);
}

// 1e-45 mm collapses every point onto 0; 1e-38 mm puts them among the
// subnormal floats; 1e39 mm is past the largest float in millimetres.
const std::string Tiny = "0." + std::string(44, '0') + "1mm";
const std::string Subnormal = "0." + std::string(37, '0') + "1mm";
const std::string Huge = "1" + std::string(39, '0') + "mm";
const char* const Beyond = "the surface's coordinates reach 1.56e+303, beyond the 32-bit floats of mesh files";

void PrintTo(const UnwritableMeshCase& c, std::ostream* out) { *out << c.Name; }
INSTANTIATE_TEST_SUITE_P(
    Generate, UnwritableMeshes,
    testing::Values(
        UnwritableMeshCase{"glb_huge_radius", "R1=1e305\n", {"-o", "shape.glb"}, Beyond},
        UnwritableMeshCase{"gltf_huge_radius", "R1=1e305\n", {"-o", "shape.gltf"}, Beyond},
        UnwritableMeshCase{"obj_huge_radius", "R1=1e305\n", {"-o", "shape.obj"}, Beyond},
        UnwritableMeshCase{"stl_huge_radius", "R1=1e305\n", {"-o", "shape.stl"}, Beyond},
        UnwritableMeshCase{"ply_huge_radius", "R1=1e305\n", {"-o", "shape.ply"}, Beyond},
        UnwritableMeshCase{"three_mf_huge_radius", "R1=1e305\n", {"-o", "shape.3mf"}, Beyond},
        // The text points are the grid's finite doubles, but nothing is
        // written when one output of the command cannot be.
        UnwritableMeshCase{"text_with_a_bad_mesh", "R1=1e305\n", {"-o", "shape.txt", "-o", "shape.glb"}, Beyond},
        UnwritableMeshCase{"default_action", "R1=1e305\n", {"shape.ini", "-q", "--out", "out"}, Beyond},
        UnwritableMeshCase{"preview", "R1=1e305\n", {"preview", "shape.ini", "-q", "-o", "shape.png"},
                           "shape.png: the surface has coordinates beyond the range of 32-bit floats"},
        UnwritableMeshCase{"size_collapses_every_point", "", {"--size", Tiny, "-o", "shape.glb"},
                           "points of the surface fall together in the file's 32-bit floats; give a larger size"},
        UnwritableMeshCase{"size_collapses_every_point_stl", "", {"--size", Tiny, "-o", "shape.stl"},
                           "points of the surface fall together"},
        UnwritableMeshCase{"size_subnormal", "", {"--size", Subnormal, "-o", "shape.stl"},
                           "the coordinates fall below the smallest normal 32-bit float (1.18e-38)"},
        UnwritableMeshCase{"size_beyond_floats", "", {"--size", Huge, "-o", "shape.stl"},
                           "takes the coordinates beyond the 32-bit floats of mesh files"}),
    [](const testing::TestParamInfo<UnwritableMeshCase>& info) { return std::string(info.param.Name); });

// Where the tube's inner side passes through the axis (R2 > R1), points
// whose x is -0 and +0 are one point: welded as one, every triangle keeps
// three distinct corners and an area, in each format's own points.
TEST(Generate, PinchPointWeldsBothZerosIntoOnePoint) {
  TempDir dir;
  const std::string settings = dir.Write("pinch.ini", "[Setup]\nCount=1\nR1=27\nR2=50\n");
  const CommandResult run = RunMerovane({"generate", settings, "-q", "-o", "pinch.obj", "-o", "pinch.stl"}, dir.Path);
  ASSERT_EQ(run.ExitCode, 0) << run.Err;
  // The OBJ's points as written, "-0" kept apart from "0".
  std::vector<std::array<double, 3>> points;
  std::vector<Triangle> faces;
  std::istringstream lines(ReadFile(dir.Path / "pinch.obj"));
  for (std::string line; std::getline(lines, line);) {
    std::istringstream fields(line);
    std::string kind, a, b, c;
    fields >> kind >> a >> b >> c;
    if (kind == "v") points.push_back({std::strtod(a.c_str(), nullptr), std::strtod(b.c_str(), nullptr),
                                       std::strtod(c.c_str(), nullptr)});
    if (kind == "f") {
      faces.push_back({static_cast<std::uint32_t>(std::stoul(a) - 1), static_cast<std::uint32_t>(std::stoul(b) - 1),
                       static_cast<std::uint32_t>(std::stoul(c) - 1)});
    }
  }
  EXPECT_EQ(faces.size(), 1984u);
  std::size_t zero_area = 0;
  for (const Triangle& t : faces) {
    const auto& p = points[t[0]];
    const auto& q = points[t[1]];
    const auto& r = points[t[2]];
    const double u[3] = {q[0] - p[0], q[1] - p[1], q[2] - p[2]}, v[3] = {r[0] - p[0], r[1] - p[1], r[2] - p[2]};
    const double cross[3] = {u[1] * v[2] - u[2] * v[1], u[2] * v[0] - u[0] * v[2], u[0] * v[1] - u[1] * v[0]};
    zero_area += cross[0] == 0 && cross[1] == 0 && cross[2] == 0;
  }
  EXPECT_EQ(zero_area, 0u);
  ExpectClosedStl(dir.Path / "pinch.stl");
}

// Under a file-size limit with its signal left as it was (it kills by
// default), a write past the limit is an error like a full disk: one
// message, no empty or half file.
TEST(Generate, AFileSizeLimitIsAWriteErrorNotAKill) {
  for (const std::vector<std::string>& command :
       {std::vector<std::string>{"generate", "-o", "ring.glb"}, {"generate", "-o", "ring.stl"},
        {"generate", "-o", "ring.txt"}, {"preview", "-o", "ring.png"}}) {
    SCOPED_TRACE(command.back());
    TempDir dir;
    std::vector<std::string> arguments{"prlimit", "--fsize=4096", MEROVANE_HOST_PATH};
    arguments.insert(arguments.end(), command.begin(), command.end());
    const CommandResult run = RunProgram(arguments, dir.Path);
    EXPECT_EQ(run.ExitCode, 1) << "-1: ended by a signal\n" << run.Err;
    EXPECT_EQ(run.Err, "merovane: cannot write " + command.back() + ": File too large\n");
    EXPECT_TRUE(fs::is_empty(dir.Path));
  }
}

// The library reads the settings file, then the host reads it for the
// values, findings and record its files carry: a save by another program
// in between would make them describe another shape than the grid, so the
// command says so and writes nothing.
TEST(Generate, ASaveBetweenTheLibrarysReadAndTheHostsIsRefused) {
  TempDir dir;
  const std::string settings = "[Setup]\nType=1\n";
  std::ofstream(dir.Path / "knot.ini", std::ios::binary) << settings;
  const CommandResult run =
      RunProgram({"env", "MEROVANE_TEST_SAVED_FILE=knot.ini", "MEROVANE_TEST_REAL_LIBRARY=" MEROVANE_REAL_LIBRARY_PATH,
                  MEROVANE_HOST_PATH, "--library", MEROVANE_SAVING_LIBRARY_PATH, "generate", "knot.ini", "-o",
                  "knot.glb"},
                 dir.Path);
  EXPECT_EQ(run.ExitCode, 1) << run.Err;
  EXPECT_EQ(run.Err,
            "merovane: cannot read settings file knot.ini: it changed while it was being read (another program saved "
            "it meanwhile); run the command again\n");
  EXPECT_FALSE(fs::exists(dir.Path / "knot.glb"));
  EXPECT_EQ(ReadFile(dir.Path / "knot.ini"), settings + "; saved meanwhile\n") << "the stand-in saved it";
}

// A program run in the background, to be signalled at a known point.
class Background {
 public:
  Background(std::vector<std::string> argv, const fs::path& folder, const fs::path& temporary_folder) {
    child_ = fork();
    if (child_ == 0) {
      if (chdir(folder.c_str()) != 0) _exit(126);
      setenv("TMPDIR", temporary_folder.c_str(), 1);
      // As a terminal's Ctrl-C finds it, whatever the test was started with.
      std::signal(SIGINT, SIG_DFL);
      std::signal(SIGTERM, SIG_DFL);
      const int null_fd = open("/dev/null", O_RDWR);
      for (const int fd : {STDIN_FILENO, STDOUT_FILENO, STDERR_FILENO}) dup2(null_fd, fd);
      std::vector<char*> args;
      for (std::string& arg : argv) args.push_back(arg.data());
      args.push_back(nullptr);
      execvp(args[0], args.data());
      _exit(127);
    }
  }
  ~Background() {
    if (child_ > 0) {
      kill(child_, SIGKILL);
      waitpid(child_, nullptr, 0);
    }
  }

  // Waits until the program has stopped itself (SIGSTOP): true, or false
  // when it ended or a minute passed first.
  bool WaitUntilStopped() {
    for (int tick = 0; tick < 6000; ++tick) {
      int status = 0;
      const pid_t changed = waitpid(child_, &status, WNOHANG | WUNTRACED);
      if (changed == child_) {
        if (WIFSTOPPED(status)) return true;
        child_ = -1;
        return false;
      }
      usleep(10'000);
    }
    return false;
  }

  // Sends `signal` (and SIGCONT, should it be stopped) and gives the signal
  // that ended the program: 0 when it exited instead.
  int EndWith(int signal) {
    kill(child_, signal);
    kill(child_, SIGCONT);
    int status = 0;
    waitpid(child_, &status, 0);
    child_ = -1;
    return WIFSIGNALED(status) ? WTERMSIG(status) : 0;
  }

 private:
  pid_t child_ = -1;
};

std::vector<fs::path> Entries(const fs::path& folder) {
  std::vector<fs::path> entries{fs::recursive_directory_iterator(folder), {}};
  std::sort(entries.begin(), entries.end());
  return entries;
}

// Generating again from a .glb hands its recorded settings to the library
// as a private file of a private folder. Ended by Ctrl-C or a kill while the
// library reads it, the command leaves neither behind, and no output.
TEST(Generate, ASignalLeavesNoPrivateSettingsCopy) {
  TempDir dir;
  dir.Write("ring.ini", "[Setup]\nType=1\n");
  ASSERT_EQ(RunMerovane({"generate", "ring.ini", "-o", "ring.glb"}, dir.Path).ExitCode, 0);
  for (const int signal : {SIGINT, SIGTERM}) {
    SCOPED_TRACE(strsignal(signal));
    const fs::path temporary = dir.Path / "tmp";
    fs::create_directory(temporary);
    Background run({MEROVANE_HOST_PATH, "--library", MEROVANE_STOPPING_LIBRARY_PATH, "generate", "ring.glb", "-o",
                    "again.glb"},
                   dir.Path, temporary);
    ASSERT_TRUE(run.WaitUntilStopped());
    const std::vector<fs::path> held = Entries(temporary);
    ASSERT_EQ(held.size(), 2u) << "a folder and the settings file in it";
    EXPECT_EQ(ReadFile(held[1]), "[Setup]\nType=1\n");
    EXPECT_EQ(run.EndWith(signal), signal) << "ended by the signal, as a shell expects";
    EXPECT_EQ(Entries(temporary), std::vector<fs::path>{});
    EXPECT_FALSE(fs::exists(dir.Path / "again.glb"));
    fs::remove(temporary);
  }
}

// A new output file exists from its opening until it is whole: a signal
// in between removes it. Here the text glTF is made, and its buffer, a FIFO
// nobody reads, holds the command in its opening.
TEST(Generate, ASignalWhileWritingLeavesNoNewFile) {
  for (const int signal : {SIGINT, SIGTERM}) {
    SCOPED_TRACE(strsignal(signal));
    TempDir dir;
    ASSERT_EQ(mkfifo((dir.Path / "ring.bin").c_str(), 0644), 0);
    Background run({MEROVANE_HOST_PATH, "generate", "-o", "ring.gltf"}, dir.Path, dir.Path);
    bool made = false;
    for (int tick = 0; tick < 6000 && !made; ++tick) {
      made = fs::exists(dir.Path / "ring.gltf");
      if (!made) usleep(10'000);
    }
    ASSERT_TRUE(made);
    EXPECT_EQ(run.EndWith(signal), signal);
    EXPECT_FALSE(fs::exists(dir.Path / "ring.gltf"));
    EXPECT_TRUE(fs::is_fifo(dir.Path / "ring.bin"));
  }
}

// A picture is made and written while the heavy module runs: a signal
// before it is whole removes it all the same, as the module has no table of
// paths of its own but registers them in the program's (a preloaded
// posix_fallocate stops the program as it reserves the new picture's room).
TEST(Generate, ASignalWhileTheModuleWritesAPictureLeavesNoFile) {
  for (const int signal : {SIGINT, SIGTERM}) {
    SCOPED_TRACE(strsignal(signal));
    TempDir dir;
    // Under AddressSanitizer the preloaded library comes before its runtime,
    // which that runtime otherwise refuses.
    const char* sanitizer_options = std::getenv("ASAN_OPTIONS");
    const std::string asan_options = std::string("ASAN_OPTIONS=") + (sanitizer_options ? sanitizer_options : "") +
                                     ":verify_asan_link_order=0";
    Background run({"env", "LD_PRELOAD=" MEROVANE_STOPPING_PICTURE_WRITE_PATH, asan_options, MEROVANE_HOST_PATH,
                    "preview", "-o", "ring.png"},
                   dir.Path, dir.Path);
    ASSERT_TRUE(run.WaitUntilStopped());
    ASSERT_TRUE(fs::exists(dir.Path / "ring.png"));
    EXPECT_EQ(run.EndWith(signal), signal);
    EXPECT_FALSE(fs::exists(dir.Path / "ring.png"));
  }
}

// Whether `text` is UTF-8 without a control character but line ends: no C0
// control, DEL or C1 control (U+0080 to U+009F), and no byte outside a
// well-formed sequence, which a terminal might take for one.
bool NothingForTheTerminalToDo(const std::string& text) {
  for (std::size_t at = 0; at < text.size();) {
    const auto lead = static_cast<unsigned char>(text[at]);
    if (lead < 0x80) {
      if ((lead < 0x20 && lead != '\n') || lead == 0x7F) return false;
      ++at;
      continue;
    }
    const std::size_t length = lead >= 0xC2 && lead <= 0xDF ? 2 : lead >= 0xE0 && lead <= 0xEF ? 3
                               : lead >= 0xF0 && lead <= 0xF4                                  ? 4
                                                                                               : 0;
    if (length == 0 || at + length > text.size()) return false;
    for (std::size_t k = 1; k < length; ++k) {
      if ((static_cast<unsigned char>(text[at + k]) & 0xC0) != 0x80) return false;
    }
    if (lead == 0xC2 && static_cast<unsigned char>(text[at + 1]) <= 0x9F) return false;  // C1
    at += length;
  }
  return true;
}

// Whatever a name, a value or an argument holds, standard error carries no
// control character but its line ends: ESC, BEL, DEL, C1 controls (U+009B
// is a one-character CSI) and bytes that are no UTF-8 are shown as \xNN.
TEST(Generate, StandardErrorShowsControlCharactersEscaped) {
  TempDir dir;
  const std::string hostile = "\x1b]0;title\x07\x1b[2J\x7f\xc2\x9b" "31m";
  dir.Write(hostile + ".ini", "[Setup]\nR1=\x1b[31m12\nType=1\x07\n");
  for (const std::vector<std::string>& arguments :
       {std::vector<std::string>{"generate", "missing" + hostile + ".ini", "-o", "a.glb"},  // an error
        {"generate", hostile + ".ini", "-o", "a.txt"},                                      // warnings
        {"explain", "missing" + hostile + ".ini"},
        {"generate", "bad\x9b\xff.ini", "-o", "a.glb"},  // no UTF-8
        {"generate", "-o", "a" + hostile + ".dwg"},
        {"generate", "--" + hostile, "-o", "a.glb"},  // CLI11's usage error
        {hostile},                                    // an unknown command
        {hostile + ".ini", "--out", "out"}}) {        // warnings, and the summary on standard output
    const CommandResult run = RunMerovane(arguments, dir.Path);
    SCOPED_TRACE(run.Err + run.Out);
    EXPECT_NE(run.Err, "");
    EXPECT_NE(run.Err.find("\\x"), std::string::npos);
    EXPECT_TRUE(NothingForTheTerminalToDo(run.Err));
    EXPECT_TRUE(NothingForTheTerminalToDo(run.Out));
  }
}

}  // namespace
