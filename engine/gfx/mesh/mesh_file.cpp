// The MTS loader. Mesh files are outside input: the body is parsed field by field, every
// count, offset and index is checked against the body's bytes and its tables, and the
// values the engine can compute (planes, axes, run-time state) are never taken from it.
#include "engine/gfx/mesh/mesh_file.h"

#include "engine/gfx/material/texture_animation.h"

#include <cstring>
#include <vector>

#include "engine/core/engine_core.h"
#include "engine/core/engine_names.h"
#include "engine/gfx/material/material_library.h"
#include "engine/gfx/material/resource_bytes.h"
#include "engine/util/byte_io.h"

namespace {

// A reader over the body from `offset` on; failed when the offset lies past the end.
ByteReader At(const uint8_t* body, size_t size, uint64_t offset) {
  if (offset > size) {
    ByteReader failed;
    failed.Fail();
    return failed;
  }
  return ByteReader(body + offset, size - static_cast<size_t>(offset));
}

// True when `count` entries of `entrySize` bytes at `offset` lie inside the body.
bool TableFits(size_t size, uint32_t offset, uint32_t count, uint64_t entrySize) {
  if (count == 0) return true;
  return uint64_t{offset} <= size && uint64_t{count} * entrySize <= size - uint64_t{offset};
}

Vec3f ReadVec3(ByteReader& r) {
  Vec3f v;
  v.x = r.F32();
  v.y = r.F32();
  v.z = r.F32();
  return v;
}

bool ReadSection(const uint8_t* body, size_t size, ByteReader& entry, size_t stride, size_t recordCount,
                 uint64_t* claimed, MeshSection& section) {
  const uint32_t fileFlags = entry.U32();
  const uint32_t material = entry.U32();
  const uint32_t vertexCount = entry.U32();
  const uint32_t vertexOffset = entry.U32();
  const uint32_t indexCount = entry.U32();
  const uint32_t indexOffset = entry.U32();
  entry.Skip(mts::kSectionSize - mts::kSecMesh);  // mesh, state, reserved, bias, reserved
  if (!entry.Ok()) return false;

  section.materialIndex = static_cast<uint16_t>(material & 0xFFFF);
  if (section.materialIndex >= recordCount) return false;
  if (vertexCount > mts::kMaxSectionVertices || !TableFits(size, vertexOffset, vertexCount, stride)) return false;
  if (!TableFits(size, indexOffset, indexCount, 2)) return false;
  // Sections may not claim the same bytes over and over: what all of them hold together
  // fits in the body, so a small file cannot make a huge mesh.
  *claimed += uint64_t{vertexCount} * stride + uint64_t{indexCount} * 2;
  if (*claimed > size) return false;
  uint32_t flags = fileFlags & mts::kSectionFileBits;
  if ((flags & (mts::kSectionLitPerFace | mts::kSectionLitPerVertex)) == 0) flags |= mts::kSectionUnlit;
  section.flags = flags | (flags << 16);
  if (section.IsTriangleList() ? indexCount % 3 != 0 : (indexCount != 0 && indexCount < 3)) return false;

  section.vertices.resize(vertexCount);
  ByteReader v = At(body, size, vertexOffset);
  for (MeshVertex& vertex : section.vertices) {
    vertex.position = ReadVec3(v);
    vertex.normal = ReadVec3(v);
    vertex.colour = v.U32();
    vertex.colour2 = v.U32();
    vertex.uv0.x = v.F32();
    vertex.uv0.y = v.F32();
    vertex.uv1.x = v.F32();
    vertex.uv1.y = v.F32();
    if (stride == mts::kVertexSize64) {
      for (float& e : vertex.extra) e = v.F32();
    }
  }
  section.indices.resize(indexCount);
  ByteReader ix = At(body, size, indexOffset);
  for (uint16_t& index : section.indices) {
    index = ix.U16();
    if (index >= vertexCount) return false;
  }
  return v.Ok() && ix.Ok();
}

// Reads the body into `mesh`; false when it does not hold together.
bool ParseBody(const uint8_t* body, size_t size, size_t recordCount, Mesh& mesh) {
  if (size < mts::kRecordSize) return false;
  ByteReader r(body, size);
  mesh.nameField = r.FixedString(mts::kNameSize);
  r.Skip(4);  // next mesh
  const uint32_t fileFlags = r.U32();
  mesh.radius = r.F32();
  for (Vec3f& c : mesh.corners) c = ReadVec3(r);
  r.Skip(96);  // world corners
  mesh.centre = ReadVec3(r);
  r.Skip(12);  // world centre
  mesh.lodIn = r.F32();
  mesh.lodOut = r.F32();
  mesh.SetViewPlaneCount(r.I32());
  mesh.position = ReadVec3(r);
  mesh.orientation = ReadVec3(r);
  const uint32_t sectionCount = r.U32();
  const uint32_t sectionOffset = r.U32();
  const uint32_t triangleCount = r.U32();
  const uint32_t triangleOffset = r.U32();
  const uint32_t planeCount = r.U32();
  const uint32_t planeOffset = r.U32();
  const uint32_t nodeCount = r.U32();
  const uint32_t nodeOffset = r.U32();
  if (!r.Ok()) return false;

  if (!TableFits(size, sectionOffset, sectionCount, mts::kSectionSize) ||
      !TableFits(size, triangleOffset, triangleCount, mts::kTriangleSize) ||
      !TableFits(size, planeOffset, planeCount, mts::kPlaneSize) || nodeCount > mts::kMaxNodes ||
      !TableFits(size, nodeOffset, nodeCount, mts::kNodeSize)) {
    return false;
  }
  // Only the marks a file may carry survive; the rest is the engine's own state.
  mesh.flags = fileFlags & mesh_flags::kFileBits;
  if (nodeCount > 0) mesh.flags |= mesh_flags::kVertices64;
  const size_t stride = static_cast<size_t>(mesh.VertexStride());

  mesh.sections.resize(sectionCount);
  ByteReader sr = At(body, size, sectionOffset);
  uint64_t claimed = 0;
  for (MeshSection& section : mesh.sections) {
    if (!ReadSection(body, size, sr, stride, recordCount, &claimed, section)) return false;
    section.mesh = &mesh;
  }

  mesh.triangles.resize(triangleCount);
  ByteReader tr = At(body, size, triangleOffset);
  for (MeshTriangle& t : mesh.triangles) {
    for (uint16_t& v : t.vertices) v = tr.U16();
    tr.Skip(2);  // axis: recomputed
    t.sectionIndex = tr.U32();
    tr.Skip(mts::kTriangleSize - mts::kTriPlane);  // plane, centroid, radius, distance: recomputed
    if (!tr.Ok() || t.sectionIndex >= sectionCount) return false;
    t.section = &mesh.sections[t.sectionIndex];
    for (uint16_t v : t.vertices) {
      if (v >= t.section->vertices.size()) return false;
    }
  }

  mesh.nodes.resize(nodeCount);
  ByteReader nr = At(body, size, nodeOffset);
  for (MeshNode& node : mesh.nodes) {
    node.name = nr.FixedString(mts::kNodeNameSize);
    for (float& e : node.orientation.m) e = nr.F32();
    node.position = ReadVec3(nr);
  }
  if (!nr.Ok()) return false;

  // The file's planes, axes and triangle bounds are not trusted: computed here from the
  // vertices (its plane table was checked to fit, and is replaced).
  mesh.ComputeTrianglePlanes();
  mesh.ComputeTriangleBounds();
  for (const MeshSection& section : mesh.sections) {
    if ((section.flags & (mts::kSectionLitPerFace | mts::kSectionLitPerVertex)) != 0) mesh.flags |= mesh_flags::kLit;
  }
  return true;
}

// Mesh flags a bound material gives: animated textures and reflective.
void ApplyMaterialFlags(const Material& material, Mesh& mesh) {
  for (const TextureStage& stage : material.Stages()) {
    if (AnimatesPerInstance(stage)) mesh.flags |= mesh_flags::kAnimatedTextures;
    if ((material.Flags() & material_flags::kReflectionLevel) != 0 ||
        (stage.kind & material_format::kKindReflective) != 0) {
      mesh.flags |= mesh_flags::kReflective;
    }
  }
}

int Fail(const char* message) {
  EngineCore::ReportError(EngineCore::kError, "%s", message);
  return -1;
}

}  // namespace

