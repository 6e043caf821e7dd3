#!/usr/bin/env bash
# Installs the independent checkers the mesh tests run against the files the
# host writes: Debian's admesh (STL closure) and the Khronos glTF validator
# (npm), the latter into BUILD_DIR/mesh-tools so that nothing outside the
# build folder changes. Usage: scripts/test-mesh.sh BUILD_DIR
set -euo pipefail
build_dir=${1:?usage: scripts/test-mesh.sh BUILD_DIR}
validator_version=2.0.0-dev.3.10

"$(dirname "$0")/install-deps.sh" node mesh-checkers

tools="$build_dir/mesh-tools"
installed="$tools/node_modules/gltf-validator/package.json"
if ! { [ -f "$installed" ] && grep -q "\"version\": \"$validator_version\"" "$installed"; }; then
  mkdir -p "$tools"
  npm install --prefix "$tools" --no-audit --no-fund --no-save --silent "gltf-validator@$validator_version"
fi
echo "mesh checkers: $(admesh --version 2>&1 | head -1), node $(node --version), gltf-validator $validator_version"
