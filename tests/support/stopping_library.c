/*
 * A stand-in for libMerovane, loaded with --library, whose generation stops
 * the calling process (SIGSTOP) where the real one reads its settings file:
 * a test then finds the process at a known point, with everything it made
 * for the call (a private settings copy) in place, and sends it a signal.
 * Continued, the call fails with the message "Stop".
 */
#include <signal.h>

#include "merovane.h"

static const MerovaneUnit Name[] = {'S', 't', 'o', 'p', 0};

MEROVANE_EXPORT void MEROVANE_CALL PluginExecKZ3(const void *path_holder, void *grid) {
  (void)path_holder;
  (void)grid;
  raise(SIGSTOP);
}

MEROVANE_EXPORT const MerovaneUnit *MEROVANE_CALL PluginErrKZ3(void) { return Name; }

MEROVANE_EXPORT const MerovaneUnit *MEROVANE_CALL PluginNameKZ3(void) { return Name; }

MEROVANE_EXPORT uint8_t MEROVANE_CALL PluginRgstKZ3(const MerovaneUnit **tag_out, const MerovaneUnit **code_out,
                                                    const MerovaneUnit **key_out, const MerovaneUnit **ident_out,
                                                    int32_t *value_out, double *date_out) {
  *tag_out = *code_out = *key_out = *ident_out = Name;
  *value_out = 0;
  *date_out = 0;
  return 0;
}
