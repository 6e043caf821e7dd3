// One good generation as the page takes it: the mesh it draws, what it shows
// beside it, and the files it offers for download.
#pragma once

#include <cstddef>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "core/file_write.h"
#include "formats/mesh_export.h"
#include "generation/surface.h"
#include "mesh/model_size.h"

// The downloads of one shape made so far: each is made once per kind and
// size, on first request (the preview takes a second or more to draw).
struct ShapeDownloads {
  struct Made {
    std::mutex Making;  // held while the file is made: a second request waits for it
    bool Done = false;
    std::optional<FileContents> File;
  };
  std::mutex Guard;                                    // over Kinds
  std::map<std::string, std::shared_ptr<Made>> Kinds;  // by kind and size: "stl", "stl 60mm"
};

// How many downloads with a size one shape keeps: a page trying sizes makes
// a file for each; past that many the others are dropped (one being sent
// lives on until it is sent).
inline constexpr std::size_t SizedDownloadsKept = 16;

struct ViewShape {
  Surface Generated;
  std::string Glb;       // the mesh as a .glb, which the page loads
  std::string InfoJson;  // one JSON object: the eight settings, the summary and the explanation's findings
  std::shared_ptr<ShapeDownloads> Downloads = std::make_shared<ShapeDownloads>();
};

// The page's view of `surface`, its mesh downloads at the default printing
// size (mesh/model_size.h). Throws HostError when the mesh cannot be put
// in a file (a coordinate beyond a 32-bit float, from absurd settings such as
// R1 = 1e305) or the .glb cannot be made.
ViewShape MakeViewShape(Surface surface);

// The download kinds the page offers, by extension: "glb", "gltf" and its
// "bin", "obj" and its "mtl", "stl", "ply", "3mf", "txt", and the preview "png".
const std::vector<std::string_view>& DownloadKinds();

// The download of `kind` for `shape`: the file's name (after the settings
// file: "trefoil.stl") and bytes, made on the first call for the kind and
// size and kept with the shape, so that every later call gives the same
// file. With a size, the mesh formats are scaled to it as `--size` scales
// them (mesh/model_size.h), and record it. Null for a kind not in
// DownloadKinds. The formats beyond glTF are written by `printing` (see
// formats/printing_export.h). Throws HostError when the file cannot be made
// (and tries again on the next call).
std::shared_ptr<const FileContents> ShapeDownload(const ViewShape& shape, std::string_view kind,
                                                  MeshFilesWriter printing,
                                                  const std::optional<ModelSize>& size = std::nullopt);
