// Pictures of the surface: `merovane preview` and `gallery` as a user runs
// them, read back as pixels, and the painter's order on a made-up mesh whose
// near face is listed first.
#include <cairo.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "support/host_command_runner.h"
#include "mesh/mesh_build.h"
#include "picture/picture.h"
#include "support/plugin_fixture.h"

namespace {

namespace fs = std::filesystem;
using host_testing::CommandResult;
using host_testing::ReadFile;
using host_testing::RunMerovane;
using testing_support::TempDir;

struct Pixel {
  int R, G, B;
  double Luma() const { return (0.299 * R + 0.587 * G + 0.114 * B) / 255; }
  bool operator==(const Pixel&) const = default;
};

// A PNG read back through cairo.
struct Image {
  int Width = 0, Height = 0;
  std::vector<Pixel> Pixels;  // row by row
  const Pixel& At(int x, int y) const { return Pixels[static_cast<std::size_t>(y) * Width + x]; }
};
Image ReadPng(const fs::path& path) {
  std::unique_ptr<cairo_surface_t, decltype(&cairo_surface_destroy)> surface(
      cairo_image_surface_create_from_png(path.c_str()), cairo_surface_destroy);
  Image image;
  if (cairo_surface_status(surface.get()) != CAIRO_STATUS_SUCCESS) {
    ADD_FAILURE() << path << " is not a PNG";
    return image;
  }
  cairo_surface_flush(surface.get());
  image.Width = cairo_image_surface_get_width(surface.get());
  image.Height = cairo_image_surface_get_height(surface.get());
  const int stride = cairo_image_surface_get_stride(surface.get());
  const unsigned char* data = cairo_image_surface_get_data(surface.get());
  for (int y = 0; y < image.Height; ++y) {
    for (int x = 0; x < image.Width; ++x) {
      std::uint32_t argb;
      std::memcpy(&argb, data + y * stride + 4 * x, 4);
      image.Pixels.push_back({int(argb >> 16 & 0xFF), int(argb >> 8 & 0xFF), int(argb & 0xFF)});
    }
  }
  return image;
}

bool Near(const Pixel& a, const Pixel& b, int tolerance = 3) {
  return std::abs(a.R - b.R) <= tolerance && std::abs(a.G - b.G) <= tolerance && std::abs(a.B - b.B) <= tolerance;
}

TEST(Preview, DrawsTheRingLitOnItsBackground) {
  TempDir dir;
  const CommandResult run = RunMerovane({"preview", "-o", "ring.png", "--pixels", "300"}, dir.Path);
  ASSERT_EQ(run.ExitCode, 0) << run.Err;
  const Image image = ReadPng(dir.Path / "ring.png");
  ASSERT_EQ(image.Width, 300);
  ASSERT_EQ(image.Height, 300);

  // The corners and the ring's hole show the background; the ring covers a
  // fair share of the picture.
  const Pixel background = image.At(0, 0);
  for (const auto& [x, y] : {std::pair{299, 0}, std::pair{0, 299}, std::pair{299, 299}, std::pair{150, 150}}) {
    EXPECT_TRUE(Near(image.At(x, y), background)) << x << "," << y;
  }
  std::vector<double> surface_luma;
  for (const Pixel& p : image.Pixels) {
    if (!Near(p, background, 8)) surface_luma.push_back(p.Luma());
  }
  const double share = double(surface_luma.size()) / double(image.Pixels.size());
  EXPECT_GT(share, 0.15);
  EXPECT_LT(share, 0.6);

  // Lit: the tube runs from shadow to highlight, not one flat colour.
  std::sort(surface_luma.begin(), surface_luma.end());
  const double dark = surface_luma[surface_luma.size() / 20], bright = surface_luma[surface_luma.size() * 19 / 20];
  EXPECT_GT(bright - dark, 0.3) << dark << " to " << bright;
}

TEST(Preview, GridLinesDarkenTheSurface) {
  TempDir dir;
  ASSERT_EQ(RunMerovane({"preview", "-o", "plain.png", "--pixels", "200"}, dir.Path).ExitCode, 0);
  ASSERT_EQ(RunMerovane({"preview", "-o", "grid.png", "--pixels", "200", "--grid"}, dir.Path).ExitCode, 0);
  auto mean_luma = [](const Image& image) {
    double sum = 0;
    for (const Pixel& p : image.Pixels) sum += p.Luma();
    return sum / double(image.Pixels.size());
  };
  EXPECT_LT(mean_luma(ReadPng(dir.Path / "grid.png")), mean_luma(ReadPng(dir.Path / "plain.png")) - 0.005);
}

// The pictures draw the smoothed surface: its outline differs from the
// plain one's, in a preview and in a gallery's cell.
TEST(Preview, DrawsTheSmoothedSurface) {
  TempDir dir;
  const std::string trefoil = std::string(MEROVANE_SOURCE_DIR) + "/examples/trefoil.ini";
  for (const char* smooth : {"1", "3"}) {
    for (const std::vector<std::string>& arguments :
         {std::vector<std::string>{"preview", trefoil, "-o", std::string("p") + smooth + ".png", "--pixels", "96"},
          {"gallery", trefoil, "-o", std::string("g") + smooth + ".png", "--pixels", "96"}}) {
      std::vector<std::string> smoothed = arguments;
      smoothed.insert(smoothed.end(), {"--smooth", smooth});
      const CommandResult run = RunMerovane(smoothed, dir.Path);
      ASSERT_EQ(run.ExitCode, 0) << run.Err;
    }
  }
  EXPECT_FALSE(ReadFile(dir.Path / "p1.png") == ReadFile(dir.Path / "p3.png"));
  EXPECT_FALSE(ReadFile(dir.Path / "g1.png") == ReadFile(dir.Path / "g3.png"));
}

TEST(Preview, WritesSvg) {
  TempDir dir;
  const CommandResult run =
      RunMerovane({"preview", std::string(MEROVANE_SOURCE_DIR) + "/examples/triangle.ini", "-o", "t.svg", "-o",
                   "t.png", "--pixels", "240", "-g"},
                  dir.Path);
  ASSERT_EQ(run.ExitCode, 0) << run.Err;
  const std::string svg = ReadFile(dir.Path / "t.svg");
  EXPECT_EQ(svg.rfind("<?xml", 0), 0u);
  EXPECT_NE(svg.find("<svg"), std::string::npos);
  EXPECT_NE(svg.find("width=\"240px\""), std::string::npos);
  EXPECT_GT(std::count(svg.begin(), svg.end(), 'M'), 100) << "expected a path per visible triangle";
  EXPECT_EQ(ReadPng(dir.Path / "t.png").Width, 240);
}

TEST(Gallery, LaysOutCellsWithCaptions) {
  TempDir dir;
  const std::string examples = std::string(MEROVANE_SOURCE_DIR) + "/examples/";
  const CommandResult run = RunMerovane({"gallery", examples + "trefoil.ini", examples + "triangle.ini",
                                         examples + "torus.ini", "-o", "sheet.png", "--pixels", "200"},
                                        dir.Path);
  ASSERT_EQ(run.ExitCode, 0) << run.Err;
  const Image sheet = ReadPng(dir.Path / "sheet.png");
  // Three drawings: two columns, two rows, each row a drawing and a caption.
  EXPECT_EQ(sheet.Width, 400);
  ASSERT_GT(sheet.Height, 400);
  const int row_height = sheet.Height / 2;
  // Caption text: dark pixels below each of the first row's drawings.
  for (int cell = 0; cell < 2; ++cell) {
    int dark = 0;
    for (int y = 200; y < row_height; ++y) {
      for (int x = cell * 200; x < cell * 200 + 200; ++x) dark += sheet.At(x, y).Luma() < 0.4;
    }
    EXPECT_GT(dark, 50) << "cell " << cell;
  }
  // The fourth cell is empty.
  const Pixel background = sheet.At(0, 0);
  EXPECT_TRUE(Near(sheet.At(300, row_height + 100), background));

  ASSERT_EQ(RunMerovane({"gallery", examples + "trefoil.ini", "-o", "sheet.svg"}, dir.Path).ExitCode, 0);
  EXPECT_NE(ReadFile(dir.Path / "sheet.svg").find("<svg"), std::string::npos);
}

// Two triangles over the same ground, one above the other, with different
// normals so that they differ in colour; the near (upper) one comes first in
// the mesh, so only sorting by depth shows it on top.
SurfaceMesh TwoStackedTriangles(bool near, bool far) {
  SurfaceMesh mesh;
  mesh.Points = {{-1, -1, 0}, {1, -1, 0}, {0, 1, 0}, {-1, -1, 0.5f}, {1, -1, 0.5f}, {0, 1, 0.5f}};
  mesh.Normals = {{0, 0, 1}, {0.8f, -0.6f, 0}};
  for (std::uint32_t p = 0; p < 6; ++p) mesh.Vertices.push_back({p, p < 3 ? 1u : 0u, 0.0f, float(p)});
  if (near) mesh.Triangles.insert(mesh.Triangles.end(), {3, 4, 5});
  if (far) mesh.Triangles.insert(mesh.Triangles.end(), {0, 1, 2});
  mesh.Closed = false;  // both sides drawn
  return mesh;
}

TEST(Preview, NearFacesHideFarOnes) {
  TempDir dir;
  const PictureOptions options{160, false};
  WritePicture(TwoStackedTriangles(true, false), (dir.Path / "near.png").string(), options);
  WritePicture(TwoStackedTriangles(false, true), (dir.Path / "far.png").string(), options);
  WritePicture(TwoStackedTriangles(true, true), (dir.Path / "both.png").string(), options);
  const Image near = ReadPng(dir.Path / "near.png");
  const Image far = ReadPng(dir.Path / "far.png");
  const Image both = ReadPng(dir.Path / "both.png");
  const Pixel background = near.At(0, 0);
  int overlap = 0;
  for (int y = 1; y + 1 < near.Height; ++y) {
    for (int x = 1; x + 1 < near.Width; ++x) {
      // Inside both triangles, away from their anti-aliased edges.
      bool inside = true;
      for (int dy = -1; dy <= 1; ++dy) {
        for (int dx = -1; dx <= 1; ++dx) {
          inside = inside && !Near(near.At(x + dx, y + dy), background, 10) &&
                   !Near(far.At(x + dx, y + dy), background, 10);
        }
      }
      if (!inside) continue;
      ++overlap;
      ASSERT_FALSE(Near(near.At(x, y), far.At(x, y), 10)) << "the two faces must differ in colour";
      ASSERT_TRUE(Near(both.At(x, y), near.At(x, y))) << x << "," << y;
    }
  }
  EXPECT_GT(overlap, 500);
}

}  // namespace
