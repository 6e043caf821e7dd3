/*
 * Turns a surface mesh into the bytes of a 3MF package, and reads the provenance record back out
 * of one. ThreeMfArchive copies the flattened mesh into lib3mf's vertex and triangle arrays, then
 * builds the model step by step: unit, metadata, record attachment, material, mesh object, build
 * item and writer. Along the way Calls turns a failed step into a HostError, and Lib3mfObject
 * releases each handle. ModelUuid derives the object, item and build UUIDs from the mesh, so equal
 * surfaces give equal files. ThreeMfProvenanceJson leaves lib3mf aside and takes the record part
 * alone out through libzip, bounded by RecordByteLimit.
 */
#include "formats/three_mf_export.h"

#include <Model/COM/NMR_DLLInterfaces.h>
#include <zip.h>

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "core/host_error.h"
#include "formats/record_file.h"
#include "mesh/surface_look.h"

namespace {

// One lib3mf object, released on every path.
class Lib3mfObject {
 public:
  Lib3mfObject() = default;
  Lib3mfObject(const Lib3mfObject&) = delete;
  Lib3mfObject& operator=(const Lib3mfObject&) = delete;
  ~Lib3mfObject() {
    if (handle_ != nullptr) NMR::lib3mf_release(handle_);
  }
  NMR::PLib3MFBase* Get() const { return handle_; }
  // Out lets a lib3mf call fill the slot. The destructor then releases what was put there, so
  // every handle made in ThreeMfArchive is freed even when a later Check throws.
  NMR::PLib3MFBase** Out() { return &handle_; }

 private:
  NMR::PLib3MFBase* handle_ = nullptr;
};

// Checks one call's result; the message names the file, the step and the
// library's own reason.
class Calls {
 public:
  explicit Calls(const std::string& path) : path_(path) {}
  // A failed call is explained by asking the object it was made on for its last error. The hex
  // code is the library's own code when that is nonzero, and the returned result otherwise. The
  // message reads "cannot write a.3mf: lib3mf could not store the mesh (REASON, error 0x...)",
  // with the reason and its comma left out when there is none.
  void Check(LIB3MFRESULT result, const char* step, NMR::PLib3MFBase* object) const {
    if (result == LIB3MF_OK) return;
    DWORD code = 0;
    LPCSTR message = nullptr;
    if (object != nullptr) NMR::lib3mf_getlasterror(object, &code, &message);
    char hex[16];
    std::snprintf(hex, sizeof hex, "0x%X", static_cast<unsigned>(code != 0 ? code : result));
    throw HostError("cannot write " + path_ + ": lib3mf could not " + step + " (" +
                    (message != nullptr && *message != 0 ? std::string(message) + ", " : std::string()) + "error " +
                    hex + ")");
  }

 private:
  const std::string& path_;
};

// A UUID that is the same for the same model: the object, the build and
// its item need one each, and lib3mf draws them at random, which would make
// every file of the same surface different. Hashed (FNV-1a, 64 bits twice)
// from `role` and the model's name, points and triangles, and marked as a
// version 4 UUID of the RFC 4122 variant.
std::string ModelUuid(std::string_view role, const std::string& name, const std::vector<NMR::MODELMESHVERTEX>& vertices,
                      const std::vector<NMR::MODELMESHTRIANGLE>& triangles) {
  // Two FNV-1a states. The first starts at the standard 64-bit offset basis, the second at the
  // same value with its 32-bit halves swapped, so the two halves begin apart.
  std::uint64_t halves[2] = {0xCBF29CE484222325ull, 0x84222325CBF29CE4ull};
  auto mix = [&](const void* data, std::size_t size) {
    const auto* bytes = static_cast<const unsigned char*>(data);
    // Each state hashes the same bytes on its own. Then the second is folded with the first, so
    // every call to mix ties the two halves together before the next input.
    for (std::uint64_t& h : halves) {
      for (std::size_t i = 0; i < size; ++i) h = (h ^ bytes[i]) * 0x100000001B3ull;
    }
    halves[1] = (halves[1] ^ halves[0]) * 0x100000001B3ull;
  };
  mix(role.data(), role.size());
  mix(name.data(), name.size());
  mix(vertices.data(), vertices.size() * sizeof vertices[0]);
  mix(triangles.data(), triangles.size() * sizeof triangles[0]);
  // Bits 12 to 15 of the first half become the third group, so that group always starts with 4.
  // The top two bits of the second half are set to 10, so the fourth group starts with 8, 9, a or
  // b.
  halves[0] = (halves[0] & ~0xF000ull) | 0x4000ull;                              // version 4
  halves[1] = (halves[1] & ~(0xC000ull << 48)) | (0x8000ull << 48);              // RFC 4122 variant
  char text[40];
  // The first half fills the first three groups (8, 4 and 4 hex digits) and the second half the
  // last two (4 and 12), 128 bits in all.
  std::snprintf(text, sizeof text, "%08x-%04x-%04x-%04x-%012llx", static_cast<unsigned>(halves[0] >> 32),
                static_cast<unsigned>(halves[0] >> 16 & 0xFFFF), static_cast<unsigned>(halves[0] & 0xFFFF),
                static_cast<unsigned>(halves[1] >> 48), static_cast<unsigned long long>(halves[1] & 0xFFFFFFFFFFFFull));
  return text;
}

// Turns a libzip error code, as zip_fdopen reports it, into libzip's text, through a temporary
// zip_error_t that is freed before returning.
std::string ZipErrorText(int code) {
  zip_error_t error;
  zip_error_init_with_code(&error, code);
  std::string text = zip_error_strerror(&error);
  zip_error_fini(&error);
  return text;
}

}  // namespace

