#!/usr/bin/env bash
# Installs what the tests run beside a build, besides the compiler's
# packages: Debian's admesh (STL closure) and chromium, and from npm, into
# the build folder so that nothing outside it changes, the Khronos glTF
# validator and three.js (its glTF and OBJ loaders, as a web page loads the
# files) in BUILD_DIR/mesh-tools, and puppeteer-core (which drives the
# headless chromium of the live view's browser test and its benchmark) in
# BUILD_DIR/view-tools. Does nothing when all of it is there.
#
#   scripts/install-test-tools.sh [BUILD_DIR]    (default: build)
set -euo pipefail
. "$(dirname "$0")/lib.sh"
build="$(build_dir build "${1:-}")"
validator_version=2.0.0-dev.3.10
three_version=0.187.0
# The newest puppeteer-core that runs on Debian 12's node (18 and later).
puppeteer_version=24.8.2

"$repo_root/scripts/install-deps.sh" node mesh-checkers view

# npm_install FOLDER NAME@VERSION...: installs the packages into FOLDER unless
# each is there at its version. A package npm already holds in its cache (a
# second build folder) is taken from there.
npm_install() {
  local folder="$1" package missing=0
  shift
  for package in "$@"; do
    grep -qs "\"version\": \"${package##*@}\"" "$folder/node_modules/${package%@*}/package.json" || missing=1
  done
  ((missing)) || return 0
  mkdir -p "$folder"
  npm install --prefix "$folder" --prefer-offline --no-audit --no-fund --no-save --silent "$@"
}
npm_install "$build/mesh-tools" "gltf-validator@$validator_version" "three@$three_version"
npm_install "$build/view-tools" "puppeteer-core@$puppeteer_version"
echo "test tools in $build: $(admesh --version 2>&1 | head -1), node $(node --version)," \
  "gltf-validator $validator_version, three.js $three_version, puppeteer-core $puppeteer_version, $(chromium --version 2>/dev/null | head -1)"
