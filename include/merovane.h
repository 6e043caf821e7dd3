/*
 * Merovane: the plug-in's contract with its host, for host authors.
 *
 * The library exports four C functions. A host loads it (dlopen / the
 * platform's loader), resolves the names below and calls them with the
 * calling convention MEROVANE_CALL: stdcall on 32-bit x86, where the callee
 * removes its arguments, and the platform's C convention everywhere else.
 *
 * The grid record is host-owned memory of at least MEROVANE_GRID_SIZE bytes,
 * addressed by the byte offsets below. It has no alignment requirement and
 * its layout is not the natural alignment of its fields, so read and write
 * it with memcpy at these offsets rather than through a struct. All
 * multi-byte values are little-endian.
 *
 * This header is valid C11 and C++.
 */
#ifndef MEROVANE_H
#define MEROVANE_H

#ifdef __cplusplus
#include <cstddef>
#include <cstdint>
#else
#include <stddef.h>
#include <stdint.h>
#endif

#if defined(__i386__) || defined(_M_IX86)
#  if defined(_MSC_VER)
#    define MEROVANE_CALL __stdcall
#  else
#    define MEROVANE_CALL __attribute__((stdcall))
#  endif
#else
#  define MEROVANE_CALL
#endif

#if defined(_WIN32)
#  define MEROVANE_EXPORT __declspec(dllexport)
#else
#  define MEROVANE_EXPORT __attribute__((visibility("default")))
#endif

