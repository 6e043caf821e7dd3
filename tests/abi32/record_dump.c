/*
 * record_dump: generates one grid record through the library's exports and
 * writes the whole record to a file, so that records made by different
 * builds (x86-64 and 32-bit x86) can be compared byte for byte.
 *
 *   record_dump LIBRARY SETTINGS KEEP_PATTERN OUTPUT
 *   record_dump --compare RECORD RECORD
 *
 * SETTINGS is the settings file's path, or "-" for a null path pointer (the
 * built-in defaults). KEEP_PATTERN sets the record's KeepMask: none, all,
 * checker, first or sparse. Before the call every byte of the record holds a
 * value that depends only on its offset, so the bytes the library leaves
 * alone compare equal too. Exits 1, naming the reason, when anything fails,
 * the generation included.
 *
 * --compare exits 0 when two record files are byte-identical, and otherwise
 * 1, naming the first field that differs.
 */
#include <dlfcn.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>

#include "merovane.h"

static int Fail(const char *what, const char *detail) {
  fprintf(stderr, "record_dump: %s: %s\n", what, detail);
  return 1;
}

/* The UTF-8 path as NUL-terminated UTF-16; null when it is not valid UTF-8. */
static MerovaneUnit *Utf16Path(const char *utf8) {
  MerovaneUnit *units = calloc(2 * strlen(utf8) + 1, sizeof *units);
  if (units == NULL) return NULL;
  size_t n = 0;
  for (const unsigned char *p = (const unsigned char *)utf8; *p != 0;) {
    unsigned long code = *p++;
    const int follow = code < 0x80 ? 0 : code >= 0xF8 ? -1 : code >= 0xF0 ? 3 : code >= 0xE0 ? 2 : code >= 0xC0 ? 1 : -1;
    if (follow < 0) goto invalid;
    if (follow > 0) code &= 0x3Fu >> follow;
    for (int i = 0; i < follow; ++i, ++p) {
      if ((*p & 0xC0) != 0x80) goto invalid;
      code = (code << 6) | (*p & 0x3Fu);
    }
    if (code >= 0x10000) {
      units[n++] = (MerovaneUnit)(0xD800 + ((code - 0x10000) >> 10));
      units[n++] = (MerovaneUnit)(0xDC00 + ((code - 0x10000) & 0x3FF));
    } else {
      units[n++] = (MerovaneUnit)code;
    }
  }
  return units;
invalid:
  free(units);
  return NULL;
}

static int KeepPoint(const char *pattern, int row, int col) {
  if (strcmp(pattern, "all") == 0) return 1;
  if (strcmp(pattern, "checker") == 0) return (row + col) % 2;
  if (strcmp(pattern, "first") == 0) return row == 0 && col == 0;
  if (strcmp(pattern, "sparse") == 0) return (row * 7 + col * 3) % 5 == 0;
  return 0;
}

static unsigned char *ReadRecord(const char *path) {
  unsigned char *record = malloc(MEROVANE_GRID_SIZE + 1);
  FILE *in = fopen(path, "rb");
  const int complete = record != NULL && in != NULL && fread(record, 1, MEROVANE_GRID_SIZE + 1, in) == MEROVANE_GRID_SIZE;
  if (in != NULL) fclose(in);
  if (complete) return record;
  free(record);
  return NULL;
}

