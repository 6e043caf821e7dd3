// FlattenMesh: the surface mesh as the flat arrays a file format takes.
#include <bit>
#include <utility>

#include "mesh/distinct_keys.h"
#include "mesh/mesh_build.h"
#include "mesh/vector3.h"

namespace {

// Three corners of their own per triangle, each with the triangle's normal as
// the file will hold it: computed from the float points.
FlatMesh FlattenWithFacetNormals(const SurfaceMesh& mesh) {
  FlatMesh flat;
  flat.Positions.reserve(mesh.Triangles.size() * 3);
  flat.Normals.reserve(mesh.Triangles.size() * 3);
  for (std::size_t t = 0; t < mesh.Triangles.size(); t += 3) {
    std::array<Double3, 3> p;
    for (int k = 0; k < 3; ++k) {
      const Float3& point = mesh.Points[mesh.Vertices[mesh.Triangles[t + k]].Point];
      p[k] = {point[0], point[1], point[2]};
    }
    const Double3 n = Cross(Minus(p[1], p[0]), Minus(p[2], p[0]));
    const double scale = 1 / Length(n);  // the triangle has three distinct points
    for (int k = 0; k < 3; ++k) {
      flat.Positions.insert(flat.Positions.end(), {static_cast<float>(p[k][0]), static_cast<float>(p[k][1]),
                                                   static_cast<float>(p[k][2])});
      flat.Normals.insert(flat.Normals.end(), {static_cast<float>(n[0] * scale), static_cast<float>(n[1] * scale),
                                               static_cast<float>(n[2] * scale)});
      flat.Indices.push_back(static_cast<std::uint32_t>(t + k));
    }
  }
  return flat;
}

// The mesh's own vertices, distinct by construction, without indices.
FlatMesh FlattenVertices(const SurfaceMesh& mesh) {
  const std::size_t count = mesh.Vertices.size();
  FlatMesh flat;
  // Appended into reserved room: zero-filled first, a large mesh's arrays
  // went through the cache twice. Element by element: a copy of 12 bytes
  // here became a library call.
  std::vector<float> positions, normals, texcoords;
  positions.reserve(count * 3);
  normals.reserve(count * 3);
  texcoords.reserve(count * 2);
  for (std::size_t v = 0; v < count; ++v) {
    const MeshVertex& vertex = mesh.Vertices[v];
    const Float3& p = mesh.Points[vertex.Point];
    const Float3& n = mesh.Normals[vertex.Normal];
    for (int axis = 0; axis < 3; ++axis) {
      positions.push_back(p[axis]);
      normals.push_back(n[axis]);
    }
    texcoords.push_back(vertex.U);
    texcoords.push_back(vertex.V);
  }
  flat.Positions = std::move(positions);
  flat.Normals = std::move(normals);
  flat.TexCoords = std::move(texcoords);
  return flat;
}

// A vertex as the attributes kept see it: point, normal, texture coordinates.
struct KeptVertex {
  std::uint32_t Point, Normal, U, V;
  bool operator==(const KeptVertex&) const = default;
  std::uint64_t Hash() const { return (std::uint64_t{Point} << 32 | Normal) ^ MixHash(std::uint64_t{U} << 32 | V); }
};

}  // namespace

FlatMesh FlattenMesh(SurfaceMesh&& mesh, VertexAttributes attributes) {
  if (attributes.Normals != NormalKind::Vertex || !attributes.TexCoords) return FlattenMesh(mesh, attributes);
  FlatMesh flat = FlattenVertices(mesh);
  flat.Indices = std::move(mesh.Triangles);
  return flat;
}

FlatMesh FlattenMesh(const SurfaceMesh& mesh, VertexAttributes attributes) {
  if (attributes.Normals == NormalKind::Facet) return FlattenWithFacetNormals(mesh);
  const bool normals = attributes.Normals == NormalKind::Vertex;
  if (normals && attributes.TexCoords) {
    FlatMesh flat = FlattenVertices(mesh);
    flat.Indices = mesh.Triangles;
    return flat;
  }
  FlatMesh flat;
  // The flat vertices are the distinct kept vertices, numbered as they come.
  flat.Positions.reserve(mesh.Vertices.size() * 3);
  DistinctKeys<KeptVertex> kept_vertices(mesh.Vertices.size());
  std::vector<std::uint32_t> remap(mesh.Vertices.size());
  for (std::size_t v = 0; v < mesh.Vertices.size(); ++v) {
    const MeshVertex& vertex = mesh.Vertices[v];
    const KeptVertex kept{vertex.Point, normals ? vertex.Normal : 0u,
                          attributes.TexCoords ? std::bit_cast<std::uint32_t>(vertex.U) : 0u,
                          attributes.TexCoords ? std::bit_cast<std::uint32_t>(vertex.V) : 0u};
    const auto [index, added] = kept_vertices.Insert(kept);
    if (added) {
      const Float3& p = mesh.Points[vertex.Point];
      flat.Positions.insert(flat.Positions.end(), p.begin(), p.end());
      if (normals) {
        const Float3& n = mesh.Normals[vertex.Normal];
        flat.Normals.insert(flat.Normals.end(), n.begin(), n.end());
      }
      if (attributes.TexCoords) flat.TexCoords.insert(flat.TexCoords.end(), {vertex.U, vertex.V});
    }
    remap[v] = index;
  }
  flat.Indices.reserve(mesh.Triangles.size());
  for (std::uint32_t v : mesh.Triangles) flat.Indices.push_back(remap[v]);
  return flat;
}
