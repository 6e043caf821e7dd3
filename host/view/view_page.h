// The page the view serves: its own files, compiled into the program (made
// from host/view/page by embed_page.cmake), and the three.js modules it
// imports, read from Debian's libjs-three at their fixed install paths.
#pragma once

#include <array>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

struct PageAsset {
  std::string_view Name;   // the file's name in host/view/page: "index.html", "view.js", …
  std::string_view Bytes;
};

// Every file of the page.
const std::vector<PageAsset>& PageAssets();

// The settings files of examples/, by file name ("trefoil.ini"), in name order.
const std::vector<PageAsset>& ExampleFiles();

// The asset called `name`, or null.
const PageAsset* FindPageAsset(std::string_view name);

// The Content-Type of a page or module file, by its extension.
std::string_view ContentTypeFor(std::string_view name);

// A three.js module: the address the page imports it from, and the file
// that answers it. The addresses keep the package's own folders, so that the
// examples' relative imports ("../../../build/three.module.js") resolve to
// the same module.
struct ThreeModule {
  std::string_view Route;
  std::string_view File;
};
inline constexpr std::array<ThreeModule, 3> ThreeModules{{
    {"/three/build/three.module.js", "/usr/share/javascript/three/build/three.module.js"},
    {"/three/examples/jsm/controls/OrbitControls.js",
     "/usr/share/javascript/three/examples/jsm/controls/OrbitControls.js"},
    {"/three/examples/jsm/loaders/GLTFLoader.js", "/usr/share/javascript/three/examples/jsm/loaders/GLTFLoader.js"},
}};

// The bytes of a module's file, read once and kept; nothing when it cannot
// be read (libjs-three is not installed).
std::optional<std::string_view> ThreeModuleBytes(const ThreeModule& module);
