#!/usr/bin/env bash
# Builds Merovane and runs every test. Everything the stages need is
# installed first, in one step, so that no stage changes the system under a
# later one.
set -euo pipefail
cd "$(dirname "$0")/.."
. scripts/lib.sh
scripts/install-deps.sh --tests
bash scripts/test-mesh.sh build   # the checkers the mesh tests run (admesh; the glTF validator, into build/)
cmake --preset x86-64-linux -DMEROVANE_WERROR="$(merovane_werror)"
cmake --build build -j"$(nproc)"
ctest --test-dir build --output-on-failure -j"$(nproc)"
bash scripts/test-view.sh build   # the live view in headless chromium (puppeteer-core from npm, into build/)
bash scripts/test-32bit.sh build   # the 32-bit x86 (stdcall) build, compared with this one
bash scripts/test-sanitizers.sh   # the whole suite under ASan+UBSan, the thread tests under TSan
bash scripts/test-fuzz.sh   # each libFuzzer target for about a minute
