#!/usr/bin/env bash
# Builds the project with g++ under AddressSanitizer and
# UndefinedBehaviorSanitizer and runs every test, then under ThreadSanitizer
# and runs the thread tests (those whose names contain "Thread"). Any
# sanitizer report fails the test that caused it.
#
#   SANITIZE_BUILD_DIR  prefix of the build folders (default build):
#                       <prefix>-asan and <prefix>-tsan
set -euo pipefail
cd "$(dirname "$0")/.."

prefix="${SANITIZE_BUILD_DIR:-build}"
. scripts/lib.sh
werror="$(merovane_werror)"
jobs="$(nproc)"

# The presets asan and tsan (CMakePresets.json) in the given folders.
configure() {  # build folder, preset
  cmake --preset "$2" -B "$1" -DMEROVANE_WERROR="$werror" >/dev/null
}

# Leaks are reported for our code and for what it holds; fontconfig (under
# cairo's captions in the host's pictures) keeps its configuration until
# FcFini, which cairo never calls, and that is not ours to free. The C
# library keeps the search list it builds from LOCPATH (the tests' locales
# in the build tree) for the life of the process. lib3mf 1.8.1's reader,
# which the tests read 3MF files back with, leaves 480 bytes of libzip's
# behind per archive read (a bare read and release shows it).
mkdir -p "$prefix-asan"
printf 'leak:libfontconfig.so\nleak:argz_add_sep\nleak:libzip.so\n' >"$prefix-asan/lsan.supp"
export LSAN_OPTIONS="suppressions=$(cd "$prefix-asan" && pwd)/lsan.supp:print_suppressions=0"
# intercept_tls_get_addr=0: the leak checker of g++ 12's runtime misreads the
# dynamic TLS blocks of glibc 2.36 and crashes at exit in programs that load
# several libraries with thread-local data (the host with cairo); leaks held
# only in such blocks are then reported instead, which errs on the safe side.
export ASAN_OPTIONS="detect_leaks=1:intercept_tls_get_addr=0:detect_stack_use_after_return=1:check_initialization_order=1:strict_init_order=1"
export UBSAN_OPTIONS="print_stacktrace=1:halt_on_error=1"
export TSAN_OPTIONS="halt_on_error=1:second_deadlock_stack=1"

echo "== AddressSanitizer + UndefinedBehaviorSanitizer: every test"
configure "$prefix-asan" asan
cmake --build "$prefix-asan" -j"$jobs"
# The mesh tests' checkers live in the build folder: share the main build's.
if [ -d "$prefix/mesh-tools" ]; then
  rm -rf "$prefix-asan/mesh-tools"
  ln -s "$(cd "$prefix/mesh-tools" && pwd)" "$prefix-asan/mesh-tools"
else
  bash scripts/test-mesh.sh "$prefix-asan" >/dev/null
fi
ctest --test-dir "$prefix-asan" --output-on-failure -j"$jobs"
# The live view's server under a real browser's requests (its event stream,
# edits, downloads, refusals), with the main build's puppeteer-core; a
# report ends the server with a failing status, which the test checks.
if [ -d "$prefix/view-tools" ]; then
  ln -sfn "$(cd "$prefix/view-tools" && pwd)" "$prefix-asan/view-tools"
  node tests/view_browser_test.mjs "$prefix-asan"
fi

echo "== ThreadSanitizer: the thread tests"
configure "$prefix-tsan" tsan
# Only the test programs whose sources hold a thread test are built here
# (with the library they load): the target's build rules name its sources.
thread_targets=()
while read -r source; do
  for rules in "$prefix-tsan"/tests/CMakeFiles/*.dir/build.make; do
    target="$(basename "$(dirname "$rules")" .dir)"
    if grep -q "$(pwd)/$source" "$rules" && [[ " ${thread_targets[*]} " != *" $target "* ]]; then
      thread_targets+=("$target")
    fi
  done
done < <(grep -lE '^TEST(_F|_P)?\(.*Thread' tests/*.cpp || true)
if ((${#thread_targets[@]} == 0)); then
  echo "no thread tests"
  exit 0
fi
cmake --build "$prefix-tsan" -j"$jobs" --target "${thread_targets[@]}"
ctest --test-dir "$prefix-tsan" --output-on-failure -j"$jobs" -R Thread
