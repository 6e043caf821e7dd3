#!/usr/bin/env bash
# Builds Merovane and runs every test. Everything the stages need is
# installed first, in one step, so that no stage changes the system under a
# later one. Each stage builds in its own folder (its script's default):
# build (x86-64, every test), build-x86-32, build-sanitizers, build-fuzz.
set -euo pipefail
. "$(dirname "$0")/lib.sh"
cd "$repo_root"
scripts/install-deps.sh --tests
scripts/install-test-tools.sh build   # the mesh checkers and the browser driver (npm, into build/)
configure x86-64-linux build
cmake --build build
ctest --test-dir build --output-on-failure
scripts/test-view.sh build        # the live view in headless chromium
scripts/test-32bit.sh             # the 32-bit x86 (stdcall) build, compared with build/
scripts/test-sanitizers.sh        # the whole suite under ASan+UBSan, the thread tests under TSan
scripts/test-fuzz.sh              # each libFuzzer target for about a minute
