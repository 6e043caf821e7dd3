// Three-component vectors of doubles for the mesh's normals and the
// pictures' lighting: plain arrays and a few free functions.
#pragma once

#include <array>
#include <cmath>

using Double3 = std::array<double, 3>;

inline Double3 Minus(const Double3& a, const Double3& b) { return {a[0] - b[0], a[1] - b[1], a[2] - b[2]}; }

inline Double3 Cross(const Double3& a, const Double3& b) {
  return {a[1] * b[2] - a[2] * b[1], a[2] * b[0] - a[0] * b[2], a[0] * b[1] - a[1] * b[0]};
}

inline double Dot(const Double3& a, const Double3& b) { return a[0] * b[0] + a[1] * b[1] + a[2] * b[2]; }

inline double Length(const Double3& a) { return std::sqrt(Dot(a, a)); }

// `v` scaled to length 1; a zero vector stays as it is.
inline Double3 Normalised(const Double3& v) {
  const double length = Length(v);
  return length > 0 ? Double3{v[0] / length, v[1] / length, v[2] / length} : v;
}
