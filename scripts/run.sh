#!/usr/bin/env bash
# Builds what `merovane` runs (the library, the program and its heavy module:
# no tests, no benchmarks) in build/ and runs it; arguments go to
# `merovane`. With none it writes the default ring as out/defaults.glb and
# out/defaults.png (out/ under the current folder) and prints a summary.
#
# With nothing to rebuild it costs little more than the program itself: the
# packages are checked again only when the package database or their list
# changed since the last check passed, build/ is configured only the first
# time (after that the build reconfigures itself when a CMakeLists.txt
# changes), and Ninja finds nothing to do at once.
set -euo pipefail
. "$(dirname "$0")/lib.sh"
build="$repo_root/build"
packages_checked="$build/.packages-checked"
if ! [ "$packages_checked" -nt /var/lib/dpkg/status ] || ! [ "$packages_checked" -nt "$repo_root/scripts/install-deps.sh" ]; then
  "$repo_root/scripts/install-deps.sh"
  mkdir -p "$build"
  touch "$packages_checked"
fi
if ! configured "$build"; then
  echo "configuring $build (the first time only)"
  configure x86-64-linux "$build"
fi
cmake --build "$build" --target Merovane merovane merovane_heavy
exec "$build/bin/merovane" "$@"
