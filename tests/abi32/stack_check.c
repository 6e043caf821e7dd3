/*
 * stack_check: a 32-bit x86 host's view of the library. Loads it with
 * dlopen, calls every export through the header's stdcall function-pointer
 * types and, through a small assembly trampoline, checks the convention
 * itself: how many bytes of arguments the callee removed (8 for
 * PluginExecKZ3, 24 for PluginRgstKZ3, none for the others), that a
 * callee-saved register survives, and that PluginRgstKZ3's Boolean comes
 * back zero in the whole of eax. Also checks that the pointers crossing the
 * boundary (the path holder's first field, the identification cells) are 32
 * bits wide.
 *
 *   stack_check LIBRARY
 *
 * Prints one line per failed check and exits 1 if any failed.
 */
#if !defined(__i386__)
#error "stack_check checks the 32-bit x86 calling convention; build it with the 32-bit toolchain"
#endif

#include <dlfcn.h>
#include <stddef.h>
#include <stdint.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>

#include "merovane.h"

/* One call made by MeasureCall: the function and its 32-bit argument slots
 * in, what the stack and registers looked like after it out. */
struct MeasuredCall {
  uint32_t Function;  /* address of the callee */
  uint32_t ArgCount;  /* slots pushed, last to first */
  uint32_t Args[6];
  uint32_t Removed;   /* bytes the callee took off the stack */
  uint32_t Eax;       /* the whole result register (set to all ones before the call) */
  uint32_t Esi;       /* a callee-saved register, 0x5A5A5A5A before the call */
};
_Static_assert(offsetof(struct MeasuredCall, ArgCount) == 4, "the trampoline's offsets");
_Static_assert(offsetof(struct MeasuredCall, Args) == 8, "the trampoline's offsets");
_Static_assert(offsetof(struct MeasuredCall, Removed) == 32, "the trampoline's offsets");
_Static_assert(offsetof(struct MeasuredCall, Eax) == 36, "the trampoline's offsets");
_Static_assert(offsetof(struct MeasuredCall, Esi) == 40, "the trampoline's offsets");

/* Pushes the slots on a 16-byte aligned stack (as the i386 ABI's callers
 * keep it), calls, and compares the stack pointer after the call with the one
 * at the call. Callers' own code cannot be trusted to show this: a compiler
 * restores the stack pointer from its frame and so hides a wrong callee. */
void MeasureCall(struct MeasuredCall *call);
__asm__(
    ".text\n"
    ".p2align 4\n"
    ".type MeasureCall, @function\n"
    "MeasureCall:\n"
    "  pushl %ebp\n"
    "  movl %esp, %ebp\n"
    "  pushl %ebx\n"
    "  pushl %esi\n"
    "  pushl %edi\n"
    "  movl 8(%ebp), %ebx\n"       /* ebx: the record, kept across the call */
    "  andl $-16, %esp\n"
    "  movl 4(%ebx), %ecx\n"
    "  leal (,%ecx,4), %eax\n"
    "  negl %eax\n"
    "  andl $15, %eax\n"
    "  subl %eax, %esp\n"          /* aligned again once the slots are pushed */
    "1:\n"
    "  testl %ecx, %ecx\n"
    "  jz 2f\n"
    "  decl %ecx\n"
    "  pushl 8(%ebx,%ecx,4)\n"
    "  jmp 1b\n"
    "2:\n"
    "  movl %esp, %edi\n"          /* edi: the stack pointer at the call */
    "  movl $0x5A5A5A5A, %esi\n"
    "  movl $0xFFFFFFFF, %eax\n"
    "  call *(%ebx)\n"
    "  movl %eax, 36(%ebx)\n"
    "  movl %esp, %eax\n"
    "  subl %edi, %eax\n"
    "  movl %eax, 32(%ebx)\n"
    "  movl %esi, 40(%ebx)\n"
    "  leal -12(%ebp), %esp\n"
    "  popl %edi\n"
    "  popl %esi\n"
    "  popl %ebx\n"
    "  popl %ebp\n"
    "  ret\n"
    ".size MeasureCall, .-MeasureCall\n");

static int Failures = 0;
static int Checks = 0;

static void Check(int ok, const char *what) {
  ++Checks;
  if (!ok) {
    ++Failures;
    printf("FAILED: %s\n", what);
  }
}

static uint32_t Slot(const void *pointer) { return (uint32_t)(uintptr_t)pointer; }

/* Calls `function` with `count` slots and checks the convention's side of it. */
static struct MeasuredCall Measure(const char *name, uint32_t function, uint32_t removed, uint32_t count,
                                   const uint32_t *slots) {
  struct MeasuredCall call = {function, count, {0}, 0, 0, 0};
  memcpy(call.Args, slots, count * sizeof *slots);
  MeasureCall(&call);
  char what[160];
  snprintf(what, sizeof what, "%s removes %u bytes of arguments (removed %d)", name, (unsigned)removed,
           (int)call.Removed);
  Check(call.Removed == removed, what);
  snprintf(what, sizeof what, "%s keeps the callee-saved register esi", name);
  Check(call.Esi == 0x5A5A5A5Au, what);
  return call;
}

