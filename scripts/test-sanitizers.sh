#!/usr/bin/env bash
# Builds the project with g++ under AddressSanitizer and
# UndefinedBehaviorSanitizer and runs every test (the live view's browser
# test included), then under ThreadSanitizer and runs the thread tests: the
# test programs marked THREADS in tests/CMakeLists.txt, whose tests carry the
# ctest label "threads". Any sanitizer report fails the test that caused it.
#
#   scripts/test-sanitizers.sh [BUILD_DIR]    (default: build-sanitizers)
#
# The two builds are BUILD_DIR/asan and BUILD_DIR/tsan (the presets asan and tsan).
set -euo pipefail
. "$(dirname "$0")/lib.sh"
build="$(build_dir build-sanitizers "${1:-}")"
cd "$repo_root"

# Leaks are reported for our code and for what it holds; fontconfig (under
# cairo's captions in the host's pictures) keeps its configuration until
# FcFini, which cairo never calls, and that is not ours to free. The C
# library keeps the search list it builds from LOCPATH (the tests' locales
# in the build tree) for the life of the process. lib3mf 1.8.1's reader,
# which the tests read 3MF files back with, leaves 480 bytes of libzip's
# behind per archive read (a bare read and release shows it).
mkdir -p "$build/asan"
printf 'leak:libfontconfig.so\nleak:argz_add_sep\nleak:libzip.so\n' >"$build/asan/lsan.supp"
export LSAN_OPTIONS="suppressions=$build/asan/lsan.supp:print_suppressions=0"
# intercept_tls_get_addr=0: the leak checker of g++ 12's runtime misreads the
# dynamic TLS blocks of glibc 2.36 and crashes at exit in programs that load
# several libraries with thread-local data (the host with cairo); leaks held
# only in such blocks are then reported instead, which errs on the safe side.
export ASAN_OPTIONS="detect_leaks=1:intercept_tls_get_addr=0:detect_stack_use_after_return=1:check_initialization_order=1:strict_init_order=1"
export UBSAN_OPTIONS="print_stacktrace=1:halt_on_error=1"
# Debian's cpp-httplib (under the live view's server) is a shared library
# built without ThreadSanitizer: the memory functions it calls are seen, its
# own synchronisation (function-local statics) is not, so its reads of its
# own tables look like races. Calls from it are left out; ours are checked.
mkdir -p "$build/tsan"
printf 'called_from_lib:libcpp-httplib.so\n' >"$build/tsan/tsan.supp"
export TSAN_OPTIONS="halt_on_error=1:second_deadlock_stack=1:suppressions=$build/tsan/tsan.supp"

echo "== AddressSanitizer + UndefinedBehaviorSanitizer: every test"
configure asan "$build/asan"
cmake --build "$build/asan"
scripts/install-test-tools.sh "$build/asan" >/dev/null   # the checkers the mesh tests run
run_ctest --test-dir "$build/asan" --output-on-failure
# The live view's server under a real browser's requests (its event stream,
# edits, downloads, refusals); a report ends the server with a failing
# status, which the test checks.
scripts/test-view.sh "$build/asan"

echo "== ThreadSanitizer: the thread tests"
configure tsan "$build/tsan"
# Only the thread tests' programs (and what they load) are built here.
cmake --build "$build/tsan" --target merovane_thread_tests
run_ctest --test-dir "$build/tsan" --output-on-failure --label-regex '^threads$' --no-tests=error
