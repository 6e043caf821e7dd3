#!/usr/bin/env bash
# Installs the independent checkers the mesh tests run against the files the
# host writes: Debian's admesh (STL closure), and from npm the Khronos glTF
# validator and three.js (its glTF and OBJ loaders, as a web page loads the
# files), these into BUILD_DIR/mesh-tools so that nothing outside the build
# folder changes. Usage: scripts/test-mesh.sh BUILD_DIR
set -euo pipefail
build_dir=${1:?usage: scripts/test-mesh.sh BUILD_DIR}
validator_version=2.0.0-dev.3.10
three_version=0.187.0

"$(dirname "$0")/install-deps.sh" node mesh-checkers

tools="$build_dir/mesh-tools"
has() { grep -qs "\"version\": \"$2\"" "$tools/node_modules/$1/package.json"; }
if ! has gltf-validator "$validator_version" || ! has three "$three_version"; then
  mkdir -p "$tools"
  npm install --prefix "$tools" --no-audit --no-fund --no-save --silent \
    "gltf-validator@$validator_version" "three@$three_version"
fi
echo "mesh checkers: $(admesh --version 2>&1 | head -1), node $(node --version), gltf-validator $validator_version, three.js $three_version"
