// Following the settings file: how long a save takes to be noticed, and one
// value written into the file (built when the host is).
#pragma once

namespace bench {
void RegisterWatchBenchmarks();
}
