#include "diagnostics/knot_name.h"

#include <algorithm>
#include <cstdlib>
#include <vector>

#include "record_rules.h"

namespace {

// The number of whole turns in (-steps / 2, steps / 2] that the rows' angle
// steps draw for `turns` turns over `steps` rows: whole turns per row are
// invisible to sines and cosines.
std::int64_t DrawnTurns(std::int64_t turns, std::int64_t steps) {
  std::int64_t reduced = ((turns % steps) + steps) % steps;
  if (2 * reduced > steps) reduced -= steps;
  return reduced;
}

std::string Torus(std::int64_t a, std::int64_t b) {
  return "T(" + std::to_string(a) + "," + std::to_string(b) + ")";
}

}  // namespace

KnotName NameKnot(const settings::SetupValues& values, int row_count) {
  KnotName knot;
  const settings::KnotTurns turns = settings::KnotTurnsFor(values.Type, values.Count);
  knot.Turns = turns.Turns;
  knot.Windings = turns.Windings;
  const std::int64_t steps = std::max(row_count - 1, 1);
  knot.RowSteps = steps;
  knot.DrawnTurns = DrawnTurns(knot.Turns, steps);
  knot.DrawnWindings = DrawnTurns(knot.Windings, steps);

  const std::int64_t p = std::llabs(knot.DrawnTurns), q = std::llabs(knot.DrawnWindings);
  if (p == 0) {
    knot.Flat = true;
    knot.Name = "flat";
    return knot;
  }
  // Without a small circle the windings draw nothing: one circle, run round
  // p times.
  if (values.R1 == 0 && p >= 2) {
    knot.Retraced = true;
    knot.Name = "one circle run round " + std::to_string(p) + " times";
    return knot;
  }
  const std::int64_t low = std::min(p, q), high = std::max(p, q);
  knot.Notation = low == 0 ? Torus(high, 0) : Torus(low, high);
  if (low <= 1 || values.R1 == 0) {
    knot.Name = "unknot";
    knot.CrossingNumber = 0;
    return knot;
  }
  knot.Mirrored = (knot.DrawnTurns < 0) != (knot.DrawnWindings < 0);
  knot.CrossingNumber = std::min(low * (high - 1), high * (low - 1));
  if (low == 2 && high == 3) {
    knot.Name = "trefoil";
  } else if (low == 2 && high == 5) {
    knot.Name = "cinquefoil";
  } else if (low == 2 && high == 7) {
    knot.Name = "septafoil";
  } else {
    knot.Name = "torus knot";
  }
  return knot;
}

std::string KnotWords(const KnotName& knot) {
  std::string words;
  if (knot.Flat) {
    words = "no knot: the ring never turns about the axis, so the sweep stays in one plane";
  } else if (knot.Retraced) {
    words = knot.Name + " (R1 0: no small circle to wind around)";
  } else if (knot.Name == "unknot") {
    words = "unknot " + knot.Notation + ": a ring without crossings";
  } else {
    words = knot.Name + " " + knot.Notation + (knot.Mirrored ? " mirrored" : "") + ", " +
            std::to_string(*knot.CrossingNumber) + " crossings";
  }
  std::vector<std::string> notes;
  if (knot.DrawnTurns != knot.Turns || knot.DrawnWindings != knot.Windings) {
    notes.push_back("the settings ask for " + Torus(knot.Turns, knot.Windings) +
                    ": the grid's rows step past whole turns");
  }
  // Fewer points than that make a polygon of each winding, and the tube
  // no longer runs along the knot's smooth path.
  const std::int64_t most = std::max(std::llabs(knot.DrawnTurns), std::llabs(knot.DrawnWindings));
  if (!knot.Flat && !knot.Retraced && knot.RowSteps < 4 * most) {
    notes.push_back(std::to_string(knot.RowSteps) + " steps along the ring for " + std::to_string(most) +
                    " windings, fewer than 4 points each: the tube follows the knot only roughly");
  }
  for (std::size_t n = 0; n < notes.size(); ++n) words += (n == 0 ? " (" : "; ") + notes[n];
  if (!notes.empty()) words += ")";
  return words;
}
