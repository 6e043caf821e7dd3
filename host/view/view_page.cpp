/*
 * Looks up the compiled-in page files by name and picks a Content-Type by extension. It also reads
 * each three.js module file once, guarded by a mutex, and serves the kept bytes afterwards.
 */
#include "view/view_page.h"

#include <fstream>
#include <iterator>
#include <map>
#include <mutex>

const PageAsset* FindPageAsset(std::string_view name) {
  for (const PageAsset& asset : PageAssets()) {
    if (asset.Name == name) return &asset;
  }
  return nullptr;
}

std::string_view ContentTypeFor(std::string_view name) {
  if (name.ends_with(".html")) return "text/html; charset=utf-8";
  if (name.ends_with(".js")) return "text/javascript; charset=utf-8";
  if (name.ends_with(".css")) return "text/css; charset=utf-8";
  return "application/octet-stream";
}

std::optional<std::string_view> ThreeModuleBytes(const ThreeModule& module) {
  // Read on first use and kept for the life of the server (about 1.2 MB).
  static std::mutex guard;
  static std::map<std::string_view, std::string> read;
  const std::lock_guard lock(guard);
  // std::map nodes never move and nothing is erased, so a returned view stays valid after the lock
  // is released.
  if (const auto kept = read.find(module.File); kept != read.end()) return kept->second;
  std::ifstream in{std::string(module.File), std::ios::binary};
  // A failed read is not kept, so a later request tries the file again.
  if (!in) return std::nullopt;
  std::string bytes(std::istreambuf_iterator<char>(in), {});
  if (in.bad()) return std::nullopt;
  return read.emplace(module.File, std::move(bytes)).first->second;
}
