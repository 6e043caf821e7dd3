#include "uExecute.h"

#include <atomic>
#include <cmath>
#include <cstddef>
#include <cstring>
#include <mutex>

#include "uFloatControl.h"
#include "uPolygon.h"
#include "uRowAngles.h"
#include "uSinCos.h"

namespace {

struct GridShape {
  std::int32_t RowCount;
  std::int32_t ColCount;
};

GridShape ShapeFor(std::int32_t aspect_rate) {
  if (aspect_rate == 1) return {65, 17};
  if (aspect_rate == 2) return {129, 9};
  return {33, 33};
}

void ComputeColumnAngles(std::int32_t col_count, ColumnAngles& angles) {
  for (std::int32_t j = 0; j < col_count - 1; ++j) {
    // j · 2π rounded to extended, divided exactly by a power of two, stored.
    const double tube_angle = static_cast<double>((j * TwoPi) / (col_count - 1));
    SinCos(tube_angle, &angles.Sin[j], &angles.Cos[j]);
  }
}

// The column angles depend only on the grid width and the floating-point
// control settings: each width's table is computed once, under the settings
// of the first call, and used by every call made under the same settings. A
// call under other settings computes its own into `scratch`.
const ColumnAngles& ColumnAnglesFor(std::int32_t col_count, ColumnAngles& scratch) {
  static ColumnAngles tables[3];
  static std::uint64_t table_control[3];
  static std::once_flag once[3];
  static std::atomic<bool> ready[3];
  const int which = col_count == 9 ? 0 : col_count == 17 ? 1 : 2;
  // Once the table is there, one load: std::call_once goes through
  // pthread_once on every call.
  if (!ready[which].load(std::memory_order_acquire)) {
    std::call_once(once[which], [&] {
      ComputeColumnAngles(col_count, tables[which]);
      table_control[which] = FloatingPointControl();
      ready[which].store(true, std::memory_order_release);
    });
  }
  if (table_control[which] == FloatingPointControl()) return tables[which];
  ComputeColumnAngles(col_count, scratch);
  return scratch;
}

// Wrapping 32-bit arithmetic on the settings.
std::int32_t WrapAdd(std::int32_t a, std::int32_t b) {
  return static_cast<std::int32_t>(static_cast<std::uint32_t>(a) + static_cast<std::uint32_t>(b));
}
std::int32_t WrapMul(std::int32_t a, std::int32_t b) {
  return static_cast<std::int32_t>(static_cast<std::uint32_t>(a) * static_cast<std::uint32_t>(b));
}

// MeridianPoint over the row, its inputs held in locals so that the loop
// reads only the column tables and writes each coordinate once.
void RoundColumnsSet(const RowValues& row, CSGrid* grid) {
  const ColumnAngles& angles = *row.Columns;
  const long double tube_radius = row.TubeRadius;
  const long double centre_radial = row.CentreRadial;
  const long double centre_height = row.CentreHeight;
  const long double sin_sweep = row.SinSweep;
  const long double cos_sweep = row.CosSweep;
  CSGrid* point = grid + PointOffset(row.RowIndex, 0);
  for (std::int32_t j = 0; j < row.ColCount - 1; ++j, point += sizeof(Dbl3D)) {
    const double radial = static_cast<double>(angles.Sin[j] * tube_radius + centre_radial);
    const double height = static_cast<double>(angles.Cos[j] * tube_radius + centre_height);
    const double x = static_cast<double>(sin_sweep * radial);
    const double y = static_cast<double>(cos_sweep * radial);
    std::memcpy(point + offsetof(Dbl3D, x), &x, sizeof x);
    std::memcpy(point + offsetof(Dbl3D, y), &y, sizeof y);
    std::memcpy(point + offsetof(Dbl3D, z), &height, sizeof height);
  }
}

}  // namespace

Dbl3D MeridianPoint(const RowValues& row, long double sin_theta, long double cos_theta) {
  // Each product is formed first and the sum after it, in extended precision.
  const double radial = static_cast<double>(sin_theta * row.TubeRadius + row.CentreRadial);
  const double height = static_cast<double>(cos_theta * row.TubeRadius + row.CentreHeight);
  return Dbl3D{static_cast<double>(row.SinSweep * radial), static_cast<double>(row.CosSweep * radial), height};
}

void CSColumnsSet(const SetupValues& setup, const RowValues& row, CSGrid* grid) {
  if (setup.Columns == 0 || (setup.Columns > 0 && !PolygonSidesSupported(setup.Columns))) {
    // Side counts without a column split (1, 2, 9 and more) lay the round tube.
    RoundColumnsSet(row, grid);
  } else {
    PolygonColumnsSet(setup, row, grid);
  }
}

RingValues RingValuesFor(const SetupValues& setup) {
  RingValues ring{};
  const GridShape shape = ShapeFor(setup.AspectRate);
  ring.RowCount = shape.RowCount;
  ring.ColCount = shape.ColCount;
  ring.WindRadius = static_cast<double>(setup.R1 / 128.0L);
  ring.TubeRadius = static_cast<double>(setup.R2 / 128.0L);
  ring.RingRadius = static_cast<double>((OuterLimit - ring.WindRadius) - ring.TubeRadius);
  const std::int32_t turns = WrapAdd(setup.Type, 1);
  const std::int32_t windings = WrapAdd(WrapMul(turns, setup.Count), -1);
  ring.SweepStep = static_cast<double>((turns * TwoPi) / (ring.RowCount - 1));
  ring.WindStep = static_cast<double>((windings * TwoPi) / (ring.RowCount - 1));
  return ring;
}

void Execute(const SetupValues& setup, CSGrid* grid) {
  SetFilled(grid);
  const RingValues ring = RingValuesFor(setup);
  WriteInt32(grid, MEROVANE_OFFSET_ROW_COUNT, ring.RowCount);
  WriteInt32(grid, MEROVANE_OFFSET_COL_COUNT, ring.ColCount);
  // Every later step uses the counts as stored in the record.
  const std::int32_t row_count = ReadInt32(grid, MEROVANE_OFFSET_ROW_COUNT);
  const std::int32_t col_count = ReadInt32(grid, MEROVANE_OFFSET_COL_COUNT);

  RowValues row{};
  row.RowCount = row_count;
  row.ColCount = col_count;
  row.TubeRadius = ring.TubeRadius;
  RowAngles angles;  // on the stack: Execute allocates nothing
  ColumnAngles column_scratch;
  row.Columns = &ColumnAnglesFor(col_count, column_scratch);
  RowAnglesFor(ring.SweepStep, ring.WindStep, row_count, angles);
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
    CSColumnsSet(setup, row, grid);
    CopyPoint(grid, i, 0, i, col_count - 1);  // the seam column
  }
  for (std::int32_t j = 0; j < col_count; ++j) CopyPoint(grid, 0, j, row_count - 1, j);  // the closing row
}
