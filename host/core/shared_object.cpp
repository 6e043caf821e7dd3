/*
 * Owns one dlopen handle. The constructor loads the file or throws, Export resolves names against
 * that handle, and the destructor closes it. A moved-from object holds null, so only the new owner
 * calls dlclose.
 */
#include "core/shared_object.h"

#include <dlfcn.h>

#include <utility>

#include "core/host_error.h"

SharedObject::SharedObject(const std::string& path, std::string_view kind) : kind_(kind), path_(path) {
  handle_ = dlopen(path.c_str(), RTLD_NOW | RTLD_LOCAL);
  if (handle_ == nullptr) {
    // dlerror can return null, and a fixed text stands in for the reason then.
    const char* reason = dlerror();
    throw HostError("cannot load " + kind_ + " " + path + ": " + (reason ? reason : "unknown reason"));
  }
}

SharedObject::SharedObject(SharedObject&& other) noexcept
    : handle_(std::exchange(other.handle_, nullptr)), kind_(std::move(other.kind_)), path_(std::move(other.path_)) {}

SharedObject::~SharedObject() {
  if (handle_ != nullptr) dlclose(handle_);
}

void* SharedObject::Export(const char* name) const {
  void* symbol = dlsym(handle_, name);
  if (symbol == nullptr) throw HostError(kind_ + " " + path_ + " does not export " + name);
  return symbol;
}
