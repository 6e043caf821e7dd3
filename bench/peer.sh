#!/usr/bin/env bash
# Our generation against three.js building the same grid, in one run: installs
# the npm package three into a temporary folder, times
# new TorusKnotGeometry(1, 0.4, 32, 32, 2, 3) in node, times our whole
# PluginExecKZ3 call (and the call plus the host's in-memory mesh) with
# merovane_bench, and prints the ratios. Needs node and npm (Debian: nodejs,
# npm; installed here when missing) and the registry.
# MEROVANE_BENCH_CPU=<n> runs both on that one core (taskset), so that on a
# busy machine both sides share the same core's load.
set -euo pipefail
cd "$(dirname "$0")/.."
three_version=${THREE_VERSION:-0.187.0}
build=${MEROVANE_BENCH_BUILD:-build}

scripts/install-deps.sh build node
cmake --preset x86-64-linux -B "$build" -DMEROVANE_BUILD_BENCHMARKS=ON >/dev/null
cmake --build "$build" -j"$(nproc)" --target merovane_bench >/dev/null

peer=$(mktemp -d)
trap 'rm -rf "$peer"' EXIT
npm install --prefix "$peer" --no-audit --no-fund --silent "three@$three_version" >/dev/null

pin=()
if [ -n "${MEROVANE_BENCH_CPU:-}" ]; then pin=(taskset -c "$MEROVANE_BENCH_CPU"); fi

results=$(mktemp)
trap 'rm -rf "$peer" "$results"' EXIT
"${pin[@]}" node bench/peer.mjs "$peer/node_modules/three/build/three.module.js" 9 | tee -a "$results"
"${pin[@]}" "$build/bin/merovane_bench" --benchmark_filter='^(WholeCall/round/33x33|Host/WholeCallAndMeshBuild)$' \
  --benchmark_repetitions=9 --benchmark_report_aggregates_only=true | tee -a "$results"

median() { awk -v name="$1" '$1 == "median" && $2 == name { print $3 }' "$results"; }
three=$(median three/TorusKnotGeometry)
ours=$(median WholeCall/round/33x33)
ours_mesh=$(median Host/WholeCallAndMeshBuild)
echo
echo "Against three.js, from the medians of this run (goal: faster by at least the factor given):"
awk -v three="$three" -v ours="$ours" -v mesh="$ours_mesh" 'BEGIN {
  r = three / ours
  printf "  three.js %.3f us / our whole call %.3f us = %.2fx faster (goal >= 4) %s\n", three / 1e3, ours / 1e3, r, (r >= 4 ? "met" : "NOT MET")
  if (mesh != "") {
    m = three / mesh
    printf "  three.js %.3f us / our call + host mesh build %.3f us = %.2fx faster (goal >= 3) %s\n",
      three / 1e3, mesh / 1e3, m, (m >= 3 ? "met" : "NOT MET")
  }
}'
