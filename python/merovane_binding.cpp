// The Python package's extension `merovane._merovane`: one generation as the
// command makes it, held for Python. It loads libMerovane the way the
// program does (core/plugin_library.h), from beside the package or where
// `cmake --install` puts the library, and goes through the program's own
// rooms: GenerateSurface and RegenerateSurface (generation/surface.h), the
// mesh build (mesh/mesh_build.h), the writers (generation/output_files.h)
// and explain's JSON document (diagnostics/report.h). The printing formats'
// writers are linked in rather than loaded as the program's heavy module:
// that module binds to the program's exported rooms, which a Python process
// does not have.
//
// The Python side (python/merovane/__init__.py) checks what the user gave
// and documents the API; this file trusts the types it is handed.
#include <dlfcn.h>
#include <pybind11/numpy.h>
#include <pybind11/pybind11.h>
#include <pybind11/stl.h>

#include <cstdint>
#include <cstring>
#include <filesystem>
#include <memory>
#include <optional>
#include <sstream>
#include <stdexcept>
#include <string>
#include <utility>
#include <vector>

#include "core/executable_path.h"
#include "core/host_error.h"
#include "core/plugin_library.h"
#include "core/settings_guard.h"
#include "diagnostics/diagnostics.h"
#include "diagnostics/diagnostics_format.h"
#include "diagnostics/report.h"
#include "formats/printing_export.h"
#include "generation/output_files.h"
#include "generation/shape_check.h"
#include "generation/surface.h"
#include "ini_locale.h"
#include "merovane.h"
#include "mesh/model_size.h"
#include "mesh/surface_look.h"
#include "setup.h"

namespace py = pybind11;

