#!/usr/bin/env bash
# Redraws the pictures README.md and docs/formats.md show, from the example
# settings, with the merovane built in BUILD_DIR (default: build).
set -euo pipefail
root="$(cd "$(dirname "$0")/.." && pwd)"
merovane="$root/${1:-build}/bin/merovane"
cd "$root"
"$merovane" preview -o docs/ring.png --pixels 480 --grid
"$merovane" preview examples/trefoil.ini -o docs/trefoil.png --pixels 480
"$merovane" preview examples/twisted-square.ini -o docs/twisted-square.png --pixels 480
"$merovane" gallery examples/*.ini -o docs/gallery.png --pixels 300
# The live view, in headless chromium (puppeteer-core: scripts/install-test-tools.sh installs it).
node docs/make-view-picture.mjs "${1:-build}"