static int Compare(const char *first_path, const char *second_path) {
  unsigned char *first = ReadRecord(first_path);
  unsigned char *second = ReadRecord(second_path);
  if (first == NULL || second == NULL) return Fail(first == NULL ? first_path : second_path, "not a whole grid record");
  size_t offset = 0;
  while (offset < MEROVANE_GRID_SIZE && first[offset] == second[offset]) ++offset;
  free(first);
  free(second);
  if (offset == MEROVANE_GRID_SIZE) return 0;
  const size_t points_end = MEROVANE_OFFSET_POINTS + MEROVANE_POINTS_SIZE;
  if (offset >= MEROVANE_OFFSET_POINTS && offset < points_end) {
    const size_t inner = offset - MEROVANE_OFFSET_POINTS;
    fprintf(stderr, "record_dump: the records differ first at Points[%zu][%zu].%c\n", inner / MEROVANE_POINT_ROW_STRIDE,
            inner % MEROVANE_POINT_ROW_STRIDE / MEROVANE_POINT_SIZE, "xyz"[inner % MEROVANE_POINT_SIZE / 8]);
  } else {
    fprintf(stderr, "record_dump: the records differ first at byte %zu, outside Points\n", offset);
  }
  return 1;
}

int main(int argc, char **argv) {
  if (argc == 4 && strcmp(argv[1], "--compare") == 0) return Compare(argv[2], argv[3]);
  if (argc != 5) return Fail("usage", "record_dump LIBRARY SETTINGS|- none|all|checker|first|sparse OUTPUT");
  const char *pattern = argv[3];
  if (strcmp(pattern, "none") != 0 && strcmp(pattern, "all") != 0 && strcmp(pattern, "checker") != 0 &&
      strcmp(pattern, "first") != 0 && strcmp(pattern, "sparse") != 0) {
    return Fail("unknown keep pattern", pattern);
  }

  void *library = dlopen(argv[1], RTLD_NOW | RTLD_LOCAL);
  if (library == NULL) return Fail(argv[1], dlerror());
  /* POSIX function addresses fit an object pointer; C wants them copied. */
  void *const exec_symbol = dlsym(library, "PluginExecKZ3");
  void *const err_symbol = dlsym(library, "PluginErrKZ3");
  MerovaneExecFn exec;
  MerovaneErrFn err;
  memcpy(&exec, &exec_symbol, sizeof exec);
  memcpy(&err, &err_symbol, sizeof err);
  if (exec_symbol == NULL || err_symbol == NULL) return Fail(argv[1], "PluginExecKZ3 or PluginErrKZ3 not exported");

  unsigned char *grid = malloc(MEROVANE_GRID_SIZE);
  if (grid == NULL) return Fail("grid record", "out of memory");
  for (size_t offset = 0; offset < MEROVANE_GRID_SIZE; ++offset) {
    grid[offset] = (unsigned char)((offset * 2654435761u) >> 24);
  }
  for (int row = 0; row < MEROVANE_GRID_MAX; ++row) {
    for (int col = 0; col < MEROVANE_GRID_MAX; ++col) {
      grid[MEROVANE_KEEP_MASK_OFFSET(row, col)] = (unsigned char)(KeepPoint(pattern, row, col) ? 0x80 | row : 0);
    }
  }

  MerovaneUnit *path = strcmp(argv[2], "-") == 0 ? NULL : Utf16Path(argv[2]);
  if (path == NULL && strcmp(argv[2], "-") != 0) return Fail(argv[2], "not a UTF-8 path");
  /* The host's holder: a pointer-sized first field pointing to the path. */
  const MerovaneUnit *holder[1] = {path};
  exec(holder, grid);
  const MerovaneUnit *message = err();
  if (message != NULL) {
    fprintf(stderr, "record_dump: the library reported a failure: ");
    for (; *message != 0; ++message) fputc(*message < 0x80 ? (char)*message : '?', stderr);
    fputc('\n', stderr);
    return 1;
  }
  if (grid[MEROVANE_OFFSET_FILLED] != 1) return Fail(argv[2], "the library did not generate");

  FILE *out = fopen(argv[4], "wb");
  if (out == NULL) return Fail(argv[4], "cannot be created");
  const int written = fwrite(grid, 1, MEROVANE_GRID_SIZE, out) == MEROVANE_GRID_SIZE;
  if (fclose(out) != 0 || !written) return Fail(argv[4], "could not be written");
  free(path);
  free(grid);
  return 0;
}
