// The 3MF archive of a scene, through Assimp's 3MF exporter.
#pragma once

#include <string>

struct aiScene;

// The bytes of the 3MF archive of `scene`, for the file `path` (named in
// errors only). Assimp's 3MF exporter zips straight into a named file, past
// its I/O layer, and ignores failed writes: on a full disk it leaves a valid
// zip without the model part. So it writes into a scratch folder of ours
// (under TMPDIR), and the archive is read back and checked whole, to be
// written out like any other file. Throws HostError naming `path` and the
// reason when the archive cannot be made.
std::string Export3mfArchive(const aiScene& scene, const std::string& path);