static int SameUnits(const MerovaneUnit *units, const char *ascii) {
  for (; *ascii != 0; ++units, ++ascii) {
    if (*units != (unsigned char)*ascii) return 0;
  }
  return *units == 0;
}

static void CheckName(MerovaneNameFn name) {
  const MerovaneUnit *display = name();
  Check(display != NULL && SameUnits(display, "\"Merovane\",9"), "PluginNameKZ3 returns the display string");
  const struct MeasuredCall call = Measure("PluginNameKZ3", Slot((const void *)(uintptr_t)name), 0, 0, NULL);
  Check(call.Eax == Slot(display), "PluginNameKZ3 returns the same address in eax");
}

/* The six cells at odd offsets inside one buffer of 0xA5: each export
 * writes exactly four bytes per pointer and for the value, eight for the date. */
static void CheckRgst(MerovaneRgstFn rgst) {
  unsigned char cells[64];
  const size_t at[6] = {1, 7, 13, 19, 25, 31};
  const size_t size[6] = {4, 4, 4, 4, 4, 8};
  memset(cells, 0xA5, sizeof cells);
  const uint8_t typed = rgst((const MerovaneUnit **)(void *)(cells + at[0]), (const MerovaneUnit **)(void *)(cells + at[1]),
                             (const MerovaneUnit **)(void *)(cells + at[2]), (const MerovaneUnit **)(void *)(cells + at[3]),
                             (int32_t *)(void *)(cells + at[4]), (double *)(void *)(cells + at[5]));
  Check(typed == 0, "PluginRgstKZ3 returns false through the typed pointer");
  unsigned char typed_cells[64];
  memcpy(typed_cells, cells, sizeof cells);

  memset(cells, 0xA5, sizeof cells);
  uint32_t slots[6];
  for (int i = 0; i < 6; ++i) slots[i] = Slot(cells + at[i]);
  const struct MeasuredCall call = Measure("PluginRgstKZ3", Slot((const void *)(uintptr_t)rgst), 24, 6, slots);
  Check(call.Eax == 0, "PluginRgstKZ3's false is zero in the whole of eax");
  Check(memcmp(cells, typed_cells, sizeof cells) == 0, "PluginRgstKZ3 writes the same cells by either call");

  size_t touched = 0;
  for (int i = 0; i < 6; ++i) touched += size[i];
  size_t untouched_ok = 1;
  for (size_t b = 0; b < sizeof cells; ++b) {
    int inside = 0;
    for (int i = 0; i < 6; ++i) inside |= b >= at[i] && b < at[i] + size[i];
    if (!inside && cells[b] != 0xA5) untouched_ok = 0;
  }
  Check(untouched_ok && touched == 28, "PluginRgstKZ3 writes 32-bit pointer cells and nothing around them");

  uint32_t tag;
  memcpy(&tag, cells + at[0], sizeof tag);
  Check(SameUnits((const MerovaneUnit *)(uintptr_t)tag, "QV3"), "PluginRgstKZ3's tag cell holds the address of \"QV3\"");
  int32_t value;
  memcpy(&value, cells + at[4], sizeof value);
  Check(value == 0, "PluginRgstKZ3's value cell holds 0");
}

/* A host record of known bytes, and a path holder whose pointer field is
 * followed by four bytes the library must not read as part of it. */
