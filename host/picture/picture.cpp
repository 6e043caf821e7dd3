/*
 * Draws one surface mesh, or a sheet of several with captions, as PNG or SVG bytes through cairo.
 * The public calls first check the extension, the size and that the coordinates are finite, so a
 * bad request throws before any drawing. They then give DrawingBytes a function that paints the
 * background and calls DrawIn for each box. DrawingBytes makes an image or SVG surface, runs the
 * function with a flag saying whether it is raster, and gathers the output into a string through
 * AppendChunk.
 */
#include "picture/picture.h"

#include <cairo-svg.h>
#include <cairo.h>

#include <algorithm>
#include <cctype>
#include <cmath>
#include <filesystem>
#include <functional>
#include <memory>
#include <new>
#include <string>

#include "core/file_write.h"
#include "core/host_error.h"
#include "mesh/mesh_check.h"
#include "picture/picture_draw.h"

namespace {

using SurfacePtr = std::unique_ptr<cairo_surface_t, decltype(&cairo_surface_destroy)>;
using ContextPtr = std::unique_ptr<cairo_t, decltype(&cairo_destroy)>;

// A PNG is drawn this many times larger without anti-aliasing and then
// reduced: smooth edges, and no seams between neighbouring triangles.
constexpr int Supersample = 3;

// The colour under every drawing and sheet, as cairo's 0 to 1 components.
struct Background {
  static constexpr double R = 0.965, G = 0.960, B = 0.950;
};

SurfacePtr MakeImage(int width, int height) {
  return SurfacePtr(cairo_image_surface_create(CAIRO_FORMAT_ARGB32, width, height), cairo_surface_destroy);
}
ContextPtr MakeContext(cairo_surface_t* surface) { return ContextPtr(cairo_create(surface), cairo_destroy); }

// Grid lines are a 900th of the drawing's width, never below 0.6: an 800-pixel drawing gets about
// 0.89, a 4096-pixel one about 4.55.
double LineWidth(int size) { return std::max(0.6, size / 900.0); }

// Draws `mesh` into `box` of the raster context `target`.
void DrawRaster(cairo_t* target, const SurfaceMesh& mesh, const PictureBox& box, bool grid_lines) {
  // An 800-pixel box gives a 2400 x 2400 buffer holding only this box, so the drawing below starts
  // at 0, 0 rather than at the box's place on the target.
  const int width = static_cast<int>(box.Width) * Supersample, height = static_cast<int>(box.Height) * Supersample;
  const SurfacePtr large = MakeImage(width, height);
  {
    const ContextPtr cr = MakeContext(large.get());
    cairo_set_antialias(cr.get(), CAIRO_ANTIALIAS_NONE);
    // The scale lets DrawSurface work in the box's own units while every unit covers three buffer
    // pixels.
    cairo_scale(cr.get(), Supersample, Supersample);
    DrawSurface(cr.get(), mesh, {0, 0, box.Width, box.Height}, FaceFill::Gouraud, grid_lines,
                LineWidth(static_cast<int>(box.Width)));
  }
  // Save and restore keep this translate, scale and source from reaching later drawing on the
  // target, such as a gallery's captions.
  cairo_save(target);
  cairo_translate(target, box.X, box.Y);
  cairo_scale(target, 1.0 / Supersample, 1.0 / Supersample);
  cairo_set_source_surface(target, large.get(), 0, 0);
  cairo_pattern_set_filter(cairo_get_source(target), CAIRO_FILTER_GOOD);
  // In the scaled space, width x height buffer pixels cover exactly the box; the GOOD filter
  // averages neighbouring pixels as the buffer is reduced.
  cairo_rectangle(target, 0, 0, width, height);
  cairo_fill(target);
  cairo_restore(target);
}

// Cairo writes a picture through this into memory; the whole file is then
// written at once, so that a failure leaves no half picture behind.
cairo_status_t AppendChunk(void* closure, const unsigned char* data, unsigned int length) {
  // The catch keeps std::bad_alloc from unwinding through cairo's C code; the returned status
  // makes cairo report the failure instead, and DrawingBytes turns it into a HostError.
  try {
    static_cast<std::string*>(closure)->append(reinterpret_cast<const char*>(data), length);
    return CAIRO_STATUS_SUCCESS;
  } catch (const std::bad_alloc&) {
    return CAIRO_STATUS_NO_MEMORY;
  }
}

// Draws a picture of `width` x `height` with `draw` (given the context and
// the fill to use), in `format`: the bytes of the file `path` (named in
// messages).
std::string DrawingBytes(const std::string& path, PictureFormat format, int width, int height,
                         const std::function<void(cairo_t*, bool raster)>& draw) {
  std::string bytes;
  cairo_status_t status;
  if (format == PictureFormat::Png) {
    const SurfacePtr image = MakeImage(width, height);
    {
      const ContextPtr cr = MakeContext(image.get());
      draw(cr.get(), true);
    }
    status = cairo_surface_write_to_png_stream(image.get(), &AppendChunk, &bytes);
  } else {
    const SurfacePtr svg(cairo_svg_surface_create_for_stream(&AppendChunk, &bytes, width, height),
                         cairo_surface_destroy);
    cairo_svg_surface_set_document_unit(svg.get(), CAIRO_SVG_UNIT_PX);  // the size is in pixels, as for PNG
    {
      const ContextPtr cr = MakeContext(svg.get());
      draw(cr.get(), false);
    }
    // Finishing pushes the rest of the SVG through AppendChunk; before it, `bytes` can be
    // incomplete and the status may not yet show a write error.
    cairo_surface_finish(svg.get());
    status = cairo_surface_status(svg.get());
  }
  // A failure from either branch, including NO_MEMORY from AppendChunk, becomes a HostError naming
  // the file.
  if (status != CAIRO_STATUS_SUCCESS) throw HostError("cannot write " + path + ": " + cairo_status_to_string(status));
  return bytes;
}

// The same drawing written into the file at `path`.
void WriteDrawing(const std::string& path, PictureFormat format, int width, int height,
                  const std::function<void(cairo_t*, bool raster)>& draw) {
  // The bytes are complete before WriteFiles is called, so a drawing error throws before the file
  // is touched.
  WriteFiles({{path, DrawingBytes(path, format, width, height, draw)}});
}

void PaintBackground(cairo_t* cr) {
  cairo_set_source_rgb(cr, Background::R, Background::G, Background::B);
  cairo_paint(cr);
}

// The flag picks the fill: Gouraud through the supersampled buffer for PNG, flat faces drawn
// straight into the SVG.
void DrawIn(cairo_t* cr, bool raster, const SurfaceMesh& mesh, const PictureBox& box, bool grid_lines) {
  if (raster) {
    DrawRaster(cr, mesh, box, grid_lines);
  } else {
    DrawSurface(cr, mesh, box, FaceFill::Flat, grid_lines, LineWidth(static_cast<int>(box.Width)));
  }
}

PictureFormat RequirePictureFormat(const std::string& path) {
  const std::optional<PictureFormat> format = PictureFormatFor(path);
  if (!format) {
    throw HostError("cannot write " + path + ": unknown extension \"" +
                    std::filesystem::path(path).extension().string() + "\" (known: .png, .svg)");
  }
  return *format;
}

// A picture is fitted to the surface's bounds: points beyond the floats'
// range leave nothing to draw but an empty background.
void RequireDrawableMesh(const SurfaceMesh& mesh, const std::string& path) {
  // Only non-finite coordinates are refused here; the mesh's other faults still get drawn.
  if (FindMeshFault(mesh) == MeshFault::NotFinite) {
    throw HostError("cannot write " + path + ": the surface has coordinates beyond the range of 32-bit floats");
  }
}

void CheckSize(int size) {
  if (size < MinPictureSize || size > MaxPictureSize) {
    throw HostError("picture size " + std::to_string(size) + " is outside " + std::to_string(MinPictureSize) +
                    " to " + std::to_string(MaxPictureSize) + " pixels");
  }
}

}  // namespace

