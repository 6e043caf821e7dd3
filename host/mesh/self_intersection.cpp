#include "mesh/self_intersection.h"

#include <CGAL/Exact_predicates_inexact_constructions_kernel.h>
#include <CGAL/Polygon_mesh_processing/self_intersections.h>
#include <CGAL/Surface_mesh.h>
#include <boost/iterator/function_output_iterator.hpp>

#include <vector>

namespace {

using Kernel = CGAL::Exact_predicates_inexact_constructions_kernel;
using CgalMesh = CGAL::Surface_mesh<Kernel::Point_3>;

// The mesh's welded points and triangles as a CGAL surface, its vertices
// numbered as the points are; none when a triangle cannot join it.
std::optional<CgalMesh> ToCgalMesh(const SurfaceMesh& mesh) {
  CgalMesh cgal;
  const auto triangles = static_cast<CgalMesh::size_type>(mesh.TriangleCount());
  cgal.reserve(static_cast<CgalMesh::size_type>(mesh.Points.size()), triangles * 3 / 2 + 1, triangles);
  for (const Float3& point : mesh.Points) cgal.add_vertex(Kernel::Point_3(point[0], point[1], point[2]));
  for (std::size_t t = 0; t < mesh.TriangleCount(); ++t) {
    const auto corner = [&](int k) { return CgalMesh::Vertex_index(mesh.Vertices[mesh.Triangles[3 * t + k]].Point); };
    if (cgal.add_face(corner(0), corner(1), corner(2)) == CgalMesh::null_face()) return std::nullopt;
  }
  return cgal;
}

}  // namespace

std::optional<Crossings> FindCrossings(const SurfaceMesh& mesh) {
  const std::optional<CgalMesh> cgal = ToCgalMesh(mesh);
  if (!cgal) return std::nullopt;
  using FacePair = std::pair<CgalMesh::Face_index, CgalMesh::Face_index>;
  Crossings crossings;
  std::vector<bool> crossing(mesh.TriangleCount(), false);
  const auto mark = [&](CgalMesh::Face_index face) {
    if (!crossing[face.idx()]) ++crossings.Triangles;
    crossing[face.idx()] = true;
  };
  // A triangle with its corners on one line comes as a pair with itself: it
  // crosses nothing, and the mesh has already left out those without area.
  CGAL::Polygon_mesh_processing::self_intersections(
      *cgal, boost::make_function_output_iterator([&](const FacePair& pair) {
        if (pair.first == pair.second) return;
        ++crossings.Pairs;
        mark(pair.first);
        mark(pair.second);
      }));
  return crossings;
}