std::string ThreeMfArchive(const SurfaceMesh& mesh, const std::string& path, const std::string& name,
                           const Provenance& made) {
  if (mesh.Triangles.empty()) throw HostError("cannot write " + path + ": the surface has no triangle of nonzero area");
  // With no normals each point gives one vertex. Positions therefore holds three floats per vertex
  // and Indices three indices per triangle, and both are copied into lib3mf's structs in that
  // layout.
  const FlatMesh flat = FlattenMesh(mesh, {NormalKind::None, false});  // one vertex per point
  std::vector<NMR::MODELMESHVERTEX> vertices(flat.VertexCount());
  for (std::size_t v = 0; v < vertices.size(); ++v) {
    for (int axis = 0; axis < 3; ++axis) vertices[v].m_fPosition[axis] = flat.Positions[3 * v + axis];
  }
  std::vector<NMR::MODELMESHTRIANGLE> triangles(flat.Indices.size() / 3);
  for (std::size_t t = 0; t < triangles.size(); ++t) {
    for (int k = 0; k < 3; ++k) triangles[t].m_nIndices[k] = flat.Indices[3 * t + k];
  }

  const Calls calls(path);
  Lib3mfObject model;
  // No model exists yet to ask for its last error, so a failure here reports only the result code.
  calls.Check(NMR::lib3mf_createmodel(model.Out()), "make a model", nullptr);
  calls.Check(NMR::lib3mf_model_setunit(model.Get(), NMR::MODELUNIT_MILLIMETER), "set the unit", model.Get());
  const std::string application = made.Program + " " + made.ProgramVersion;
  calls.Check(NMR::lib3mf_model_addmetadatautf8(model.Get(), "Application", application.c_str()), "add metadata",
              model.Get());
  {
    Lib3mfObject attachment;
    std::string uri(ThreeMfProvenancePart), relationship(ThreeMfProvenanceRelationship);
    calls.Check(NMR::lib3mf_model_addattachmentutf8(model.Get(), uri.data(), relationship.data(), attachment.Out()),
                "add the provenance record", model.Get());
    // Encoded without ascii_only, so the attachment's bytes are the record's UTF-8 JSON, read from
    // this buffer.
    std::string record = EncodeProvenance(made);
    calls.Check(NMR::lib3mf_attachment_readfrombuffer(attachment.Get(), reinterpret_cast<BYTE*>(record.data()),
                                                      record.size()),
                "add the provenance record", attachment.Get());
    // Every part of the package needs a content type.
    calls.Check(NMR::lib3mf_model_addcustomcontenttypeutf8(model.Get(), "json", "application/json"),
                "add the provenance record", model.Get());
  }

  Lib3mfObject materials;
  calls.Check(NMR::lib3mf_model_addbasematerialgroup(model.Get(), materials.Out()), "add a material", model.Get());
  // material is the index within the group and materials_id is the group's resource id; the
  // default property handler needs both.
  DWORD material = 0, materials_id = 0;
  const BYTE red = SrgbByte(SurfaceSrgb[0]), green = SrgbByte(SurfaceSrgb[1]), blue = SrgbByte(SurfaceSrgb[2]);
  calls.Check(NMR::lib3mf_basematerial_addmaterialutf8(materials.Get(), "merovane surface", red, green, blue, &material),
              "add a material", materials.Get());
  // Added with RGB alone, the colour is written fully transparent (#RRGGBB00).
  calls.Check(NMR::lib3mf_basematerial_setdisplaycolorrgba(materials.Get(), material, red, green, blue, 255),
              "colour the material", materials.Get());
  calls.Check(NMR::lib3mf_basematerial_getresourceid(materials.Get(), &materials_id), "add a material",
              materials.Get());

  Lib3mfObject object;
  calls.Check(NMR::lib3mf_model_addmeshobject(model.Get(), object.Out()), "add the mesh", model.Get());
  calls.Check(NMR::lib3mf_object_setnameutf8(object.Get(), name.c_str()), "name the object", object.Get());
  // Each UUID is hashed with its own role, so the object, the item and the build get three
  // different UUIDs from the same mesh.
  calls.Check(NMR::lib3mf_object_setuuidutf8(object.Get(), ModelUuid("object", name, vertices, triangles).c_str()),
              "name the object", object.Get());
  calls.Check(NMR::lib3mf_meshobject_setgeometry(object.Get(), vertices.data(), static_cast<DWORD>(vertices.size()),
                                                 triangles.data(), static_cast<DWORD>(triangles.size())),
              "store the mesh", object.Get());
  {
    Lib3mfObject property;
    calls.Check(NMR::lib3mf_object_createdefaultpropertyhandler(object.Get(), property.Out()), "colour the object",
                object.Get());
    calls.Check(NMR::lib3mf_defaultpropertyhandler_setbasematerial(property.Get(), materials_id, material),
                "colour the object", property.Get());
  }
  Lib3mfObject item;
  calls.Check(NMR::lib3mf_model_addbuilditem(model.Get(), object.Get(), nullptr, item.Out()), "place the object",
              model.Get());
  calls.Check(NMR::lib3mf_builditem_setuuidutf8(item.Get(), ModelUuid("item", name, vertices, triangles).c_str()),
              "place the object", item.Get());
  calls.Check(NMR::lib3mf_model_setbuilduuidutf8(model.Get(), ModelUuid("build", name, vertices, triangles).c_str()),
              "place the object", model.Get());

  Lib3mfObject writer;
  calls.Check(NMR::lib3mf_model_querywriter(model.Get(), "3mf", writer.Out()), "make a writer", model.Get());
  ULONG64 size = 0;
  // The writer first reports the package's exact size, so the archive is written into one buffer
  // of that many bytes and returned as it is.
  calls.Check(NMR::lib3mf_writer_getstreamsize(writer.Get(), &size), "write the archive", writer.Get());
  std::string archive(size, '\0');
  calls.Check(NMR::lib3mf_writer_writetobuffer(writer.Get(), reinterpret_cast<BYTE*>(archive.data()), size),
              "write the archive", writer.Get());
  return archive;
}

