"""Times the Python package on the default ring: merovane.generate(path) and
.mesh(), and the same from a mapping, as `median NAME NANOSECONDS` lines like
merovane_bench's, for scripts/bench.sh peer.
Usage: /usr/bin/python3 python_bench.py SETTINGS.ini [REPETITIONS]
(the build's package on PYTHONPATH)."""

import sys
import time

import merovane


def timed(name, work, repetitions):
    # Warm up for about a second, then time batches of about 0.2 s each.
    calls, warm_until = 0, time.perf_counter_ns() + 1_000_000_000
    while time.perf_counter_ns() < warm_until:
        work()
        calls += 1
    batch = max(1, calls // 5)
    per_call = []
    for _ in range(repetitions):
        start = time.perf_counter_ns()
        for _ in range(batch):
            work()
        per_call.append((time.perf_counter_ns() - start) / batch)
    per_call.sort()
    print(f"median {name} {per_call[len(per_call) // 2]:.1f}")


def main():
    path = sys.argv[1]
    repetitions = int(sys.argv[2]) if len(sys.argv) > 2 else 9
    values = merovane.generate(path).settings
    print(f"Python {sys.version.split()[0]}, merovane from {merovane.__file__}")
    timed("python/GenerateAndMesh", lambda: merovane.generate(path).mesh(), repetitions)
    timed("python/GenerateAndMesh/mapping", lambda: merovane.generate(values).mesh(), repetitions)


main()
