#!/usr/bin/env bash
# Installs from Debian's packages what Merovane needs, in one step; does
# nothing when everything is already there.
#
#   scripts/install-deps.sh            building the library and the host (the run command)
#   scripts/install-deps.sh --tests    everything the whole test command needs
#   scripts/install-deps.sh GROUP...   the named groups: build x86-32 fuzz node mesh-checkers docs view python clients
#
# The group clients (Blender, MeshLab, PrusaSlicer, f3d, Xvfb) serves
# scripts/test-clients.sh only: it is large, so the test command leaves it
# out (it takes Blender in the group python, for the add-on's test).
#
# The test command installs everything before it builds anything, so that no
# stage changes the system under a later one (installing the i386 C library,
# say, can upgrade the C library and rebuild the system's locales).
set -euo pipefail
here="$(dirname "$0")"
. "$here/lib.sh"

build=(
  g++ cmake make ninja-build pkg-config
  libicu-dev            # Unicode case mapping and strict UTF-8
  libgtest-dev libgmock-dev libbenchmark-dev
  libcli11-dev libassimp-dev libcairo2-dev   # the host stand-in
  libtinygltf-dev lib3mf-dev   # its glTF and 3MF writers
  libzip-dev            # a 3MF's record part read alone (lib3mf's own ZIP library)
  libcgal-dev libgmp-dev libmpfr-dev   # its exact self-intersection check
  libboost-dev          # the smoothed surface: Boost.Math's interpolators
  fonts-dejavu-core     # the gallery's captions
  nlohmann-json3-dev    # the host: explain --json
  libcpp-httplib-dev libjs-three   # the live view: its server, and the three.js its page loads
  libssl-dev            # the settings file's fingerprints (SHA-256) when the host edits it
  locales               # the locale sources the tests compile into the build tree
  python3-dev pybind11-dev python3-numpy   # the Python package (python/) for Debian's python3
)
x86_32=(g++-multilib libicu-dev:i386 qemu-user)   # the 32-bit stage (qemu where the kernel lacks 32-bit support)
fuzz=(clang-14 libclang-rt-14-dev)                # libFuzzer and the sanitizer runtimes
mesh_checkers=(admesh unzip)                      # STL closure, a look inside .3mf (and node: the glTF validator, three.js)
docs=(groff-base man-db)                          # the man page's check: rendered without warnings
view=(chromium fonts-dejavu-core)                 # the live view's browser test: headless chromium (and puppeteer-core from npm)
python=(python3-pytest blender libegl1)          # the Python package's tests, and the Blender add-on's in Blender (which opens libEGL without depending on it)
# scripts/test-clients.sh: the files opened in real programs (numpy: Blender's
# glTF importer; PIL: the colours of f3d's pictures)
clients=(blender libegl1 python3-numpy meshlab prusa-slicer f3d python3-pil xvfb xauth)

groups=("$@")
((${#groups[@]})) || groups=(build)
[ "${groups[*]}" = "--tests" ] && groups=(build x86-32 fuzz node mesh-checkers docs view python)

packages=()
for group in "${groups[@]}"; do
  case "$group" in
    build) packages+=("${build[@]}") ;;
    x86-32) packages+=("${x86_32[@]}") ;;
    fuzz) packages+=("${fuzz[@]}") ;;
    mesh-checkers) packages+=("${mesh_checkers[@]}") ;;
    docs) packages+=("${docs[@]}") ;;
    view) packages+=("${view[@]}") ;;
    python) packages+=("${python[@]}") ;;
    clients) packages+=("${clients[@]}") ;;
    node)
      # node and npm, for the checkers and benchmarks fetched from npm's
      # registry (over TLS: ca-certificates); a machine may have its own node.
      packages+=(ca-certificates)
      command -v node >/dev/null || packages+=(nodejs)
      command -v npm >/dev/null || packages+=(npm)
      ;;
    *) echo "install-deps.sh: unknown group \"$group\" (build, x86-32, fuzz, node, mesh-checkers, docs, view, python, clients or --tests)" >&2; exit 2 ;;
  esac
done

if [[ " ${packages[*]} " == *":i386 "* ]] && ! dpkg --print-foreign-architectures | grep -qx i386; then
  as_root dpkg --add-architecture i386
  as_root apt-get update -qq
fi
"$here/apt-install.sh" "${packages[@]}"
