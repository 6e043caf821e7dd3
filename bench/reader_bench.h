// The reader's memory and time on large settings files.
#pragma once

namespace bench {
void RegisterReaderBenchmarks();
}
