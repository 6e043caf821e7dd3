// A shared object loaded by file name and its exports resolved by name: how
// the host loads libMerovane (plugin_library.h) and its own heavy module
// (heavy_parts.h), the one place that calls dlopen.
#pragma once

#include <string>
#include <string_view>

class SharedObject {
 public:
  // Loads the file at `path`, every symbol bound at once (RTLD_NOW), its own
  // names kept apart from the program's other objects (RTLD_LOCAL). `kind`
  // names it in messages ("library", "module"). Throws HostError
  // "cannot load KIND PATH: REASON" when it cannot be loaded.
  SharedObject(const std::string& path, std::string_view kind);
  SharedObject(const SharedObject&) = delete;
  SharedObject& operator=(const SharedObject&) = delete;
  SharedObject(SharedObject&& other) noexcept;
  SharedObject& operator=(SharedObject&&) = delete;
  ~SharedObject();  // unloads it (dlclose)

  // The address of the export `name`. Throws HostError
  // "KIND PATH does not export NAME" when it has none of that name.
  void* Export(const char* name) const;

  // Export(name) as a pointer to a function of type `Function`.
  template <typename Function>
  Function ExportedFunction(const char* name) const {
    return reinterpret_cast<Function>(Export(name));
  }

  const std::string& Path() const { return path_; }

 private:
  void* handle_ = nullptr;
  std::string kind_;
  std::string path_;
};
