#!/usr/bin/env bash
# Builds Merovane and runs the host stand-in; arguments go to `merovane`
# (none: generate the default ring).
set -euo pipefail
cd "$(dirname "$0")/.."
scripts/install-deps.sh
cmake -S . -B build -DCMAKE_BUILD_TYPE=Release >/dev/null
cmake --build build -j"$(nproc)" >/dev/null
exec build/bin/merovane "$@"
