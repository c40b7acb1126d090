// Mesh device buffers: coordinate sets, draw copies, building, uploading and releasing,
// and the animated-vertex update.
#include "engine/gfx/mesh/mesh_buffers.h"

#include <cstring>

#include "engine/gfx/device/graphics_device.h"
#include "engine/gfx/material/material.h"
#include "engine/gfx/mesh/mesh.h"
#include "engine/gfx/mesh/mesh_geometry.h"
#include "engine/math/math_ops.h"

namespace {

MeshSectionRegistry* g_registry = nullptr;

}  // namespace

void SetMeshSectionRegistry(MeshSectionRegistry* registry) { g_registry = registry; }
MeshSectionRegistry* GetMeshSectionRegistry() { return g_registry; }

int AssignCoordSets(Material& material, CoordSet sets[kDeviceCoordSets]) {
  std::vector<TextureStage>& stages = material.Stages();
  int opened = 0;
  for (size_t i = 0; i < stages.size(); ++i) {
    TextureStage& stage = stages[i];
    stage.coordSet = -1;
    for (size_t earlier = 0; earlier < i; ++earlier) {
      const TextureStage& e = stages[earlier];
      if (e.coordOffset == stage.coordOffset && e.coordScale == stage.coordScale) {
        stage.coordSet = e.coordSet;
        break;
      }
    }
    if (stage.coordSet >= 0) continue;
    stage.coordSet = opened;
    if (opened < kDeviceCoordSets) {
      sets[opened].pair = i == 0 ? 0 : 1;
      sets[opened].offset = stage.coordOffset;
      sets[opened].scale = stage.coordScale;
    }
    ++opened;
  }
  return opened;
}

namespace {

// Writes the draw copies of `vertices` from `d` on, with `kSets` coordinate sets (a count
// known when compiled, so the per-vertex work has no loop over the sets and no test of the
// pair each set reads) and the rest zero.
template <int kSets>
void FillWithSets(const std::vector<MeshVertex>& vertices, const CoordSet* sets, DeviceVertex* d) {
  Vec2f MeshVertex::*pairs[kDeviceCoordSets] = {};
  for (int k = 0; k < kSets; ++k) pairs[k] = sets[k].pair == 0 ? &MeshVertex::uv0 : &MeshVertex::uv1;
  for (const MeshVertex& v : vertices) {
    d->position = v.position;
    d->normal = v.normal;
    d->diffuse = v.colour;
    d->specular = 0;
    for (int k = 0; k < kSets; ++k) {
      const Vec2f& uv = v.*pairs[k];
      d->uv[k] = Vec2f(uv.x * sets[k].scale.x + sets[k].offset.x, uv.y * sets[k].scale.y + sets[k].offset.y);
    }
    for (int k = kSets; k < kDeviceCoordSets; ++k) d->uv[k] = Vec2f();
    ++d;
  }
}

// The draw copy of a section's vertices as they stand, colours whole. Every field of every
// device vertex is written, so a copy of the right size is refilled without clearing it first.
void FillDeviceVertices(const MeshSection& section, std::vector<DeviceVertex>* out) {
  CoordSet sets[kDeviceCoordSets];
  int setCount = 0;
  if (section.material != nullptr) setCount = AssignCoordSets(*section.material, sets);
  if (setCount > kDeviceCoordSets) setCount = kDeviceCoordSets;
  out->resize(section.vertices.size());
  static_assert(kDeviceCoordSets == 4, "one fill for each number of sets");
  switch (setCount) {
    case 0: FillWithSets<0>(section.vertices, sets, out->data()); break;
    case 1: FillWithSets<1>(section.vertices, sets, out->data()); break;
    case 2: FillWithSets<2>(section.vertices, sets, out->data()); break;
    case 3: FillWithSets<3>(section.vertices, sets, out->data()); break;
    default: FillWithSets<4>(section.vertices, sets, out->data()); break;
  }
}

// A material whose first stage is colour only (and has no picture) draws in its diffuse colour: the draw copy's
// vertex colours are multiplied by it (the source vertices keep theirs, so a rebuild gives
// the same colours again). Software-lit sections overwrite the colours with their lighting,
// which takes the material's colours itself.
void ApplyPlainColour(const MeshSection& section, std::vector<DeviceVertex>* out) {
  const Material* m = section.material;
  if (m == nullptr || m->StageCount() == 0) return;
  const TextureStage& first = m->Stages()[0];
  // A colour-only stage given a picture later (a car's paint) draws the picture instead.
  if ((first.kind & material_format::kKindUntextured) == 0 || !first.name.empty()) return;
  const Vec4f c = m->GetColor(2);
  const auto scale = [](float f) { return f <= 0.0f ? 0u : f >= 1.0f ? 256u : static_cast<uint32_t>(f * 256.0f + 0.5f); };
  const uint32_t r = scale(c.x), g = scale(c.y), b = scale(c.z);
  if (r == 256 && g == 256 && b == 256) return;
  for (DeviceVertex& d : *out) {
    const uint32_t v = d.diffuse;
    d.diffuse = (v & 0xFF000000u) | ((((v >> 16) & 0xFF) * r >> 8) << 16) | ((((v >> 8) & 0xFF) * g >> 8) << 8) |
                ((v & 0xFF) * b >> 8);
  }
}

}  // namespace

