#include "picture/picture_draw.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <memory>
#include <numbers>
#include <vector>

#include "mesh/surface_look.h"
#include "mesh/vector3.h"

namespace {

using Vec3 = Double3;

// The camera: turned `Azimuth` about the vertical axis, looking down from
// `Elevation` above the horizon. View coordinates are (right, up, towards the
// viewer); the projection is orthographic, so depth is the third one.
struct View {
  static constexpr double Azimuth = 25 * std::numbers::pi / 180;
  static constexpr double Elevation = 38 * std::numbers::pi / 180;
  double CosA = std::cos(Azimuth), SinA = std::sin(Azimuth);
  double CosE = std::cos(Elevation), SinE = std::sin(Elevation);

  Vec3 Apply(const Float3& p) const {
    const double x = CosA * p[0] - SinA * p[1];
    const double y = SinA * p[0] + CosA * p[1];
    return {x, SinE * y + CosE * p[2], -CosE * y + SinE * p[2]};
  }
};

// Lighting in view coordinates: a key light from the upper left and in front,
// a weak fill from the right, a highlight, and some ambient so that no side
// goes black.
struct Rgb {
  double R, G, B;
};
Rgb Shade(Vec3 normal) {
  static const Vec3 key = Normalised({-0.45, 0.65, 0.62});
  static const Vec3 fill = Normalised({0.7, -0.1, 0.35});
  static const Vec3 half = Normalised({key[0], key[1], key[2] + 1});
  constexpr Rgb base{SurfaceSrgb[0], SurfaceSrgb[1], SurfaceSrgb[2]};  // the colour of the mesh files
  double dim = 1;
  if (normal[2] < 0) {  // an inside face seen through an open surface
    normal = {-normal[0], -normal[1], -normal[2]};
    dim = 0.55;
  }
  const double diffuse = 0.20 + 0.72 * std::max(0.0, Dot(normal, key)) + 0.18 * std::max(0.0, Dot(normal, fill));
  const double highlight = 0.38 * std::pow(std::max(0.0, Dot(normal, half)), 40);
  auto channel = [&](double c) { return std::min(1.0, dim * (c * diffuse + highlight)); };
  return {channel(base.R), channel(base.G), channel(base.B)};
}

struct ScreenVertex {
  double X, Y;  // device position in the box, y down
  double Depth; // larger is nearer
  Rgb Colour;
  float U, V;   // grid row and column parameters: shared by the two ends of a grid line
};

using PatternPtr = std::unique_ptr<cairo_pattern_t, decltype(&cairo_pattern_destroy)>;

void FillGouraud(cairo_t* cr, const std::array<const ScreenVertex*, 3>& corner) {
  // The colour patch reaches a little beyond the triangle, whose exact path
  // clips it, so that no pixel on an edge is left uncoloured.
  constexpr double Bleed = 1.0;
  const double cx = (corner[0]->X + corner[1]->X + corner[2]->X) / 3;
  const double cy = (corner[0]->Y + corner[1]->Y + corner[2]->Y) / 3;
  PatternPtr pattern(cairo_pattern_create_mesh(), cairo_pattern_destroy);
  cairo_mesh_pattern_begin_patch(pattern.get());
  for (int k = 0; k < 3; ++k) {
    const double dx = corner[k]->X - cx, dy = corner[k]->Y - cy;
    const double length = std::hypot(dx, dy);
    const double grow = length > 0 ? (length + Bleed) / length : 1;
    const double x = cx + dx * grow, y = cy + dy * grow;
    if (k == 0) {
      cairo_mesh_pattern_move_to(pattern.get(), x, y);
    } else {
      cairo_mesh_pattern_line_to(pattern.get(), x, y);
    }
  }
  for (unsigned k = 0; k < 4; ++k) {  // corner 3 closes the patch on corner 0
    const Rgb& c = corner[k % 3]->Colour;
    cairo_mesh_pattern_set_corner_color_rgb(pattern.get(), k, c.R, c.G, c.B);
  }
  cairo_mesh_pattern_end_patch(pattern.get());
  cairo_set_source(cr, pattern.get());
  cairo_move_to(cr, corner[0]->X, corner[0]->Y);
  cairo_line_to(cr, corner[1]->X, corner[1]->Y);
  cairo_line_to(cr, corner[2]->X, corner[2]->Y);
  cairo_close_path(cr);
  cairo_fill(cr);
}

void FillFlat(cairo_t* cr, const std::array<const ScreenVertex*, 3>& corner, double line_width) {
  const double r = (corner[0]->Colour.R + corner[1]->Colour.R + corner[2]->Colour.R) / 3;
  const double g = (corner[0]->Colour.G + corner[1]->Colour.G + corner[2]->Colour.G) / 3;
  const double b = (corner[0]->Colour.B + corner[1]->Colour.B + corner[2]->Colour.B) / 3;
  cairo_set_source_rgb(cr, r, g, b);
  cairo_move_to(cr, corner[0]->X, corner[0]->Y);
  cairo_line_to(cr, corner[1]->X, corner[1]->Y);
  cairo_line_to(cr, corner[2]->X, corner[2]->Y);
  cairo_close_path(cr);
  cairo_fill_preserve(cr);
  cairo_set_line_width(cr, line_width * 0.6);  // covers the hairline seams of anti-aliased neighbours
  cairo_set_line_join(cr, CAIRO_LINE_JOIN_BEVEL);
  cairo_stroke(cr);
}

void StrokeGridEdges(cairo_t* cr, const std::array<const ScreenVertex*, 3>& corner, double line_width) {
  bool any = false;
  for (int k = 0; k < 3; ++k) {
    const ScreenVertex& a = *corner[k];
    const ScreenVertex& b = *corner[(k + 1) % 3];
    if (a.U != b.U && a.V != b.V) continue;  // the quad's diagonal
    cairo_move_to(cr, a.X, a.Y);
    cairo_line_to(cr, b.X, b.Y);
    any = true;
  }
  if (!any) return;
  cairo_set_source_rgba(cr, 0.16, 0.11, 0.05, 0.6);
  cairo_set_line_width(cr, line_width);
  cairo_set_line_cap(cr, CAIRO_LINE_CAP_ROUND);
  cairo_stroke(cr);
}

}  // namespace