int MeshFile::HeaderVersion(const uint8_t* data, size_t size) {
  if (data == nullptr || size < mts::kHeaderSize) return 0;
  if (std::memcmp(data, mts::kMagic420, mts::kMagicCompared) == 0) return material_format::kVersion420;
  if (std::memcmp(data, mts::kMagic410, mts::kMagicCompared) == 0) return material_format::kVersion410;
  return 0;
}

int MeshFile::Read(const MeshLoadContext& context, const uint8_t* data, size_t size, std::unique_ptr<Mesh>* out) {
  if (out != nullptr) out->reset();
  if (out == nullptr || context.sceneLibrary == nullptr) return Fail("Error reading mesh file");
  const int version = HeaderVersion(data, size);
  if (version == 0) return Fail("Wrong MTS version");

  // The file's own materials, in record order: they give each section's material name.
  MaterialLibrary local;
  std::vector<Material*> localRecords;
  ByteReader run(data + mts::kHeaderSize, size - mts::kHeaderSize);
  if (local.ReadRecords(run, context.ownerIdentity, version, &localRecords) != 0) {
    return Fail("Error allocating mesh local matlib");
  }
  const size_t bodyStart = mts::kHeaderSize + run.Position();

  auto mesh = std::make_unique<Mesh>();
  if (!ParseBody(data + bodyStart, size - bodyStart, localRecords.size(), *mesh)) return Fail("Error reading mesh file");

  // Only a sound file reaches the scene's library.
  ByteReader again(data + mts::kHeaderSize, size - mts::kHeaderSize);
  if (context.sceneLibrary->ReadRecords(again, context.ownerIdentity, version, &mesh->recordMaterials) != 0) {
    return Fail("Error reading scene global matlib");
  }
  for (MeshSection& section : mesh->sections) {
    Material* global = context.sceneLibrary->FindMaterialExact(localRecords[section.materialIndex]->Name().c_str());
    if (global == nullptr) return Fail("Surface / mat lib mismatch");
    section.material = global;
    ApplyMaterialFlags(*global, *mesh);
  }
  mesh->owner = context.owner;
  *out = std::move(mesh);
  return 0;
}

int MeshFile::Locate(const MeshLoadContext& context, const char* name, std::unique_ptr<Mesh>* out) {
  if (out != nullptr) out->reset();
  const std::string upper = EngineUpper(name);
  if (upper.empty() || upper.find("MTS") == std::string::npos) {
    EngineCore::ReportError(EngineCore::kError, "Illegal mesh file name %s", upper.c_str());
    return -1;
  }
  ResourceLocation where;
  if (!EngineCore::FindResource(name, &where)) {
    EngineCore::ReportError(EngineCore::kError, "Could not locate mesh file %s", upper.c_str());
    return -1;
  }
  std::vector<uint8_t> bytes;
  int error = 0;
  if (!ReadResourceBytes(where, &bytes, &error)) {
    if (where.archive != nullptr) return Fail("Error reading mesh file");
    EngineCore::ReportError(EngineCore::kError, "%s for file %s", std::strerror(error), upper.c_str());
    return -1;
  }
  return Read(context, bytes.data(), bytes.size(), out);
}