static void CheckExecAndErr(MerovaneExecFn exec, MerovaneErrFn err, const char *settings) {
  unsigned char *grid = malloc(MEROVANE_GRID_SIZE);
  if (grid == NULL) {
    Check(0, "a grid record can be allocated");
    return;
  }
  MerovaneUnit path[512];
  size_t n = 0;
  for (; settings[n] != 0 && n + 1 < sizeof path / sizeof path[0]; ++n) path[n] = (unsigned char)settings[n];
  path[n] = 0;
  struct {
    uint32_t Pointer;
    uint32_t After;
  } holder = {Slot(path), 0xA5A5A5A5u};
  _Static_assert(sizeof(const MerovaneUnit *) == 4, "the holder's pointer field is 32 bits");

  memset(grid, 0xA5, MEROVANE_GRID_SIZE);
  exec(&holder, grid);
  int32_t rows, cols;
  memcpy(&rows, grid + MEROVANE_OFFSET_ROW_COUNT, 4);
  memcpy(&cols, grid + MEROVANE_OFFSET_COL_COUNT, 4);
  Check(grid[MEROVANE_OFFSET_FILLED] == 1 && rows == 65 && cols == 17,
        "PluginExecKZ3 through the typed pointer reads the settings file (65 x 17)");
  Check(err() == NULL, "PluginErrKZ3 is null after a successful generation");

  memset(grid, 0xA5, MEROVANE_GRID_SIZE);
  const uint32_t exec_slots[2] = {Slot(&holder), Slot(grid)};
  Measure("PluginExecKZ3", Slot((const void *)(uintptr_t)exec), 8, 2, exec_slots);
  memcpy(&rows, grid + MEROVANE_OFFSET_ROW_COUNT, 4);
  Check(grid[MEROVANE_OFFSET_FILLED] == 1 && rows == 65, "PluginExecKZ3 generates when called by the trampoline");
  struct MeasuredCall call = Measure("PluginErrKZ3", Slot((const void *)(uintptr_t)err), 0, 0, NULL);
  Check(call.Eax == 0, "PluginErrKZ3 returns null in eax after a successful generation");

  /* A device is not a settings file: the load fails and the record stays. */
  const MerovaneUnit device[] = {'/', 'd', 'e', 'v', '/', 'n', 'u', 'l', 'l', 0};
  holder.Pointer = Slot(device);
  memset(grid, 0xA5, MEROVANE_GRID_SIZE);
  Measure("PluginExecKZ3 (failing load)", Slot((const void *)(uintptr_t)exec), 8, 2, exec_slots);
  Check(grid[MEROVANE_OFFSET_FILLED] == 0xA5, "a failed load leaves the record alone");
  call = Measure("PluginErrKZ3 (after a failure)", Slot((const void *)(uintptr_t)err), 0, 0, NULL);
  Check(call.Eax != 0 && call.Eax == Slot(err()), "PluginErrKZ3 returns the message's address in eax");
  free(grid);
}

/* The convention alone, before any call the compiler makes: a callee that
 * removes the wrong number of bytes would leave the compiler's own calls
 * below with a shifted stack. */
static int ConventionHolds(MerovaneExecFn exec, MerovaneErrFn err, MerovaneNameFn name, MerovaneRgstFn rgst) {
  unsigned char cells[32];
  uint32_t rgst_slots[6];
  for (int i = 0; i < 6; ++i) rgst_slots[i] = Slot(cells + 4 * i);
  unsigned char *grid = calloc(MEROVANE_GRID_SIZE, 1);
  const MerovaneUnit *no_path = NULL;
  const uint32_t exec_slots[2] = {Slot(&no_path), Slot(grid)};
  const int before = Failures;
  Measure("PluginNameKZ3", Slot((const void *)(uintptr_t)name), 0, 0, NULL);
  Measure("PluginRgstKZ3", Slot((const void *)(uintptr_t)rgst), 24, 6, rgst_slots);
  if (grid != NULL) Measure("PluginExecKZ3", Slot((const void *)(uintptr_t)exec), 8, 2, exec_slots);
  Measure("PluginErrKZ3", Slot((const void *)(uintptr_t)err), 0, 0, NULL);
  free(grid);
  return Failures == before;
}

int main(int argc, char **argv) {
  setvbuf(stdout, NULL, _IONBF, 0);
  if (argc != 3) {
    fprintf(stderr, "usage: stack_check LIBRARY SETTINGS_WITH_ASPECT_RATE_1\n");
    return 2;
  }
  void *library = dlopen(argv[1], RTLD_NOW | RTLD_LOCAL);
  if (library == NULL) {
    fprintf(stderr, "stack_check: %s\n", dlerror());
    return 1;
  }
  /* POSIX function addresses fit an object pointer; C wants them copied. */
  void *const symbols[4] = {dlsym(library, "PluginExecKZ3"), dlsym(library, "PluginErrKZ3"),
                            dlsym(library, "PluginNameKZ3"), dlsym(library, "PluginRgstKZ3")};
  MerovaneExecFn exec;
  MerovaneErrFn err;
  MerovaneNameFn name;
  MerovaneRgstFn rgst;
  memcpy(&exec, &symbols[0], sizeof exec);
  memcpy(&err, &symbols[1], sizeof err);
  memcpy(&name, &symbols[2], sizeof name);
  memcpy(&rgst, &symbols[3], sizeof rgst);
  if (symbols[0] == NULL || symbols[1] == NULL || symbols[2] == NULL || symbols[3] == NULL) {
    fprintf(stderr, "stack_check: %s does not export all four functions\n", argv[1]);
    return 1;
  }
  if (ConventionHolds(exec, err, name, rgst)) {
    CheckName(name);
    CheckRgst(rgst);
    CheckExecAndErr(exec, err, argv[2]);
  } else {
    printf("the exports do not follow the stdcall convention: calls through the typed pointers skipped\n");
  }
  printf("stack_check: %d passed, %d failed\n", Checks - Failures, Failures);
  return Failures == 0 ? 0 : 1;
}
