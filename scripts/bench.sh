#!/usr/bin/env bash
# Builds Merovane and runs a benchmark (bench/); not part of the tests.
#
#   scripts/bench.sh [BUILD_DIR] [BENCHMARK_OPTION...]    (default: build)
#       the generation against its floor, the cold first call, the host's
#       mesh and the watch, then the goals' ratios from this run's medians;
#       options go to the benchmark program (e.g. --benchmark_filter=WholeCall)
#   scripts/bench.sh [BUILD_DIR] view [SAVES]
#       how soon a save of the settings file shows in the live view: from the
#       rename over the file until the frame with the new shape is on screen,
#       in headless chromium, over SAVES saves (default 50)
#   scripts/bench.sh [BUILD_DIR] peer
#       three.js building the same grid (new TorusKnotGeometry(1, 0.4, 32, 32,
#       2, 3) in node) against our whole call, and the call with the host's
#       in-memory mesh, in one run, with the ratios; MEROVANE_BENCH_CPU=<n>
#       runs both on that one core (taskset), so that on a busy machine both
#       sides share the same core's load; and the Python package's
#       generate(path) + .mesh() against the same in C++ (GenerateSurface)
set -euo pipefail
. "$(dirname "$0")/lib.sh"
build_arg=""
if (($#)) && [[ "$1" != -* && "$1" != view && "$1" != peer ]]; then build_arg="$1"; shift; fi
build="$(build_dir build "$build_arg")"
mode=generation
if (($#)) && [[ "$1" == view || "$1" == peer ]]; then mode="$1"; shift; fi
cd "$repo_root"

scripts/install-deps.sh
configure x86-64-linux "$build" -DMEROVANE_BUILD_BENCHMARKS=ON
repetitions=(--benchmark_repetitions=9 --benchmark_report_aggregates_only=true)

case "$mode" in
  generation)
    cmake --build "$build" --target merovane_bench >/dev/null
    exec "$build/bin/merovane_bench" "${repetitions[@]}" --benchmark_enable_random_interleaving=true "$@"
    ;;
  view)
    cmake --build "$build" --target merovane >/dev/null
    scripts/install-test-tools.sh "$build" >/dev/null
    # Printed, not checked: a shared machine is noisy.
    exec node bench/view_latency.mjs "$build" "${1:-50}"
    ;;
  peer)
    cmake --build "$build" --target merovane_bench merovane_python_package >/dev/null
    scripts/install-test-tools.sh "$build" >/dev/null   # three.js, the version the mesh tests load files with
    pin=()
    if [ -n "${MEROVANE_BENCH_CPU:-}" ]; then pin=(taskset -c "$MEROVANE_BENCH_CPU"); fi
    results="$(mktemp)"
    trap 'rm -f "$results"' EXIT
    "${pin[@]}" node bench/peer.mjs "$build/mesh-tools/node_modules/three/build/three.module.js" 9 | tee -a "$results"
    "${pin[@]}" "$build/bin/merovane_bench" \
      --benchmark_filter='^(WholeCall/round/33x33|Host/WholeCallAndMeshBuild|Host/GenerateSurface)$' \
      "${repetitions[@]}" | tee -a "$results"
    PYTHONPATH="$build/python" "${pin[@]}" /usr/bin/python3 bench/python_bench.py examples/defaults.ini 9 |
      tee -a "$results"

    median() { awk -v name="$1" '$1 == "median" && $2 == name { print $3 }' "$results"; }
    three=$(median three/TorusKnotGeometry)
    ours=$(median WholeCall/round/33x33)
    ours_mesh=$(median Host/WholeCallAndMeshBuild)
    surface=$(median Host/GenerateSurface)
    python=$(median python/GenerateAndMesh)
    python_mapping=$(median python/GenerateAndMesh/mapping)
    echo
    echo "Against three.js, from the medians of this run (goal: faster by at least the factor given):"
    awk -v three="$three" -v ours="$ours" -v mesh="$ours_mesh" -v surface="$surface" -v python="$python" \
      -v python_mapping="$python_mapping" 'BEGIN {
      r = three / ours
      printf "  three.js %.3f us / our whole call %.3f us = %.2fx faster (goal >= 4) %s\n", three / 1e3, ours / 1e3, r, (r >= 4 ? "met" : "NOT MET")
      if (mesh != "") {
        m = three / mesh
        printf "  three.js %.3f us / our call + host mesh build %.3f us = %.2fx faster (goal >= 3) %s\n",
          three / 1e3, mesh / 1e3, m, (m >= 3 ? "met" : "NOT MET")
      }
      if (python != "" && surface != "") {
        printf "  Python generate(path) + .mesh() %.3f us / the same in C++ %.3f us: the binding adds %.3f us (%.0f%%)\n",
          python / 1e3, surface / 1e3, (python - surface) / 1e3, 100 * (python - surface) / surface
        printf "  three.js %.3f us / Python generate(path) + .mesh() %.3f us = %.2fx; from a mapping %.3f us = %.2fx\n",
          three / 1e3, python / 1e3, three / python, python_mapping / 1e3, three / python_mapping
      }
    }'
    ;;
esac