namespace {

// The name a generation from values gives its settings, which its mesh files
// record and name the model after: there is no file of the user's.
constexpr const char* ValuesSettingsName = "settings.ini";
// What explain() calls the built-in defaults, which no file holds.
constexpr const char* DefaultsDisplayName = "(built-in defaults)";

// The folder of this extension, with its trailing slash, symbolic links
// resolved; empty when it cannot be found.
std::string ExtensionFolder() {
  Dl_info info{};
  if (dladdr(reinterpret_cast<const void*>(&ExtensionFolder), &info) == 0 || info.dli_fname == nullptr) return {};
  std::error_code error;
  const std::filesystem::path file = std::filesystem::canonical(info.dli_fname, error);
  if (error) return {};
  return file.parent_path().string() + "/";
}

// libMerovane beside the package (a build folder), else the installed one.
std::string PackageLibraryPath() {
  const std::string folder = ExtensionFolder();
  return folder.empty() ? std::string("libMerovane.so")
                        : FilePathFrom(folder, "libMerovane.so", MEROVANE_PYTHON_LIBRARY_FOLDER);
}

// Loaded on first use and kept: loading it again for every call would cost
// more than a small generation. A failure is raised, and tried again on the
// next call.
const PluginLibrary& Library() {
  static std::unique_ptr<const PluginLibrary> library;
  if (!library) library = std::make_unique<const PluginLibrary>(LoadPluginLibrary(PackageLibraryPath()));
  return *library;
}

// One generation, what Python's result holds.
struct Generation {
  Surface Made;
  // The settings file's path as given; none for values or the defaults.
  std::optional<std::string> SettingsPath;
};

std::unique_ptr<Generation> GenerateFromPath(const std::string& path) {
  RequireSettingsFile(path);  // the library takes a missing file for its defaults
  const PluginLibrary& library = Library();
  auto generation = std::make_unique<Generation>();
  {
    py::gil_scoped_release released;
    generation->Made = GenerateSurface(library, path);
  }
  generation->SettingsPath = path;
  return generation;
}

std::unique_ptr<Generation> GenerateDefaults() {
  const PluginLibrary& library = Library();
  auto generation = std::make_unique<Generation>();
  py::gil_scoped_release released;
  generation->Made = GenerateSurface(library, std::nullopt);
  return generation;
}

// The eight values in the key table's order, their types already checked.
settings::SetupValues ValuesFrom(const py::tuple& items) {
  if (items.size() != settings::SetupKeys.size()) throw std::invalid_argument("eight values expected");
  settings::SetupValues values = settings::SetupDefaults;
  for (std::size_t k = 0; k < settings::SetupKeys.size(); ++k) {
    const settings::SetupKey& key = settings::SetupKeys[k];
    if (key.Kind == settings::SetupKind::Float) {
      settings::StoreSetupValue(values, key.Field, 0, items[k].cast<double>());
    } else {
      settings::StoreSetupValue(values, key.Field, items[k].cast<std::int32_t>(), 0);
    }
  }
  return values;
}

// Values as a settings file in this locale's syntax, handed to the library
// as a private temporary file, as a mesh file's recorded settings are when
// it is generated again.
std::unique_ptr<Generation> GenerateFromValues(const py::tuple& items) {
  const settings::SetupValues values = ValuesFrom(items);
  const PluginLibrary& library = Library();
  Provenance recorded;
  recorded.SettingsName = ValuesSettingsName;
  recorded.SettingsBytes = SettingsFileFor(values, ini::ReadLocaleDecimalSeparator());
  auto generation = std::make_unique<Generation>();
  {
    py::gil_scoped_release released;
    generation->Made = RegenerateSurface(library, recorded, ValuesSettingsName);
  }
  // The file is written so that it reads back as these values; anything
  // else would be another shape than the one asked for.
  if (!settings::SameSetupValues(generation->Made.Settings, values)) {
    throw HostError("the settings written for these values read back differently in this locale");
  }
  return generation;
}

// The surface smoothed `smooth` times over, as --smooth makes it: the
// generation itself for 1, else a copy with the smoothed mesh, recorded.
Surface SmoothedSurface(const Generation& generation, int smooth) {
  Surface smoothed = generation.Made;
  if (smooth != 1 || smoothed.Made.Smooth != 1) {
    smoothed.Mesh = BuildSurfaceMesh(smoothed.Grid, ShadingFor(smoothed.Settings), smooth);
    smoothed.Made.Smooth = smooth;
  }
  return smoothed;
}

py::array_t<double> Points(const Generation& generation) {
  const GridRecord& grid = generation.Made.Grid;
  const py::ssize_t rows = grid.RowCount(), cols = grid.ColCount();
  py::array_t<double> points({rows, cols, py::ssize_t{3}});
  auto* out = reinterpret_cast<std::uint8_t*>(points.mutable_data());
  for (py::ssize_t row = 0; row < rows; ++row) {
    std::memcpy(out + row * cols * MEROVANE_POINT_SIZE, grid.data() + MEROVANE_POINT_OFFSET(row, 0),
                static_cast<std::size_t>(cols) * MEROVANE_POINT_SIZE);
  }
  return points;
}

py::array_t<bool> KeepMask(const Generation& generation) {
  const GridRecord& grid = generation.Made.Grid;
  const py::ssize_t rows = grid.RowCount(), cols = grid.ColCount();
  py::array_t<bool> mask({rows, cols});
  bool* out = mask.mutable_data();
  for (py::ssize_t row = 0; row < rows; ++row) {
    for (py::ssize_t col = 0; col < cols; ++col) out[row * cols + col] = grid.data()[MEROVANE_KEEP_MASK_OFFSET(row, col)] != 0;
  }
  return mask;
}

// Values by the key table's names: int, float or bool.
py::dict ValuesDict(const settings::SetupValues& setup) {
  py::dict values;
  for (const settings::SetupKey& key : settings::SetupKeys) {
    const std::string name(key.Name.begin(), key.Name.end());  // the key names are ASCII
    switch (key.Kind) {
      case settings::SetupKind::Integer: values[name.c_str()] = settings::SetupInteger(setup, key.Field); break;
      case settings::SetupKind::Float: values[name.c_str()] = settings::SetupReal(setup, key.Field); break;
      case settings::SetupKind::Boolean: values[name.c_str()] = settings::SetupInteger(setup, key.Field) != 0; break;
    }
  }
  return values;
}

py::dict SettingsDict(const Generation& generation) { return ValuesDict(generation.Made.Settings); }

// A settings file holding `items` (see ValuesFrom), in this locale's syntax.
py::bytes SettingsText(const py::tuple& items) {
  return py::bytes(SettingsFileFor(ValuesFrom(items), ini::ReadLocaleDecimalSeparator()));
}

// The welded points, the triangles over them, and each triangle corner's
// normal (a polygon tube's corners have one on either side).
py::tuple Mesh(const Generation& generation, int smooth) {
  std::optional<SurfaceMesh> smoothed;
  if (smooth != 1) {
    py::gil_scoped_release released;
    smoothed = BuildSurfaceMesh(generation.Made.Grid, ShadingFor(generation.Made.Settings), smooth);
  }
  const SurfaceMesh& mesh = smoothed ? *smoothed : generation.Made.Mesh;
  const auto point_count = static_cast<py::ssize_t>(mesh.Points.size());
  const auto triangle_count = static_cast<py::ssize_t>(mesh.TriangleCount());
  py::array_t<float> vertices({point_count, py::ssize_t{3}});
  std::memcpy(vertices.mutable_data(), mesh.Points.data(), mesh.Points.size() * sizeof(Float3));
  py::array_t<std::uint32_t> triangles({triangle_count, py::ssize_t{3}});
  py::array_t<float> normals({triangle_count, py::ssize_t{3}, py::ssize_t{3}});
  std::uint32_t* corner = triangles.mutable_data();
  float* normal = normals.mutable_data();
  for (const std::uint32_t vertex : mesh.Triangles) {
    const MeshVertex& v = mesh.Vertices[vertex];
    *corner++ = v.Point;
    std::memcpy(normal, mesh.Normals[v.Normal].data(), sizeof(Float3));
    normal += 3;
  }
  return py::make_tuple(vertices, triangles, normals);
}

// Writes the file (and its companion) through the command's writers.
// `size` is a length with its unit ("60mm"), "grid", or none (the default
// printing size), as --size is.
void Write(const Generation& generation, const std::string& path, const std::optional<std::string>& size, int smooth) {
  const std::vector<OutputFile> outputs = ParseOutputFiles({path});
  // As the command: without a size, the default printing size; "grid", the grid's own units.
  const std::optional<ModelSize> model_size = ChosenModelSize(size);
  Surface sized = SmoothedSurface(generation, smooth);
  sized.Made.Size = model_size;
  const Surface* surface = &sized;
  py::gil_scoped_release released;
  const std::vector<FileContents> files = MakeOutputFiles(*surface, outputs.front(), &PrintingMeshFiles);
  std::vector<std::string> paths;
  for (const FileContents& file : files) paths.push_back(file.Path);
  RefuseSettingsFileOutputs(paths, generation.SettingsPath);
  WriteOutputFiles(files);
}

// The findings about the settings file, one "FILE:LINE: message" each, as
// the command warns of them.
std::vector<std::string> Warnings(const Generation& generation) {
  std::vector<std::string> lines;
  const std::optional<SettingsExplanation>& explanation = generation.Made.Explanation;
  if (!explanation) return lines;
  for (const SettingsFinding& finding : explanation->Findings) {
    lines.push_back(FindingPlace(*explanation, finding) + finding.Message);
  }
  return lines;
}

// The JSON document `explain --json` writes for the settings (for the
// defaults: for a file that holds them).
std::string ExplainJson(const Generation& generation) {
  ShapeReport shape;
  shape.Facts = FindShapeFacts(generation.Made);
  std::ostringstream out;
  if (generation.Made.Explanation) {
    WriteExplanationJson(*generation.Made.Explanation, out, &shape);
  } else {
    const std::u16string separator = ini::ReadLocaleDecimalSeparator();
    SettingsExplanation defaults =
        ExplainSettingsBytes(SettingsFileFor(settings::SetupDefaults, separator), separator, DefaultsDisplayName);
    defaults.AbsolutePath = DefaultsDisplayName;
    WriteExplanationJson(defaults, out, &shape);
  }
  return out.str();
}

// The eight keys in the key table's order, each with its kind: "integer",
// "float" or "boolean".
std::vector<std::pair<std::string, std::string>> Keys() {
  std::vector<std::pair<std::string, std::string>> keys;
  for (const settings::SetupKey& key : settings::SetupKeys) {
    const char* kind = key.Kind == settings::SetupKind::Float     ? "float"
                       : key.Kind == settings::SetupKind::Boolean ? "boolean"
                                                                  : "integer";
    keys.emplace_back(std::string(key.Name.begin(), key.Name.end()), kind);
  }
  return keys;
}

}  // namespace

