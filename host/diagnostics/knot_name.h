// Which knot the centre line draws. The library sweeps the ring
// p = Type + 1 times about the vertical axis while it winds
// q = (Type + 1) * Count - 1 times around its small circle (the library's
// own rule, settings::KnotTurnsFor), so the centre line is the torus knot
// T(p, q); p and q are coprime by construction.
#pragma once

#include <cstdint>
#include <optional>
#include <string>

#include "setup.h"

struct KnotName {
  std::int64_t Turns = 0;     // p, as the settings give it
  std::int64_t Windings = 0;  // q
  // p and q as the grid's rows show them: each row steps the angles by
  // p / (rows - 1) and q / (rows - 1) of a turn, so whole turns more per row
  // draw the same points. Equal to Turns and Windings unless they alias.
  std::int64_t DrawnTurns = 0;
  std::int64_t DrawnWindings = 0;
  std::int64_t RowSteps = 0;  // rows - 1: the points the centre line is drawn through
  bool Flat = false;        // no turn about the axis: the sweep stays in one plane
  bool Retraced = false;    // the centre line is one circle run round |p| >= 2 times (R1 0)
  bool Mirrored = false;    // the mirror image of the named knot (p and q of opposite signs)
  std::string Name;         // "unknot", "trefoil", "cinquefoil", "septafoil", "torus knot"; "flat" when Flat
  std::string Notation;     // "T(2,3)": the smaller of |p|, |q| first; empty when Flat or Retraced
  std::optional<std::int64_t> CrossingNumber;  // min(p (q - 1), q (p - 1)) for |p|, |q| >= 2; 0 for the unknot
};

// The knot the library draws with `values` on a grid of `row_count` rows.
KnotName NameKnot(const settings::SetupValues& values, int row_count);

// "trefoil T(2,3), 3 crossings", "unknot T(1,1): a ring without crossings",
// "torus knot T(3,5), 10 crossings", ...; says so when the rows alias the
// settings' knot or draw a winding with fewer than 4 points.
std::string KnotWords(const KnotName& knot);