void DrawSurface(cairo_t* cr, const SurfaceMesh& mesh, const PictureBox& box, FaceFill fill, bool grid_lines,
                 double line_width) {
  const FlatMesh flat = FlattenMesh(mesh, {NormalKind::Vertex, true});
  if (flat.Indices.empty()) return;
  const View view;

  // Project and light every vertex.
  std::vector<ScreenVertex> vertices(flat.VertexCount());
  double left = INFINITY, right = -INFINITY, bottom = INFINITY, top = -INFINITY;
  for (std::size_t v = 0; v < vertices.size(); ++v) {
    const Vec3 p = view.Apply({flat.Positions[3 * v], flat.Positions[3 * v + 1], flat.Positions[3 * v + 2]});
    const Vec3 n = view.Apply({flat.Normals[3 * v], flat.Normals[3 * v + 1], flat.Normals[3 * v + 2]});
    vertices[v] = {p[0], p[1], p[2], Shade(n), flat.TexCoords[2 * v], flat.TexCoords[2 * v + 1]};
    left = std::min(left, p[0]);
    right = std::max(right, p[0]);
    bottom = std::min(bottom, p[1]);
    top = std::max(top, p[1]);
  }

  // Fit the projection into the box with a margin, keeping its proportions.
  constexpr double Margin = 0.06;
  const double width = std::max(right - left, 1e-12), height = std::max(top - bottom, 1e-12);
  const double scale = std::min(box.Width * (1 - 2 * Margin) / width, box.Height * (1 - 2 * Margin) / height);
  const double centre_x = (left + right) / 2, centre_y = (bottom + top) / 2;
  for (ScreenVertex& v : vertices) {
    v.X = box.X + box.Width / 2 + (v.X - centre_x) * scale;
    v.Y = box.Y + box.Height / 2 - (v.Y - centre_y) * scale;
  }

  // Painter's order: far triangles first. A closed surface shows only the
  // faces turned towards the viewer, which also keeps the order's mistakes
  // out of sight.
  struct Face {
    double Depth;
    std::array<const ScreenVertex*, 3> Corner;
  };
  std::vector<Face> faces;
  faces.reserve(flat.Indices.size() / 3);
  for (std::size_t t = 0; t < flat.Indices.size(); t += 3) {
    const std::array<const ScreenVertex*, 3> corner{&vertices[flat.Indices[t]], &vertices[flat.Indices[t + 1]],
                                                    &vertices[flat.Indices[t + 2]]};
    // Counter-clockwise seen from outside is clockwise on a y-down screen.
    const double turn = (corner[1]->X - corner[0]->X) * (corner[2]->Y - corner[0]->Y) -
                        (corner[2]->X - corner[0]->X) * (corner[1]->Y - corner[0]->Y);
    if (mesh.Closed && turn >= 0) continue;
    faces.push_back({corner[0]->Depth + corner[1]->Depth + corner[2]->Depth, corner});
  }
  std::stable_sort(faces.begin(), faces.end(), [](const Face& a, const Face& b) { return a.Depth < b.Depth; });

  cairo_save(cr);
  for (const Face& face : faces) {
    if (fill == FaceFill::Gouraud) {
      FillGouraud(cr, face.Corner);
    } else {
      FillFlat(cr, face.Corner, line_width);
    }
    if (grid_lines) StrokeGridEdges(cr, face.Corner, line_width);
  }
  cairo_restore(cr);
}
