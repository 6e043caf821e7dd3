/*
 * Maps a path's lower-cased extension to a picture format: .png or .svg, otherwise none.
 */
#include "core/file_names.h"
#include "picture/picture.h"

std::optional<PictureFormat> PictureFormatFor(std::string_view path) {
  const std::string extension = LowerCaseExtension(path);
  if (extension == ".png") return PictureFormat::Png;
  if (extension == ".svg") return PictureFormat::Svg;
  return std::nullopt;
}
