#include "uExecute.h"

#include "record_rules.h"
#include "uAngleTables.h"
#include "uPolygon.h"
#include "uRowValues.h"

namespace {

// What CSColumnsSet lays on every row of one call: the round tube's column
// angles or the polygon's values, whichever the settings choose.
struct CrossSection {
  bool Polygon;
  ColumnAngles Round;
  PolygonValues Shape;
};

// The round tube: writes columns 0 .. ColCount - 2 of the row, each the
// meridian point of its TubeAngle, whatever KeepMask holds.
void RoundColumnsSet(const ColumnAngles& angles, const RowValues& row, CSGrid grid) {
  for (std::int32_t j = 0; j < row.ColCount - 1; ++j) {
    grid.WritePoint(row.RowIndex, j, MeridianPoint(row, angles.Columns[j].Sin, angles.Columns[j].Cos));
  }
}

// Fills columns 0 .. ColCount - 2 of row `row.RowIndex` with the call's
// cross-section; writes no other point.
void CSColumnsSet(const CrossSection& section, const RowValues& row, CSGrid grid) {
  if (section.Polygon) {
    PolygonColumnsSet(section.Shape, row, grid);
  } else {
    RoundColumnsSet(section.Round, row, grid);
  }
}

}  // namespace

RingValues RingValuesFor(const SetupValues& setup) {
  RingValues ring{};
  const settings::GridShape shape = settings::GridShapeFor(setup.AspectRate);
  ring.RowCount = shape.RowCount;
  ring.ColCount = shape.ColCount;
  ring.WindRadius = static_cast<double>(setup.R1 / 128.0L);
  ring.TubeRadius = static_cast<double>(setup.R2 / 128.0L);
  ring.RingRadius = static_cast<double>((OuterLimit - ring.WindRadius) - ring.TubeRadius);
  const settings::KnotTurns knot = settings::KnotTurnsFor(setup.Type, setup.Count);
  ring.SweepStep = static_cast<double>((knot.Turns * TwoPi) / (ring.RowCount - 1));
  ring.WindStep = static_cast<double>((knot.Windings * TwoPi) / (ring.RowCount - 1));
  return ring;
}

void Execute(const SetupValues& setup, CSGrid grid) {
  grid.SetFilled();
  const RingValues ring = RingValuesFor(setup);
  grid.SetRowCount(ring.RowCount);
  grid.SetColCount(ring.ColCount);
  // Every later step uses the counts as stored in the record.
  const std::int32_t row_count = grid.RowCount();
  const std::int32_t col_count = grid.ColCount();

  // The angle tables live on the stack: Execute allocates nothing.
  CrossSection section;
  section.Polygon = LaysPolygon(setup.Columns);
  if (section.Polygon) {
    PolygonValuesFor(setup, row_count, col_count, section.Shape);
  } else {
    ColumnAnglesFor(col_count, section.Round);
  }
  RowAngles angles;
  RowAnglesFor(ring.SweepStep, ring.WindStep, row_count, angles);

  RowValues row{};
  row.RowCount = row_count;
  row.ColCount = col_count;
  row.TubeRadius = ring.TubeRadius;
  for (std::int32_t i = 0; i <= row_count - 2; ++i) {
    // The row angle is i times the stored step; the product is exact in
    // extended precision.
    row.RowIndex = i;
    row.SweepAngle = static_cast<double>(i * static_cast<long double>(ring.SweepStep));
    const RowAngle& angle = angles.Rows[i];
    row.SinSweep = angle.SinSweep;
    row.CosSweep = angle.CosSweep;
    row.CentreRadial = static_cast<double>(angle.SinWind * ring.WindRadius + ring.RingRadius);
    row.CentreHeight = static_cast<double>(angle.CosWind * ring.WindRadius);
    CSColumnsSet(section, row, grid);
    grid.CopyPoint(i, 0, i, col_count - 1);  // the seam column
  }
  for (std::int32_t j = 0; j < col_count; ++j) grid.CopyPoint(0, j, row_count - 1, j);  // the closing row
}
