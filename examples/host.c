/*
 * A complete host of libMerovane in C: loads the library by its file name,
 * generates the surface of a settings file into a grid record of its own and
 * prints the library's display string, the grid's size and its bounds.
 *
 *   cc -std=c11 -Wall -Wextra -Wpedantic -I include examples/host.c -ldl -o host
 *   ./host build/bin/libMerovane.so examples/trefoil.ini
 *
 * Without a settings file, and for a path that names nothing or a folder,
 * the library generates from its built-in defaults.
 */
#include <dlfcn.h>
#include <iconv.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>

#include "merovane.h"

/* The path holder: a cell of the host's whose first, pointer-sized field
 * points to the settings file's path, NUL-terminated UTF-16. The library
 * reads that one field, during the call only; a host may keep more after it. */
typedef struct {
  const MerovaneUnit *settings_path; /* null or empty: the built-in defaults */
} PathHolder;

/* Converts `size` bytes of `in` from one encoding to another with the C
 * library's iconv; returns them NUL-terminated (two zero bytes, which end a
 * UTF-16 text too) in memory to free, or null. */
static char *Convert(const char *to, const char *from, const char *in, size_t size) {
  iconv_t converter = iconv_open(to, from);
  if (converter == (iconv_t)-1) return NULL;
  size_t room = 4 * size + 2;
  char *out = calloc(room, 1);
  char *in_next = (char *)in, *out_next = out;
  size_t out_left = room - 2;
  if (out != NULL && iconv(converter, &in_next, &size, &out_next, &out_left) == (size_t)-1) {
    free(out); /* not valid text in the `from` encoding */
    out = NULL;
  }
  iconv_close(converter);
  return out;
}

/* The library's strings are UTF-16 in the byte order of the grid record:
 * little-endian. */
static char *Utf8FromUtf16(const MerovaneUnit *text) {
  size_t units = 0;
  while (text[units] != 0) ++units;
  return Convert("UTF-8", "UTF-16LE", (const char *)text, 2 * units);
}

/* dlsym gives an object pointer; C has no cast from it to a function
 * pointer, so the address is copied (POSIX makes it fit). */
static int Resolve(void *library, const char *name, void *function, size_t size) {
  void *address = dlsym(library, name);
  if (address == NULL) return 0;
  memcpy(function, &address, size);
  return 1;
}

static double Coordinate(const unsigned char *grid, int row, int col, int axis) {
  double point[3];
  memcpy(point, grid + MEROVANE_POINT_OFFSET(row, col), sizeof point);
  return point[axis];
}

int main(int argc, char **argv) {
  if (argc < 2 || argc > 3) {
    fprintf(stderr, "usage: host LIBRARY [SETTINGS]\n");
    return 2;
  }
  /* The library is one file: build/bin/libMerovane.so in a build,
   * <prefix>/lib/.../libMerovane.so once installed. */
  void *library = dlopen(argv[1], RTLD_NOW | RTLD_LOCAL);
  if (library == NULL) {
    fprintf(stderr, "host: %s\n", dlerror());
    return 1;
  }
  MerovaneExecFn exec;
  MerovaneErrFn error;
  MerovaneNameFn name;
  if (!Resolve(library, "PluginExecKZ3", &exec, sizeof exec) || !Resolve(library, "PluginErrKZ3", &error, sizeof error) ||
      !Resolve(library, "PluginNameKZ3", &name, sizeof name)) {
    fprintf(stderr, "host: %s lacks one of the exports\n", argv[1]);
    dlclose(library);
    return 1;
  }

  /* The grid record: host memory, all zero here. A zero KeepMask lets the
   * library write every point; a nonzero KeepMask byte asks a polygon tube
   * to leave that point as the host put it (a round tube writes it anyway). */
  unsigned char *grid = calloc(MEROVANE_GRID_SIZE, 1);
  if (grid == NULL) {
    dlclose(library);
    return 1;
  }

  char *utf16_path = NULL;
  PathHolder holder = {NULL};
  if (argc == 3) {
    utf16_path = Convert("UTF-16LE", "UTF-8", argv[2], strlen(argv[2]));
    if (utf16_path == NULL) {
      fprintf(stderr, "host: the settings path is not UTF-8\n");
      free(grid);
      dlclose(library);
      return 1;
    }
    holder.settings_path = (const MerovaneUnit *)(void *)utf16_path;
  }
  exec(&holder, grid);
  free(utf16_path);

  /* A settings file that exists but cannot be read fails the call: the
   * record is left as it was (Filled still 0) and the message names the
   * file's absolute path and the reason. */
  const MerovaneUnit *message = error();
  if (message != NULL) {
    char *text = Utf8FromUtf16(message);
    fprintf(stderr, "host: %s\n", text != NULL ? text : "(the library's message is not UTF-16)");
    free(text);
    free(grid);
    dlclose(library);
    return 1;
  }

  /* Filled is 1 once a generation has started. RowCount and ColCount are
   * how much of the 257 x 257 points it used; the last row repeats the
   * first and the last column the first, so the tube closes. */
  int32_t rows, cols;
  memcpy(&rows, grid + MEROVANE_OFFSET_ROW_COUNT, sizeof rows);
  memcpy(&cols, grid + MEROVANE_OFFSET_COL_COUNT, sizeof cols);
  char *display_string = Utf8FromUtf16(name());
  printf("library %s\n", display_string != NULL ? display_string : "?");
  printf("grid %d rows x %d columns, Filled %d\n", (int)rows, (int)cols, grid[MEROVANE_OFFSET_FILLED]);
  free(display_string);
  for (int axis = 0; axis < 3; ++axis) {
    double low = Coordinate(grid, 0, 0, axis), high = low;
    for (int row = 0; row < rows; ++row) {
      for (int col = 0; col < cols; ++col) {
        const double value = Coordinate(grid, row, col, axis);
        if (value < low) low = value;
        if (value > high) high = value;
      }
    }
    printf("%c %g to %g\n", "xyz"[axis], low, high);
  }
  free(grid);
  dlclose(library);
  return 0;
}
