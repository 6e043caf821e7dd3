#!/usr/bin/env bash
# Renders docs/blender.png again: the Blender add-on's test (Blender headless,
# Workbench) renders the trefoil into the build folder; this copies it into
# docs/.
#
#   scripts/blender-picture.sh [BUILD_DIR]    (default: build)
set -euo pipefail
. "$(dirname "$0")/lib.sh"
build="$(build_dir build "${1:-}")"
cd "$repo_root"
scripts/install-deps.sh build python
configure x86-64-linux "$build"
cmake --build "$build"
ctest --test-dir "$build" --output-on-failure -R '^blender_addon$'
cp "$build/blender.png" docs/blender.png
echo "docs/blender.png"
