/*
 * A stand-in for libMerovane, loaded with --library, that lets another
 * program save the settings file while the call runs: it appends a comment
 * line to MEROVANE_TEST_SAVED_FILE, then hands the call to the real library
 * (MEROVANE_TEST_REAL_LIBRARY), which reads the file as saved. The host has
 * then read a file the library did not.
 */
#include <dlfcn.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>

#include "merovane.h"

typedef void(MEROVANE_CALL *ExecFunction)(const void *, void *);
typedef const MerovaneUnit *(MEROVANE_CALL *TextFunction)(void);
typedef uint8_t(MEROVANE_CALL *RegisterFunction)(const MerovaneUnit **, const MerovaneUnit **, const MerovaneUnit **,
                                                 const MerovaneUnit **, int32_t *, double *);

/* dlsym gives an object pointer; its bits are the function's (POSIX). */
#define REAL(name, into)                  \
  do {                                    \
    void *symbol = Real(name);            \
    memcpy(&(into), &symbol, sizeof into); \
  } while (0)

static void *Real(const char *name) {
  static void *library;
  if (!library) library = dlopen(getenv("MEROVANE_TEST_REAL_LIBRARY"), RTLD_NOW | RTLD_LOCAL);
  if (!library) abort();
  void *symbol = dlsym(library, name);
  if (!symbol) abort();
  return symbol;
}

MEROVANE_EXPORT void MEROVANE_CALL PluginExecKZ3(const void *path_holder, void *grid) {
  FILE *file = fopen(getenv("MEROVANE_TEST_SAVED_FILE"), "a");
  if (!file) abort();
  fputs("; saved meanwhile\n", file);
  fclose(file);
  ExecFunction exec;
  REAL("PluginExecKZ3", exec);
  exec(path_holder, grid);
}

MEROVANE_EXPORT const MerovaneUnit *MEROVANE_CALL PluginErrKZ3(void) {
  TextFunction text;
  REAL("PluginErrKZ3", text);
  return text();
}

MEROVANE_EXPORT const MerovaneUnit *MEROVANE_CALL PluginNameKZ3(void) {
  TextFunction text;
  REAL("PluginNameKZ3", text);
  return text();
}

MEROVANE_EXPORT uint8_t MEROVANE_CALL PluginRgstKZ3(const MerovaneUnit **tag_out, const MerovaneUnit **code_out,
                                                    const MerovaneUnit **key_out, const MerovaneUnit **ident_out,
                                                    int32_t *value_out, double *date_out) {
  RegisterFunction identify;
  REAL("PluginRgstKZ3", identify);
  return identify(tag_out, code_out, key_out, ident_out, value_out, date_out);
}
