#!/usr/bin/env bash
# The live view in a real browser: runs tests/view_browser_test.mjs against
# BUILD_DIR's merovane in Debian's chromium, headless, driven by
# puppeteer-core (installed into BUILD_DIR by scripts/install-test-tools.sh).
# How soon a save shows in the page is a benchmark: scripts/bench.sh view.
#
#   scripts/test-view.sh [BUILD_DIR]    (default: build, already built)
set -euo pipefail
. "$(dirname "$0")/lib.sh"
build="$(build_dir build "${1:-}")"
cd "$repo_root"
scripts/install-test-tools.sh "$build" >/dev/null
node tests/view_browser_test.mjs "$build"
