# Shared by the scripts (source it): running a command as root, and the
# configuration every build of the project shares.

# Runs its arguments as root: directly when we are root, else through sudo.
as_root() {
  if [ "$(id -u)" -eq 0 ]; then "$@"; else sudo "$@"; fi
}

# Warnings are errors in CI (CI=true), plain warnings elsewhere: ON or OFF,
# for -DMEROVANE_WERROR.
merovane_werror() {
  if [ "${CI:-}" = "true" ]; then echo ON; else echo OFF; fi
}