void BuildDeviceVertices(MeshSection& section, std::vector<DeviceVertex>* out) {
  uint32_t alpha = 0xFF;
  if (section.material != nullptr) {
    const int a = section.material->GetColorAlpha(2);
    alpha = static_cast<uint32_t>(a < 0 ? 0 : (a > 255 ? 255 : a));
  }
  for (MeshVertex& v : section.vertices) v.colour = (v.colour & 0x00FFFFFFu) | (alpha << 24);
  FillDeviceVertices(section, out);
  ApplyPlainColour(section, out);
}

void BuildDeviceVerticesKeepingAlpha(const MeshSection& section, std::vector<DeviceVertex>* out) {
  FillDeviceVertices(section, out);
  ApplyPlainColour(section, out);
}

int Mesh::BuildBuffers(GraphicsDevice& device, bool ownerMoving) {
  if ((flags & mesh_flags::kBuffersExist) != 0) return 0;
  device_ = &device;
  for (MeshSection& section : sections) {
    section.state = ownerMoving ? SectionBuffers::kMoving : SectionBuffers::kStatic;
    if (section.vertices.empty()) continue;
    auto buffers = std::make_unique<SectionBuffers>();
    buffers->part.flags = section.state;
    buffers->part.vertexCount = static_cast<uint32_t>(section.vertices.size());
    buffers->part.indexCount = static_cast<uint32_t>(section.indices.size());
    if (device.CreateMeshBuffers(&buffers->part) != 0) {
      device.FreeMeshBuffers(&buffers->part);
      FreeSectionBuffers();
      return -1;
    }
    BuildDeviceVertices(section, &buffers->vertices);
    buffers->stream.buffer = buffers->part.vertices->buffer;
    buffers->stream.stride = kMeshVertexStride;
    buffers->stream.input = kMeshVertexFormat;
    section.buffers = std::move(buffers);
    if (UploadSection(section) != 0) {
      FreeSectionBuffers();
      return -1;
    }
  }
  for (MeshSection& section : sections) {
    if (section.buffers == nullptr) continue;
    if (g_registry != nullptr) g_registry->Register(section);
    section.buffers->registered = true;
  }
  flags |= mesh_flags::kBuffersExist;
  return 0;
}

int Mesh::UploadSection(MeshSection& section, bool indices) {
  SectionBuffers* b = section.buffers.get();
  if (b == nullptr || device_ == nullptr) return -1;
  uint32_t what = MeshPartBuffers::kVertices;
  if (indices && b->part.indexCount > 0) what |= MeshPartBuffers::kIndices;
  if (device_->LockMeshBuffers(&b->part, what) != 0) {
    device_->UnlockMeshBuffers(&b->part, what);
    return -1;
  }
  std::memcpy(b->part.lockedVertices, b->vertices.data(), b->vertices.size() * sizeof(DeviceVertex));
  if ((what & MeshPartBuffers::kIndices) != 0) {
    std::memcpy(b->part.lockedIndices, section.indices.data(), section.indices.size() * sizeof(uint16_t));
  }
  device_->UnlockMeshBuffers(&b->part, what);
  return 0;
}

void Mesh::FreeSectionBuffers() {
  for (MeshSection& section : sections) {
    if (section.buffers == nullptr) continue;
    if (section.buffers->registered && g_registry != nullptr) g_registry->Unregister(section);
    if (device_ != nullptr) device_->FreeMeshBuffers(&section.buffers->part);
    section.buffers.reset();
  }
}

void Mesh::ReleaseBuffers() {
  if ((flags & mesh_flags::kBuffersExist) == 0) return;
  FreeSectionBuffers();
  flags &= ~mesh_flags::kBuffersExist;
}

int Mesh::UpdateAnimatedVertices(uint32_t /*drawFlags*/) {
  int applied = 0;
  const MathOps& ops = CurrentMathOps();
  for (const MeshPose* pose : poses) {
    if (pose == nullptr || (pose->state & (MeshPose::kPlaying | MeshPose::kPoseWritten)) == 0) continue;
    ++applied;
    for (MeshSection& section : sections) {
      if (section.buffers == nullptr) continue;
      std::vector<DeviceVertex>& draw = section.buffers->vertices;
      for (size_t i = 0; i < section.vertices.size() && i < draw.size(); ++i) {
        const MeshVertex& v = section.vertices[i];
        const size_t node = v.colour & 0xFF;
        if (node >= pose->nodes.size()) continue;
        ops.TransformPoint(v.position, pose->nodes[node], draw[i].position);
        ops.RotateVector(v.normal, pose->nodes[node], draw[i].normal);
      }
    }
  }
  if (applied == 0) return 0;
  // The box of the moved vertices.
  Vec3f lo(kBoundsStart, kBoundsStart, kBoundsStart);
  Vec3f hi(-kBoundsStart, -kBoundsStart, -kBoundsStart);
  for (MeshSection& section : sections) {
    if (section.buffers == nullptr) continue;
    for (const DeviceVertex& d : section.buffers->vertices) {
      for (int a = 0; a < 3; ++a) {
        if (d.position[a] < lo[a]) lo[a] = d.position[a];
        if (d.position[a] > hi[a]) hi[a] = d.position[a];
      }
    }
    UploadSection(section);
  }
  if (lo.x <= hi.x) BoxCorners(lo, hi, corners);
  return applied;
}
