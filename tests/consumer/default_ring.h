/*
 * Checks a grid record holding the default ring: 33 x 33 points, closed in
 * both directions, every point within 127/128 of the vertical axis. Prints
 * what is wrong and returns 1, or returns 0. Shared by the two consumers.
 */
#ifndef DEFAULT_RING_H
#define DEFAULT_RING_H

#include <math.h>
#include <stdint.h>
#include <stdio.h>
#include <string.h>

#include "merovane.h"

static int CheckDefaultRing(const unsigned char *grid) {
  int32_t rows, cols;
  memcpy(&rows, grid + MEROVANE_OFFSET_ROW_COUNT, sizeof rows);
  memcpy(&cols, grid + MEROVANE_OFFSET_COL_COUNT, sizeof cols);
  if (grid[MEROVANE_OFFSET_FILLED] != 1 || rows != 33 || cols != 33) {
    printf("not the default 33 x 33 grid: Filled %d, %d x %d\n", grid[MEROVANE_OFFSET_FILLED], (int)rows, (int)cols);
    return 1;
  }
  for (int row = 0; row < rows; ++row) {
    for (int col = 0; col < cols; ++col) {
      double point[3];
      memcpy(point, grid + MEROVANE_POINT_OFFSET(row, col), sizeof point);
      if (!(hypot(point[0], point[1]) <= 127.0 / 128.0)) {
        printf("Points[%d][%d] lies outside the ring's bound\n", row, col);
        return 1;
      }
    }
    if (memcmp(grid + MEROVANE_POINT_OFFSET(row, 0), grid + MEROVANE_POINT_OFFSET(row, cols - 1),
               MEROVANE_POINT_SIZE) != 0) {
      printf("row %d is not closed\n", row);
      return 1;
    }
  }
  if (memcmp(grid + MEROVANE_POINT_OFFSET(0, 0), grid + MEROVANE_POINT_OFFSET(rows - 1, 0),
             MEROVANE_POINT_ROW_STRIDE) != 0) {
    printf("the last row does not repeat the first\n");
    return 1;
  }
  printf("default ring: %d x %d points\n", (int)rows, (int)cols);
  return 0;
}

#endif
