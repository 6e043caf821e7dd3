// The files one command writes: each once, and none made among the devices.
#pragma once

#include <string>
#include <vector>

// Throws HostError naming the output when two of `outputs` are the same:
// "-" (standard output) twice, or two paths that name one file (the same
// device and inode where it exists, the same folder and name where it does
// not yet: "a.glb" and "./a.glb"). Written twice, the second would repeat
// or replace the first.
void RefuseRepeatedOutputs(const std::vector<std::string>& outputs);

// Whether writing `path` would make a new file in /dev (or a folder under
// it) on /dev's own file system: the devices are there, and a name that is
// not one of them is a mistyped device ("/dev/stdout.glb"), not a place for
// a model. Existing files (/dev/null, a link to /dev/full) are no concern,
// nor another file system mounted below /dev (/dev/shm).
bool MakesFileAmongDevices(const std::string& path);

// Throws HostError("cannot write PATH: …") for the first of `outputs` for
// which MakesFileAmongDevices holds.
void RefuseFilesAmongDevices(const std::vector<std::string>& outputs);

// Throws HostUsageError for the first of `outputs` that names a folder (one
// that is there, or a name ending in "/"), saying to name a file in it,
// such as FOLDER/shape`example_extension`. "-" is no folder.
void RefuseFolderOutputs(const std::vector<std::string>& outputs, const std::string& example_extension);

// Makes the folder each of `outputs` is to be written in, and the folders
// above it, where they are missing: an output in a folder that is not there
// yet is written as the command without a name writes into its new output
// folder. Throws HostError("cannot create the output folder FOLDER: reason").
void MakeOutputFolders(const std::vector<std::string>& outputs);
