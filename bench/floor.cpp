/*
 * Sets a lower bound for one generation call. FloorRead makes only the system calls needed to read
 * a settings file. FloorCompute writes the round tube using sine and cosine tables kept in
 * function-local statics. ColumnTrigFor keeps one table per grid width and RowTrigFor keeps the
 * last row steps seen, so only a new width or new settings recomputes angles. FloorComputeAlone
 * requires these bytes to equal Execute's, so every cast's rounding matters.
 */
#include "floor.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <bit>
#include <cmath>
#include <cstring>

#include "merovane.h"

namespace bench {

long FloorRead(const std::string& path, char* buffer, std::size_t capacity) {
  const int fd = open(path.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC | O_NOCTTY);
  if (fd < 0) return -1;
  // A zeroed flock covers the whole file. F_SETLK fails instead of waiting when a write lock is
  // held, and close releases the lock.
  struct flock lock {};
  lock.l_type = F_RDLCK;
  lock.l_whence = SEEK_SET;
  struct stat info {};
  long got = -1;
  if (fcntl(fd, F_SETLK, &lock) == 0 && fstat(fd, &info) == 0 && static_cast<std::size_t>(info.st_size) <= capacity) {
    // Only one read is tried. A file larger than `capacity` gives -1, and a short read returns its
    // smaller count.
    got = read(fd, buffer, static_cast<std::size_t>(info.st_size));
  }
  close(fd);
  return got;
}

namespace {

constexpr long double TwoPi = 6.283185307179586477L;
constexpr long double OuterLimit = 0.9921875L;

struct ColumnTrig {
  int Width = 0;
  long double Sin[32];
  long double Cos[32];
};

const ColumnTrig& ColumnTrigFor(int col_count) {
  static ColumnTrig tables[3];
  // Widths 9 and 17 use slots 0 and 1, and any other width uses slot 2.
  ColumnTrig& table = tables[col_count == 9 ? 0 : col_count == 17 ? 1 : 2];
  if (table.Width != col_count) {  // single-threaded benchmark: no guard needed
    // Only cols - 1 angles are computed, because the seam column repeats the first. Each angle is
    // formed in long double and rounded to double before sincosl.
    for (int j = 0; j < col_count - 1; ++j) {
      sincosl(static_cast<double>((j * TwoPi) / (col_count - 1)), &table.Sin[j], &table.Cos[j]);
    }
    table.Width = col_count;
  }
  return table;
}


// The row angles' sines and cosines: they repeat across calls with the same
// settings, so they are computed once per settings (each distinct angle once).
struct RowTrig {
  double SweepStep = 0, WindStep = 0;
  int Rows = 0;
  long double SinSweep[128], CosSweep[128], SinWind[128], CosWind[128];
};

const RowTrig& RowTrigFor(double sweep_step, double wind_step, int rows) {
  static RowTrig table;
  // The steps are compared by their bits, not with ==, so any change in representation, including
  // the sign of zero, forces a recompute.
  if (table.Rows != rows || std::bit_cast<std::uint64_t>(table.SweepStep) != std::bit_cast<std::uint64_t>(sweep_step) ||
      std::bit_cast<std::uint64_t>(table.WindStep) != std::bit_cast<std::uint64_t>(wind_step)) {
    for (int i = 0; i < rows - 1; ++i) {
      const double sweep = static_cast<double>(i * static_cast<long double>(sweep_step));
      const double wind = static_cast<double>(i * static_cast<long double>(wind_step));
      sincosl(sweep, &table.SinSweep[i], &table.CosSweep[i]);
      // Type 0 with Count 2 gives 1 turn and 1 winding, so both angles match on every row and
      // sincosl runs once per row.
      if (std::bit_cast<std::uint64_t>(wind) == std::bit_cast<std::uint64_t>(sweep)) {
        table.SinWind[i] = table.SinSweep[i];
        table.CosWind[i] = table.CosSweep[i];
      } else {
        sincosl(wind, &table.SinWind[i], &table.CosWind[i]);
      }
    }
    table.SweepStep = sweep_step;
    table.WindStep = wind_step;
    table.Rows = rows;
  }
  return table;
}

}  // namespace

void FloorCompute(const SetupValues& setup, std::uint8_t* grid) {
  // AspectRate 1 gives 65 x 17, 2 gives 129 x 9, and any other value gives 33 x 33. Each has 1,024
  // points apart from the seam column and the closing row.
  const int rows = setup.AspectRate == 1 ? 65 : setup.AspectRate == 2 ? 129 : 33;
  const int cols = setup.AspectRate == 1 ? 17 : setup.AspectRate == 2 ? 9 : 33;
  grid[MEROVANE_OFFSET_FILLED] = 1;
  std::memcpy(grid + MEROVANE_OFFSET_ROW_COUNT, &rows, 4);
  std::memcpy(grid + MEROVANE_OFFSET_COL_COUNT, &cols, 4);
  const ColumnTrig& column = ColumnTrigFor(cols);

  const double wind_radius = static_cast<double>(setup.R1 / 128.0L);
  const double tube_radius = static_cast<double>(setup.R2 / 128.0L);
  // For R1 20 and R2 10, the radii are 0.15625 and 0.078125, so the ring radius is 0.9921875 -
  // 0.15625 - 0.078125 = 0.7578125.
  const double ring_radius = static_cast<double>((OuterLimit - wind_radius) - tube_radius);
  // The arithmetic is done unsigned so that overflow wraps; Type 0 gives 1 turn, and with Count 2
  // that makes 1 winding.
  const auto turns = static_cast<std::int32_t>(static_cast<std::uint32_t>(setup.Type) + 1u);
  const auto windings =
      static_cast<std::int32_t>(static_cast<std::uint32_t>(turns) * static_cast<std::uint32_t>(setup.Count) - 1u);
  const double sweep_step = static_cast<double>((turns * TwoPi) / (rows - 1));
  const double wind_step = static_cast<double>((windings * TwoPi) / (rows - 1));

  const RowTrig& row = RowTrigFor(sweep_step, wind_step, rows);
  for (int i = 0; i < rows - 1; ++i) {
    const long double sin_sweep = row.SinSweep[i], cos_sweep = row.CosSweep[i];
    const long double sin_wind = row.SinWind[i], cos_wind = row.CosWind[i];
    const double centre_radial = static_cast<double>(sin_wind * wind_radius + ring_radius);
    const double centre_height = static_cast<double>(cos_wind * wind_radius);
    const long double tube = tube_radius, radial_centre = centre_radial, height_centre = centre_height;
    std::uint8_t* point = grid + MEROVANE_POINT_OFFSET(i, 0);
    // Relies on a row's points lying MEROVANE_POINT_SIZE bytes apart.
    for (int j = 0; j < cols - 1; ++j, point += MEROVANE_POINT_SIZE) {
      const double radial = static_cast<double>(column.Sin[j] * tube + radial_centre);
      const double height = static_cast<double>(column.Cos[j] * tube + height_centre);
      const double x = static_cast<double>(sin_sweep * radial);
      const double y = static_cast<double>(cos_sweep * radial);
      std::memcpy(point, &x, 8);
      std::memcpy(point + 8, &y, 8);
      std::memcpy(point + 16, &height, 8);
    }
    // The seam column is a byte copy of column 0.
    std::memcpy(grid + MEROVANE_POINT_OFFSET(i, cols - 1), grid + MEROVANE_POINT_OFFSET(i, 0), MEROVANE_POINT_SIZE);
  }
  // The closing row is row 0 copied whole, seam point included.
  std::memcpy(grid + MEROVANE_POINT_OFFSET(rows - 1, 0), grid + MEROVANE_POINT_OFFSET(0, 0),
              static_cast<std::size_t>(cols) * MEROVANE_POINT_SIZE);
}

}  // namespace bench