#ifdef __cplusplus
extern "C" {
#endif

/* One UTF-16 code unit of the strings that cross the boundary. */
typedef uint16_t MerovaneUnit;

/* Fixed capacity of each grid dimension, whatever the counts used. */
#define MEROVANE_GRID_MAX 257

/* Byte offsets and sizes of the grid record. */
#define MEROVANE_OFFSET_FILLED 0          /* uint8: set to 1 when a generation starts */
#define MEROVANE_OFFSET_ROW_COUNT 4       /* int32: rows used, along the ring */
#define MEROVANE_OFFSET_COL_COUNT 8       /* int32: columns used, around the tube */
#define MEROVANE_OFFSET_POINTS 432        /* double[257][257][3]: x, y, z per point */
#define MEROVANE_POINT_SIZE 24            /* three IEEE 754 doubles, no gaps */
#define MEROVANE_POINT_ROW_STRIDE 6168    /* 257 points of 24 bytes */
#define MEROVANE_POINTS_SIZE 1585176      /* 257 rows of 6,168 bytes */
#define MEROVANE_OFFSET_KEEP_MASK 3236833 /* uint8[257][257]: nonzero keeps a host point (polygon tube) */
#define MEROVANE_KEEP_MASK_SIZE 66049     /* 257 * 257 */
#define MEROVANE_GRID_SIZE 3302882        /* the record is at least this long */

/* Byte offset of Points[row][col] and of KeepMask[row][col]. */
#define MEROVANE_POINT_OFFSET(row, col) \
  (MEROVANE_OFFSET_POINTS + MEROVANE_POINT_ROW_STRIDE * (size_t)(row) + MEROVANE_POINT_SIZE * (size_t)(col))
#define MEROVANE_KEEP_MASK_OFFSET(row, col) \
  (MEROVANE_OFFSET_KEEP_MASK + MEROVANE_GRID_MAX * (size_t)(row) + (size_t)(col))

#ifdef __cplusplus
#  define MEROVANE_STATIC_ASSERT(cond, msg) static_assert(cond, msg)
#else
#  define MEROVANE_STATIC_ASSERT(cond, msg) _Static_assert(cond, msg)
#endif
MEROVANE_STATIC_ASSERT(MEROVANE_POINT_ROW_STRIDE == MEROVANE_GRID_MAX * MEROVANE_POINT_SIZE, "point row stride");
MEROVANE_STATIC_ASSERT(MEROVANE_POINTS_SIZE == MEROVANE_GRID_MAX * MEROVANE_POINT_ROW_STRIDE, "points size");
MEROVANE_STATIC_ASSERT(MEROVANE_OFFSET_KEEP_MASK ==
                           MEROVANE_OFFSET_POINTS + MEROVANE_POINTS_SIZE + MEROVANE_GRID_MAX * MEROVANE_GRID_MAX * 25,
                       "keep mask offset");
MEROVANE_STATIC_ASSERT(MEROVANE_GRID_SIZE == MEROVANE_OFFSET_KEEP_MASK + MEROVANE_KEEP_MASK_SIZE, "grid size");

/*
 * Generates the surface into the grid record.
 *
 * path_holder: address of a host cell whose first, pointer-sized field points
 *   to the settings-file path, NUL-terminated UTF-16 (may be null or empty:
 *   the built-in defaults are used). Read only during the call.
 * grid: the host's record, at least MEROVANE_GRID_SIZE bytes. Written in
 *   place: Filled, RowCount, ColCount and the used block of Points; every
 *   other byte is left as the host set it.
 *
 * A path that names nothing (or a link to nothing, or a link loop) or names a
 * directory is no error: the call generates from the built-in defaults, as
 * for an empty path. A host that should tell its user about a mistyped or
 * missing settings file checks the path itself before the call.
 *
 * When an existing settings file cannot be read (no permission, locked by a
 * writer, not a regular file, 2 GiB or larger, not enough memory) nothing in
 * the record is changed, Filled included, and PluginErrKZ3 returns the
 * reason. Calls on different records may run concurrently.
 *
 * Locks on the settings file: the call opens the file, takes a shared POSIX
 * record lock over all of it without waiting (fcntl F_SETLK, F_RDLCK), reads
 * it and closes it. By POSIX rules, closing any descriptor of a file
 * releases every record lock the calling process holds on that file,
 * whichever descriptor took it. So a call drops the host process's own
 * record locks (fcntl F_SETLK / F_SETLKW, lockf) on its settings file, of
 * any type and range, and other processes may then lock and write it. A host
 * that keeps its settings file locked should use open file description locks
 * (fcntl F_OFD_SETLK, Linux) or flock() instead: they belong to the host's
 * own open file, and the library's close leaves them alone.
 * A record or open file description write lock of another process fails the
 * call ("... is locked by another process"); so does an F_OFD_SETLK write
 * lock of the host itself ("... is locked for writing by this process
 * itself"): release it, or hold a read lock, while calling. flock() locks
 * do not conflict with record locks on local file systems (NFS emulates them
 * with record locks, where they do).
 */
MEROVANE_EXPORT void MEROVANE_CALL PluginExecKZ3(const void *path_holder, void *grid);

/*
 * The message of the calling thread's most recent PluginExecKZ3 call if it
 * failed, NUL-terminated UTF-16 naming the settings file's absolute path and
 * the reason; null when that call succeeded or none was made. At most 1,023
 * code units: a longer path is shortened in its middle with an ellipsis
 * (U+2026). Valid until the thread's next PluginExecKZ3 call.
 */
MEROVANE_EXPORT const MerovaneUnit *MEROVANE_CALL PluginErrKZ3(void);

/* The display string, NUL-terminated UTF-16 in the library image: "Merovane",9 */
MEROVANE_EXPORT const MerovaneUnit *MEROVANE_CALL PluginNameKZ3(void);

/*
 * Fills the identification record: four addresses of constant UTF-16
 * strings (tag, code, key, ident), a 32-bit zero and the date stamp (days
 * since 30 December 1899, time of day as the fraction). Writes exactly these
 * six cells. Returns false (0).
 */
MEROVANE_EXPORT uint8_t MEROVANE_CALL PluginRgstKZ3(const MerovaneUnit **tag_out, const MerovaneUnit **code_out,
                                                    const MerovaneUnit **key_out, const MerovaneUnit **ident_out,
                                                    int32_t *value_out, double *date_out);

/* Function-pointer types for hosts that resolve the exports by name. */
typedef void(MEROVANE_CALL *MerovaneExecFn)(const void *, void *);
typedef const MerovaneUnit *(MEROVANE_CALL *MerovaneErrFn)(void);
typedef const MerovaneUnit *(MEROVANE_CALL *MerovaneNameFn)(void);
typedef uint8_t(MEROVANE_CALL *MerovaneRgstFn)(const MerovaneUnit **, const MerovaneUnit **, const MerovaneUnit **,
                                               const MerovaneUnit **, int32_t *, double *);

#ifdef __cplusplus
}
#endif

#endif /* MEROVANE_H */
