// Test support: a 3MF file read back through lib3mf, as a slicer reads it.
#pragma once

#include <Model/COM/NMR_DLLInterfaces.h>

#include <array>
#include <string>
#include <vector>

namespace three_mf_testing {

// Filled by ReadThreeMf: Error and Warnings are about the whole read, Unit about the model, and
// MeshObjects counts every mesh object, while Name through ManifoldAndOriented hold only the first
// mesh object's data.
struct ThreeMfContents {
  std::string Error;                  // why the file could not be read; empty when it was
  std::vector<std::string> Warnings;  // the reader's warnings, "0xCODE text"
  DWORD Unit = 0;                     // NMR::MODELUNIT_…
  std::size_t MeshObjects = 0;
  std::string Name;                   // of the first mesh object
  bool DefaultIsBaseMaterial = false; // its default property is a base material
  std::array<BYTE, 4> Colour{};       // that material's display colour, RGBA
  std::vector<std::array<float, 3>> Vertices;
  std::size_t Triangles = 0;
  bool ManifoldAndOriented = false;
};

namespace detail {

// Holds one lib3mf handle and releases it when it goes out of scope, so each early return in
// ReadThreeMf frees whatever was created up to that point.
struct Released {
  NMR::PLib3MFBase* Handle = nullptr;
  ~Released() {
    if (Handle != nullptr) NMR::lib3mf_release(Handle);
  }
};

}  // namespace detail

inline ThreeMfContents ReadThreeMf(const std::string& path) {
  ThreeMfContents contents;
  // Only the first failing step's name is kept in Error. Returning whether the call failed lets a
  // chain joined by || stop at the first failure.
  auto failed = [&](LIB3MFRESULT result, const char* step) {
    if (result != LIB3MF_OK && contents.Error.empty()) contents.Error = std::string(step) + " failed";
    return result != LIB3MF_OK;
  };
  // reader is declared after model, so it is destroyed, and released, before the model it came
  // from.
  detail::Released model, reader;
  if (failed(NMR::lib3mf_createmodel(&model.Handle), "createmodel") ||
      failed(NMR::lib3mf_model_queryreader(model.Handle, "3mf", &reader.Handle), "queryreader") ||
      failed(NMR::lib3mf_reader_readfromfileutf8(reader.Handle, path.c_str()), "reading")) {
    return contents;
  }
  DWORD warnings = 0;
  NMR::lib3mf_reader_getwarningcount(reader.Handle, &warnings);
  // Each warning becomes "0x", its code in upper-case hex, a space and its text; for example, code
  // 4106 gives "0x100A " followed by the text.
  for (DWORD w = 0; w < warnings; ++w) {
    DWORD code = 0;
    ULONG needed = 0;
    char text[512] = {};
    NMR::lib3mf_reader_getwarningutf8(reader.Handle, w, &code, text, sizeof text, &needed);
    char hex[16];
    // The 16 bytes hold "0x", up to eight hex digits, the space and the terminator, which is 12
    // bytes at most.
    std::snprintf(hex, sizeof hex, "0x%X ", static_cast<unsigned>(code));
    contents.Warnings.push_back(hex + std::string(text));
  }
  NMR::lib3mf_model_getunit(model.Handle, &contents.Unit);

  detail::Released objects;
  if (failed(NMR::lib3mf_model_getmeshobjects(model.Handle, &objects.Handle), "getmeshobjects")) return contents;
  BOOL more = false;
  while (NMR::lib3mf_resourceiterator_movenext(objects.Handle, &more) == LIB3MF_OK && more) {
    detail::Released object;
    if (failed(NMR::lib3mf_resourceiterator_getcurrent(objects.Handle, &object.Handle), "getcurrent")) break;
    // The post-increment lets only the first object see 0 and be read; later objects are only
    // counted. With three objects, MeshObjects is 3 and every other field comes from the first.
    if (contents.MeshObjects++ > 0) continue;
    char name[512] = {};
    ULONG needed = 0;
    NMR::lib3mf_object_getnameutf8(object.Handle, name, sizeof name, &needed);
    contents.Name = name;

    detail::Released property;
    NMR::eModelPropertyType type = NMR::MODELPROPERTYTYPE_NONE;
    DWORD group = 0, index = 0;
    // DefaultIsBaseMaterial becomes true only when every call here succeeds and the default
    // property is a base material; otherwise it stays false.
    if (NMR::lib3mf_object_createdefaultpropertyhandler(object.Handle, &property.Handle) == LIB3MF_OK &&
        NMR::lib3mf_defaultpropertyhandler_getpropertytype(property.Handle, &type) == LIB3MF_OK &&
        type == NMR::MODELPROPERTYTYPE_BASEMATERIALS &&
        NMR::lib3mf_defaultpropertyhandler_getbasematerial(property.Handle, &group, &index) == LIB3MF_OK) {
      detail::Released materials;
      contents.DefaultIsBaseMaterial =
          NMR::lib3mf_model_getbasematerialbyid(model.Handle, group, &materials.Handle) == LIB3MF_OK &&
          NMR::lib3mf_basematerial_getdisplaycolor(materials.Handle, index, &contents.Colour[0], &contents.Colour[1],
                                                   &contents.Colour[2], &contents.Colour[3]) == LIB3MF_OK;
    }

    DWORD vertex_count = 0, triangle_count = 0;
    NMR::lib3mf_meshobject_getvertexcount(object.Handle, &vertex_count);
    NMR::lib3mf_meshobject_gettrianglecount(object.Handle, &triangle_count);
    std::vector<NMR::MODELMESHVERTEX> vertices(vertex_count);
    // An object with no vertices skips the call, so an empty vector's data() is never passed.
    if (vertex_count > 0) NMR::lib3mf_meshobject_getvertices(object.Handle, vertices.data(), vertex_count, nullptr);
    for (const NMR::MODELMESHVERTEX& v : vertices) {
      contents.Vertices.push_back({v.m_fPosition[0], v.m_fPosition[1], v.m_fPosition[2]});
    }
    contents.Triangles = triangle_count;
    BOOL manifold = false;
    NMR::lib3mf_meshobject_ismanifoldandoriented(object.Handle, &manifold);
    contents.ManifoldAndOriented = manifold;
  }
  return contents;
}

}  // namespace three_mf_testing
