#!/usr/bin/env bash
# Builds Merovane in build/ and runs the host stand-in; arguments go to
# `merovane`. With none it writes the default ring as out/defaults.glb and
# out/defaults.png (out/ under the current folder) and prints a summary.
set -euo pipefail
. "$(dirname "$0")/lib.sh"
"$repo_root/scripts/install-deps.sh"
configure x86-64-linux "$repo_root/build"
cmake --build "$repo_root/build" >/dev/null
exec "$repo_root/build/bin/merovane" "$@"
