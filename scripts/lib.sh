# shellcheck shell=bash
# Shared by the scripts (source it): running a command as root, the number
# of parallel jobs, configuring a build folder from a CMake preset, and
# running ctest.
#
# Every stage script takes its build folder the same way: an optional first
# argument BUILD_DIR (from the current folder), with the stage's default, a
# folder in the repository's top folder, named at the top of the script.

repo_root="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"

# Runs its arguments as root: directly when we are root, else through sudo.
as_root() {
  if [ "$(id -u)" -eq 0 ]; then "$@"; else sudo "$@"; fi
}

# build_dir DEFAULT [BUILD_DIR]: the absolute path of BUILD_DIR when given,
# else of DEFAULT in the repository's top folder.
build_dir() {
  if [ -n "${2:-}" ]; then realpath -m -- "$2"; else echo "$repo_root/$1"; fi
}

# Parallel jobs of `cmake --build` and `ctest`: CMake's own variables, which
# default here to this machine's cores.
export CMAKE_BUILD_PARALLEL_LEVEL="${CMAKE_BUILD_PARALLEL_LEVEL:-$(nproc)}"
export CTEST_PARALLEL_LEVEL="${CTEST_PARALLEL_LEVEL:-$CMAKE_BUILD_PARALLEL_LEVEL}"

# configured DIR: whether DIR holds a generated build system, which
# `cmake --build` keeps up to date itself.
configured() {
  [ -f "$1/CMakeCache.txt" ] && { [ -f "$1/Makefile" ] || [ -f "$1/build.ninja" ]; }
}

# configure PRESET DIR [CMAKE_ARG...]
# Configures the build folder DIR from the configure preset PRESET of
# CMakePresets.json, with the further CMake arguments given. Warnings are
# errors in CI (CI=true) and plain warnings elsewhere, for every build alike.
# CMake's report is shown only when it fails.
configure() {
  local preset="$1" dir="$2" werror=OFF report
  shift 2
  [ "${CI:-}" = "true" ] && werror=ON
  if ! report="$(cmake -S "$repo_root" --preset "$preset" -B "$dir" \
    -DMEROVANE_WERROR="$werror" "$@" 2>&1)"; then
    printf '%s\n' "$report" >&2
    echo "configure: the preset $preset in $dir failed" >&2
    return 1
  fi
}

# run_ctest CTEST_ARG...: ctest with a line per test that is not padded:
# ctest fills every test's line with dots to the longest name's width, and
# the names of the discovered GoogleTest cases run past 100 characters.
run_ctest() {
  ctest "$@" | sed -u -E '/^ *[0-9]+\/[0-9]+ Test +#[0-9]+: /s/ \.{2,}/ /'
}