// Extension, size and coordinates are all checked before drawing; the picture is square, size by
// size.
std::string PictureBytes(const SurfaceMesh& mesh, const std::string& path, const PictureOptions& options) {
  const PictureFormat format = RequirePictureFormat(path);
  CheckSize(options.Size);
  RequireDrawableMesh(mesh, path);
  const int size = options.Size;
  return DrawingBytes(path, format, size, size, [&](cairo_t* cr, bool raster) {
    PaintBackground(cr);
    DrawIn(cr, raster, mesh, {0, 0, double(size), double(size)}, options.GridLines);
  });
}

void WritePicture(const SurfaceMesh& mesh, const std::string& path, const PictureOptions& options) {
  WriteFiles({{path, PictureBytes(mesh, path, options)}});
}

void WriteGallery(const std::vector<GalleryEntry>& entries, const std::string& path, const PictureOptions& options) {
  const PictureFormat format = RequirePictureFormat(path);
  CheckSize(options.Size);
  // With no entries there would be no columns, and the rows count below would divide by zero.
  if (entries.empty()) throw HostError("cannot write " + path + ": no settings to draw");
  for (const GalleryEntry& entry : entries) RequireDrawableMesh(*entry.Mesh, path);

  // Near-square sheet: as many columns as rows, or one more.
  const int count = static_cast<int>(entries.size());
  // Five entries give ceil(sqrt 5) = 3 columns and (5 + 2) / 3 = 2 rows; seven give 3 columns and
  // 3 rows.
  const int columns = static_cast<int>(std::ceil(std::sqrt(static_cast<double>(count))));
  const int rows = (count + columns - 1) / columns;
  const int size = options.Size;
  // At 800 pixels the title is 33.6 and the settings text 25.6; the floors apply below about 238
  // and 250 pixels.
  const double title_size = std::max(10.0, size * 0.042), text_size = std::max(8.0, size * 0.032);
  std::size_t caption_lines = 0;
  for (const GalleryEntry& entry : entries) caption_lines = std::max(caption_lines, entry.Settings.size());
  // Every cell has room for the entry with the most settings lines. At 800 with two lines: 53.76 +
  // 69.12 + 8 rounds up to 131, so a cell is 931 high.
  const int caption_height =
      static_cast<int>(std::ceil(title_size * 1.6 + text_size * 1.35 * static_cast<double>(caption_lines) + 8));
  const int cell_height = size + caption_height;
  // Past this the sheet is gigabytes of pixels (and past 32,767 cairo refuses it).
  constexpr long MaxSheetSide = 16384;
  // Seventeen entries at 4096 give 5 columns, 20480 pixels wide, and throw; at 800 the same sheet
  // is 4000 wide.
  if (long{columns} * size > MaxSheetSide || long{rows} * cell_height > MaxSheetSide) {
    throw HostError("cannot write " + path + ": a sheet of " + std::to_string(count) + " drawings of " +
                    std::to_string(size) + " pixels would exceed " + std::to_string(MaxSheetSide) +
                    " pixels a side; use a smaller --size");
  }

  WriteDrawing(path, format, columns * size, rows * cell_height, [&](cairo_t* cr, bool raster) {
    PaintBackground(cr);
    for (int e = 0; e < count; ++e) {
      const GalleryEntry& entry = entries[static_cast<std::size_t>(e)];
      // Entry e sits in column e % columns and row e / columns: entry 4 of 5 on a 3-column sheet
      // is at x = size, y = cell_height.
      const double x = (e % columns) * size, y = (e / columns) * cell_height;
      DrawIn(cr, raster, *entry.Mesh, {x, y, double(size), double(size)}, options.GridLines);

      // The caption, clipped to its cell.
      cairo_save(cr);
      // The clip cuts a long caption at its cell's edge; the restore below removes it before the
      // next entry is drawn.
      cairo_rectangle(cr, x, y + size, size, caption_height);
      cairo_clip(cr);
      cairo_set_source_rgb(cr, 0.12, 0.12, 0.12);
      const double indent = size * 0.05;
      // The title baseline is 1.1 title sizes down, then 0.5 more and 1.35 text sizes per line:
      // the 1.6 and 1.35 that caption_height allows.
      double baseline = y + size + title_size * 1.1;
      cairo_select_font_face(cr, "DejaVu Sans", CAIRO_FONT_SLANT_NORMAL, CAIRO_FONT_WEIGHT_BOLD);
      cairo_set_font_size(cr, title_size);
      cairo_move_to(cr, x + indent, baseline);
      cairo_show_text(cr, entry.Title.c_str());
      cairo_select_font_face(cr, "DejaVu Sans", CAIRO_FONT_SLANT_NORMAL, CAIRO_FONT_WEIGHT_NORMAL);
      cairo_set_font_size(cr, text_size);
      cairo_set_source_rgb(cr, 0.30, 0.30, 0.30);
      baseline += title_size * 0.5;
      for (const std::string& line : entry.Settings) {
        baseline += text_size * 1.35;
        cairo_move_to(cr, x + indent, baseline);
        cairo_show_text(cr, line.c_str());
      }
      cairo_restore(cr);
    }
  });
}
