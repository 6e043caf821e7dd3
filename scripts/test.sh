#!/usr/bin/env bash
# Builds Merovane and runs every test. Everything the stages need is
# installed first, in one step, so that no stage changes the system under a
# later one. Each stage builds in its own folder (its script's default):
# build (x86-64, every test), build-x86-32, build-sanitizers, build-fuzz.
#
# Every stage runs, whatever the one before it gave; the last line sums them
# all: "N passed, N failed" (exit status 1 when any failed).
set -euo pipefail
. "$(dirname "$0")/lib.sh"
cd "$repo_root"
scripts/install-deps.sh --tests
scripts/install-test-tools.sh build   # the mesh checkers and the browser driver (npm, into build/)

passed=0
failed=0
# stage COMMAND...: runs one stage, its output shown as it comes and counted:
# ctest's summary line, and the "NAME: passed" or "NAME: FAILED" line of each
# test that is not ctest's (the browser test, each fuzzer). A stage that fails
# with no failed test to show for it (its build, say) counts as one failed.
stage() {
  local name="$*" log status=0 counts
  log="$(mktemp)"
  "$@" | tee "$log" || status=$?
  counts="$(awk '
    /^[0-9]+% tests passed, [0-9]+ tests failed out of [0-9]+$/ { ok += $NF - $4; bad += $4; next }
    /^[^ [].*: passed(,.*)?$/ { ok++ }
    /^[^ [].*: FAILED(,.*)?$/ { bad++ }
    END { print ok + 0, bad + 0 }' "$log")"
  rm -f "$log"
  set -- $counts
  ((status == 0 || $2 > 0)) || { echo "test.sh: $name failed before its tests could say" >&2; set -- "$1" 1; }
  passed=$((passed + $1))
  failed=$((failed + $2))
}
x86_64_suite() {
  configure x86-64-linux build && cmake --build build && run_ctest --test-dir build --output-on-failure
}

stage x86_64_suite
stage scripts/test-view.sh build        # the live view in headless chromium
stage scripts/test-32bit.sh             # the 32-bit x86 (stdcall) build, compared with build/
stage scripts/test-sanitizers.sh        # the whole suite under ASan+UBSan, the thread tests under TSan
stage scripts/test-fuzz.sh              # each libFuzzer target for about a minute
echo "$passed passed, $failed failed"
((failed == 0))
