#!/usr/bin/env bash
# Builds the 32-bit x86 configuration (the host's ABI: stdcall exports,
# 32-bit pointers) and runs its checks: the header in C and C++, the exported
# symbols, the stack discipline of every export, the installed package, and
# grid records byte-identical with an x86-64 build's.
#
#   scripts/test-32bit.sh [BUILD_DIR [REFERENCE_BUILD_DIR]]    (defaults: build-x86-32, build)
#
# REFERENCE_BUILD_DIR is an x86-64 build, already built, whose bin folder
# holds record_dump and libMerovane: the reference for the record comparison.
#
# Installs the i386 packages through Debian multiarch. Where the kernel does
# not run 32-bit programs, they run under qemu-i386 (Debian's qemu-user).
set -euo pipefail
. "$(dirname "$0")/lib.sh"
build="$(build_dir build-x86-32 "${1:-}")"
reference="$(build_dir build "${2:-}")/bin"
cd "$repo_root"
if [ ! -x "$reference/record_dump" ] || [ ! -f "$reference/libMerovane.so" ]; then
  echo "test-32bit.sh: no x86-64 build to compare with in ${reference%/bin} (build it first: scripts/test.sh does)" >&2
  exit 1
fi

# The compiler's 32-bit mode, the library's one dependency for i386, and
# qemu-i386 (nothing to do when the test command installed them already).
scripts/install-deps.sh x86-32

# Can this kernel run a 32-bit program?
probe_dir="$(mktemp -d)"
trap 'rm -rf "$probe_dir"' EXIT
printf 'int main(void) { return sizeof(void *) == 4 ? 0 : 1; }\n' >"$probe_dir/probe.c"
gcc -m32 "$probe_dir/probe.c" -o "$probe_dir/probe"
emulator=""
if "$probe_dir/probe" 2>/dev/null; then
  echo "32-bit programs run natively"
else
  "$(command -v qemu-i386)" "$probe_dir/probe"
  emulator="$(command -v qemu-i386)"
  echo "the kernel does not run 32-bit programs: running them under $emulator"
fi

configure x86-32-linux "$build" -DMEROVANE_REFERENCE_DIR="$reference" -DCMAKE_CROSSCOMPILING_EMULATOR="$emulator"
cmake --build "$build"
run_ctest --test-dir "$build" --output-on-failure
