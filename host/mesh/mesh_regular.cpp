// The regular grid's passes: on a Regular grid shaded Smooth the grid's
// shape alone says what the general passes find by searching, so these make
// the same records straight from rows and columns.
//
// Why the shape proves it: the weld found every point distinct but for the
// seam column and the closing row, and each ring at least three points
// round. So each quad's four corners are four points and both of its
// triangles are kept, in quad order; every edge joins two grid neighbours
// and is used once each way (the surface is closed); a Smooth group is its
// point; and, each grid position having one point, one vertex per position.

#include "mesh/mesh_passes.h"

namespace mesh_passes {

VertexList RegularVertices(const WeldedGrid& grid, bool flipped) {
  const int rows = grid.Rows, cols = grid.Cols;
  const std::size_t grid_size = static_cast<std::size_t>(rows) * cols;
  // The texture coordinates of each row and column, by MakeVertices'
  // expressions: two divisions per vertex were a good part of this pass.
  std::vector<float> u(static_cast<std::size_t>(rows)), v(static_cast<std::size_t>(cols));
  for (int i = 0; i < rows; ++i) u[static_cast<std::size_t>(i)] = static_cast<float>(i) / (rows - 1);
  for (int j = 0; j < cols; ++j) v[static_cast<std::size_t>(j)] = static_cast<float>(j) / (cols - 1);
  // Every position is some triangle's corner: each gets a vertex, numbered
  // by its first use as MakeVertices numbers them. The quads come row by
  // row, so that order is known: the first quad row brings in its two grid
  // rows, corner by corner, each later one the grid row below it, from its
  // first column on; a turned-round triangle meets c (i + 1, j + 1) before
  // b (i + 1, j), which changes the order only at a row's first quad.
  UnsetVector<std::uint32_t> vertex_of(grid_size);  // every position numbered below
  VertexList list;
  list.Vertices.reserve(grid_size);
  std::uint32_t next = 0;
  auto number = [&](int row, int col) {
    const std::size_t position = static_cast<std::size_t>(row) * cols + col;
    const std::uint32_t point = grid.PointOf[position];
    vertex_of[position] = next++;
    list.Vertices.push_back({point, point, u[static_cast<std::size_t>(row)], v[static_cast<std::size_t>(col)]});
  };
  number(0, 0);
  for (int i = 0; i + 1 < rows; ++i) {
    if (!flipped) {
      number(i + 1, 0), number(i + 1, 1);
    } else {
      number(i + 1, 1), number(i + 1, 0);
    }
    if (i == 0) number(0, 1);
    for (int j = 2; j < cols; ++j) {
      number(i + 1, j);
      if (i == 0) number(0, j);
    }
  }
  // Each quad row's corners made in a buffer and appended: the whole list
  // made room for first was zero-filled, a pass over memory as long as it.
  list.Triangles.reserve(static_cast<std::size_t>(rows - 1) * (cols - 1) * 6);
  std::vector<std::uint32_t> quad_row(static_cast<std::size_t>(cols - 1) * 6);
  for (int i = 0; i + 1 < rows; ++i) {
    const std::uint32_t* top = vertex_of.data() + static_cast<std::size_t>(i) * cols;
    const std::uint32_t* bottom = top + cols;
    std::uint32_t* out = quad_row.data();
    for (int j = 0; j + 1 < cols; ++j, out += 6) {
      // a (i, j), b (i + 1, j), c (i + 1, j + 1), d (i, j + 1); turned
      // round, the second and third corners change places.
      const std::uint32_t a = top[j], b = bottom[j], c = bottom[j + 1], d = top[j + 1];
      if (!flipped) {
        out[0] = a, out[1] = b, out[2] = c, out[3] = a, out[4] = c, out[5] = d;
      } else {
        out[0] = a, out[1] = c, out[2] = b, out[3] = a, out[4] = d, out[5] = c;
      }
    }
    list.Triangles.insert(list.Triangles.end(), quad_row.begin(), quad_row.end());
  }
  return list;
}

}  // namespace mesh_passes
