// How the program's heap treats freed memory.
#pragma once

// Keeps freed memory in the process for the next allocation rather than
// handing it back to the system at once. A mesh build allocates and frees a
// few megabytes (a smoothed surface's grid, welds, normals, vertices); given
// back after every build, the next one (the live view's next edit, the
// gallery's next picture) meets every page anew, and those page faults cost
// several times the build itself. Call once, at the program's start.
void KeepFreedMemory();