PYBIND11_MODULE(_merovane, module) {
  module.doc() = "The compiled part of the merovane package; use the package's own functions.";
  static py::exception<HostError> error(module, "MerovaneError");
  py::register_exception_translator([](std::exception_ptr thrown) {
    try {
      if (thrown) std::rethrow_exception(thrown);
    } catch (const HostError& e) {
      error(e.what());
    }
  });
  py::class_<Generation>(module, "Generation")
      .def("points", &Points)
      .def("keep_mask", &KeepMask)
      .def("settings", &SettingsDict)
      .def("mesh", &Mesh, py::arg("smooth"))
      .def("write", &Write, py::arg("path"), py::arg("size"), py::arg("smooth"))
      .def("warnings", &Warnings)
      .def("explain_json", &ExplainJson)
      .def("row_count", [](const Generation& g) { return g.Made.Grid.RowCount(); })
      .def("col_count", [](const Generation& g) { return g.Made.Grid.ColCount(); })
      .def("settings_path", [](const Generation& g) { return g.SettingsPath; });
  module.def("generate_path", &GenerateFromPath, py::arg("path"));
  module.def("generate_values", &GenerateFromValues, py::arg("values"));
  module.def("generate_defaults", &GenerateDefaults);
  module.def("keys", &Keys);
  module.def("defaults", [] { return ValuesDict(settings::SetupDefaults); });
  module.def("settings_text", &SettingsText, py::arg("values"));
  module.attr("SURFACE_SRGB") = py::make_tuple(SurfaceSrgb[0], SurfaceSrgb[1], SurfaceSrgb[2]);
  module.def("library_path", [] { return Library().Path; });
}