std::string ThreeMfProvenanceJson(const std::string& path) {
  // The record part alone, through libzip rather than lib3mf's reader,
  // which reads the whole model and every attachment into memory whatever
  // its declared size. The part's declared size is checked first, and no
  // more than that is taken from the inflater, so a part that inflates
  // past what it declares (a zip bomb that lies) stops there.
  RecordFile file(path);
  int error = 0;
  // zip_discard closes the archive without writing anything back to it.
  const std::unique_ptr<zip_t, void (*)(zip_t*)> zip(zip_fdopen(file.Descriptor(), 0, &error), zip_discard);
  if (zip == nullptr) {
    throw HostError("cannot read " + path + ": " +
                    (error == ZIP_ER_NOZIP ? std::string("not a 3MF file (it is no ZIP archive)")
                                           : "its ZIP archive cannot be read (" + ZipErrorText(error) + ")"));
  }
  // After a successful zip_fdopen, libzip closes the descriptor. Before that, RecordFile still
  // owns it and closes it when opening fails.
  file.Release();  // libzip's now

  const std::string part = std::string(ThreeMfProvenancePart).substr(1);  // ZIP names have no leading '/'
  // Package part names are compared without case.
  const zip_int64_t index = zip_name_locate(zip.get(), part.c_str(), ZIP_FL_NOCASE);
  if (index < 0) {
    RefuseWithoutRecord(path, "a 3MF mesh file", std::string("its package has no part ") + ThreeMfProvenancePart);
  }
  const std::string damaged = "cannot read what made " + path + ": its part " + ThreeMfProvenancePart;
  zip_stat_t info;
  zip_stat_init(&info);
  // The declared size becomes the bound on reading, so an entry whose stat gives no size is
  // treated as unreadable.
  if (zip_stat_index(zip.get(), static_cast<zip_uint64_t>(index), 0, &info) != 0 || (info.valid & ZIP_STAT_SIZE) == 0) {
    throw HostError(damaged + " cannot be read (" + zip_strerror(zip.get()) + ")");
  }
  if (info.size > RecordByteLimit) {
    throw HostError(damaged + " declares " + std::to_string(info.size) + " bytes, more than the " + RecordLimitText() +
                    " a record may take");
  }
  const std::unique_ptr<zip_file_t, int (*)(zip_file_t*)> part_file(
      zip_fopen_index(zip.get(), static_cast<zip_uint64_t>(index), 0), zip_fclose);
  if (part_file == nullptr) throw HostError(damaged + " cannot be read (" + zip_strerror(zip.get()) + ")");
  // One byte more than declared is asked for, to tell a part that runs on.
  std::string record(static_cast<std::size_t>(info.size) + 1, '\0');
  std::size_t done = 0;
  // Reads in pieces of at most 1 MiB until the buffer is full or the inflater stops giving bytes.
  while (done < record.size()) {
    const zip_int64_t got = zip_fread(part_file.get(), record.data() + done,
                                      std::min<std::size_t>(record.size() - done, std::size_t{1} << 20));
    if (got < 0) throw HostError(damaged + " is damaged (" + zip_file_strerror(part_file.get()) + ")");
    if (got == 0) break;
    done += static_cast<std::size_t>(got);
  }
  // With a declared size of 100 the buffer holds 101 bytes. Reading all 101 means the part runs on
  // and gives "more"; ending before 100 gives "fewer".
  if (done != info.size) {
    throw HostError(damaged + " is damaged (it inflates to " + (done > info.size ? "more" : "fewer") +
                    " bytes than the " + std::to_string(info.size) + " it declares)");
  }
  record.resize(done);
  return record;
}
