#!/usr/bin/env bash
# Builds Merovane and runs the benchmarks (bench/): the generation against
# its floor, the cold first call, the host's mesh, then the goals' ratios
# from this run's medians. Not part of the tests. Arguments go to the
# benchmark program (e.g. --benchmark_filter=WholeCall).
set -euo pipefail
cd "$(dirname "$0")/.."
scripts/install-deps.sh
build=${MEROVANE_BENCH_BUILD:-build}
cmake --preset x86-64-linux -B "$build" -DMEROVANE_BUILD_BENCHMARKS=ON >/dev/null
cmake --build "$build" -j"$(nproc)" --target merovane_bench >/dev/null
exec "$build/bin/merovane_bench" --benchmark_repetitions=9 --benchmark_enable_random_interleaving=true \
  --benchmark_report_aggregates_only=true "$@"
