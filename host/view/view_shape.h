// One good generation as the page takes it: the mesh it draws, what it shows
// beside it, and the files it offers for download.
#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "core/file_write.h"
#include "formats/mesh_export.h"
#include "generation/surface.h"

struct ViewShape {
  Surface Generated;
  std::string Glb;       // the mesh as a .glb, which the page loads
  std::string InfoJson;  // one JSON object: the eight settings, the summary and the explanation's findings
};

// The page's view of `surface`. Throws HostError when the .glb cannot be made.
ViewShape MakeViewShape(Surface surface);

// The download kinds the page offers, by extension: "glb", "gltf" and its
// "bin", "obj" and its "mtl", "stl", "ply", "3mf", "txt", and the preview "png".
const std::vector<std::string_view>& DownloadKinds();

// The download of `kind` for `shape`: the file's name (after the settings
// file: "trefoil.stl") and bytes. Nothing for a kind not in DownloadKinds.
// The formats beyond glTF are written by `printing` (see
// formats/printing_export.h). Throws HostError when the file cannot be made.
std::optional<FileContents> MakeDownload(const ViewShape& shape, std::string_view kind, MeshFilesWriter printing);
