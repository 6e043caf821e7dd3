#!/usr/bin/env bash
# Builds Merovane and runs the host stand-in; arguments go to `merovane`.
# With none it writes the default ring as out/defaults.glb and
# out/defaults.png (out/ under the current folder) and prints a summary.
set -euo pipefail
root="$(cd "$(dirname "$0")/.." && pwd)"
"$root/scripts/install-deps.sh"
cmake -S "$root" --preset x86-64-linux >/dev/null
cmake --build "$root/build" -j"$(nproc)" >/dev/null
exec "$root/build/bin/merovane" "$@"
