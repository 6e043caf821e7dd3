#!/usr/bin/env bash
# Opens every mesh format of every example in real programs, Blender
# (headless) and MeshLab (meshlabserver under Xvfb), with their default
# import settings, and checks faces, closure, parts, which way is up and the
# sign of the volume, in the grid's units; then slices every example at the
# default printing size with PrusaSlicer's command line (--info: manifold,
# one part, 60 mm, the .stl's and the .3mf's volumes alike; --export-gcode
# from both, with supports for a shape that rests on an edge) and renders
# it with f3d offscreen (the .obj golden brown, a .gltf named "my ring.gltf"
# drawn), plain and smoothed (scripts/clients/).
# Prints a table for each; exits non-zero when a file reads wrongly. Not
# part of the test command: Blender is large.
# Installs the group "clients" of scripts/install-deps.sh when missing.
#
#   scripts/test-clients.sh [BUILD_DIR]    (default: build)
set -euo pipefail
. "$(dirname "$0")/lib.sh"
build="$(build_dir build "${1:-}")"
cd "$repo_root"
scripts/install-deps.sh build clients
configure x86-64-linux "$build"
cmake --build "$build" --target merovane >/dev/null
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
# Debian's own Python, whose numpy Blender's glTF importer finds (another Python
# first on PATH would hand Blender its environment).
status=0
/usr/bin/python3 scripts/clients/check_clients.py "$build/bin/merovane" "$work" "$repo_root"/examples/*.ini || status=1
echo
/usr/bin/python3 scripts/clients/check_print_clients.py "$build/bin/merovane" "$work" "$repo_root"/examples/*.ini ||
  status=1
exit "$status"
