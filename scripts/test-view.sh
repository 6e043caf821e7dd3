#!/usr/bin/env bash
# The live view in a real browser: installs puppeteer-core from npm into
# BUILD_DIR/view-tools (nothing outside the build folder changes) and runs
# tests/view_browser_test.mjs against BUILD_DIR's merovane, in Debian's
# chromium, headless; then measures how soon a save shows in the page
# (bench/view_latency.mjs). Usage: scripts/test-view.sh BUILD_DIR
set -euo pipefail
build_dir=${1:?usage: scripts/test-view.sh BUILD_DIR}
cd "$(dirname "$0")/.."
# The newest puppeteer-core that runs on Debian 12's node (18 and later).
puppeteer_version=24.8.2

"$(dirname "$0")/install-deps.sh" node view

tools="$build_dir/view-tools"
if ! grep -qs "\"version\": \"$puppeteer_version\"" "$tools/node_modules/puppeteer-core/package.json"; then
  mkdir -p "$tools"
  npm install --prefix "$tools" --no-audit --no-fund --no-save --silent "puppeteer-core@$puppeteer_version"
fi
echo "view test: $(chromium --version 2>/dev/null | head -1), node $(node --version), puppeteer-core $puppeteer_version"
node tests/view_browser_test.mjs "$build_dir"
# The figure the README quotes: a save on disk to the new shape on screen,
# 50 saves (printed, not checked: the machine is shared and noisy).
node bench/view_latency.mjs "$build_dir" 50
