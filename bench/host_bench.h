// The host stand-in's mesh benchmarks (built when the host is).
#pragma once

namespace bench {
void RegisterHostBenchmarks();
}
