#include "watch/file_watch.h"

#include "core/host_error.h"

FileWatch::FileWatch(std::filesystem::path file) : file_(std::move(file)) { throw HostError("not built yet"); }
FileWatch::~FileWatch() = default;
bool FileWatch::WaitForChange() { return false; }
void FileWatch::Stop() noexcept {}
