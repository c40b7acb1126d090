// Particle systems: creation from a template mesh or a built-in shape, device buffers,
// activation with packed vertex-buffer slots, per-particle setters and free-mode vertices.
#include "engine/gfx/particle/particle_system.h"

#include <algorithm>
#include <cmath>
#include <cstring>

#include "engine/core/engine_core.h"
#include "engine/gfx/device/graphics_device.h"
#include "engine/gfx/particle/particle_shapes.h"
#include "engine/gfx/view/view.h"
#include "engine/math/fixed_point.h"
#include "engine/math/point_transform.h"

namespace {

// One value shared by every particle system. PrepareDraw hands it to the free-mode vertex writer;
// vertex-buffer mode does not read it, so a caller that writes its own vertices must fade their
// alpha itself.
float g_cameraFade = 1.0f;

constexpr uint32_t kOpaqueAlpha = 0xFF000000u;

// The device vertex of a template vertex (all four coordinate pairs: the first two from
// the template, the others left at zero).
ParticleDeviceVertex DeviceVertex(const ParticleTemplateVertex& t) {
  ParticleDeviceVertex v;
  v.position = t.position;
  v.normal = t.normal;
  v.diffuse = t.colour;
  v.uv[0] = t.uv0;
  v.uv[1] = t.uv1;
  return v;
}

// An upper-case copy of a name field that may fill all 32 bytes without a terminator.
void CopyName(char (&out)[32], const char (&in)[32]) {
  // At most 31 characters are copied, which leaves room for the terminator: a field with all 32
  // bytes filled loses its last one. Only a to z change case; other bytes pass through as they
  // are.
  size_t n = 0;
  for (; n < sizeof(out) - 1 && in[n] != '\0'; ++n) {
    const unsigned char c = static_cast<unsigned char>(in[n]);
    out[n] = static_cast<char>(c >= 'a' && c <= 'z' ? c - 'a' + 'A' : c);
  }
  out[n] = '\0';
}

}  // namespace

ParticleSystem::ParticleSystem(GraphicsDevice& device, ParticleSceneHooks& hooks)
    : device_(device), hooks_(hooks) {}

ParticleSystem::~ParticleSystem() {
  // Sections hold plain pointers to their materials and records of their device buffers, so both
  // must be given back explicitly. Each call does nothing when there is nothing left to release.
  ReleaseDeviceBuffers();
  ReleaseMaterials();
}

void ParticleSystem::ReleaseMaterials() {
  for (ParticleSection& s : sections_) {
    if (s.material != nullptr) hooks_.ReleaseMaterial(s.material);
    // Clearing the pointer keeps a second call from giving the same reference back twice.
    s.material = nullptr;
  }
}

void ParticleSystem::SetCameraFade(float fade) { g_cameraFade = fade; }
float ParticleSystem::CameraFade() { return g_cameraFade; }

// ------------------------------------------------------------------ creation

int ParticleSystem::Init(const ParticleDescriptor& descriptor) {
  using namespace particle_flags;
  // A count below 1 is turned away here, which lets CheckSizes cast the count to unsigned and
  // MakeParticles use it as a size.
  if ((descriptor.flags & kRefused) != 0 || descriptor.particleCount < 1) return -1;
  // Only the bits a caller may choose are kept. kLocked and kBuffersMade record the system's own
  // state; if a descriptor could set kBuffersMade, CreateDeviceBuffers would return success
  // without making anything.
  flags_ = descriptor.flags & (kQuad | kBox | kTemplate | kBillboards | kVertexBufferMode | kOneSided);
  // The template flag wins over the built-in shapes when both are set, and in InitBuiltIn the quad
  // wins over the box.
  if ((flags_ & kTemplate) != 0) return InitFromTemplate(descriptor);
  if ((flags_ & (kQuad | kBox)) == 0) return -1;  // no shape at all
  return InitBuiltIn(descriptor);
}

int ParticleSystem::CheckSizes(int particleCount) const {
  // The products below are formed in 64 bits so that a large count cannot wrap round and pass.
  // With a box of 8 vertices the limit is 65536 / 8 = 8192 particles, whose last vertex index is
  // 8191 * 8 + 7 = 65535, the largest a 16-bit index can hold.
  const uint64_t count = static_cast<uint64_t>(particleCount);
  for (const ParticleSection& s : sections_) {
    // Indices of the last particle must still fit 16 bits, and the counts of the whole
    // buffers must fit the device's 32-bit sizes.
    if (uint64_t{s.VertexCount()} * count > kMaxSectionVertices) return -1;
    if (uint64_t{s.IndexCount()} * count * sizeof(uint16_t) > 0xFFFFFFFFu) return -1;
  }
  return 0;
}

void ParticleSystem::MakeParticles(int count) {
  // Every record starts dead, with no slot and no chain links. slots_ has one entry per particle,
  // so a live count below the particle count is always a valid slot to hand out.
  particles_.assign(static_cast<size_t>(count), Particle{});
  slots_.assign(static_cast<size_t>(count), -1);
  chainHead_ = chainTail_ = -1;
  liveCount_ = 0;
}

int ParticleSystem::InitFromTemplate(const ParticleDescriptor& descriptor) {
  ParticleTemplate shape;
  char file[32];
  CopyName(file, descriptor.templateFile);
  if (hooks_.LoadTemplate(file, &shape) != 0 || shape.sections.empty()) {
    // A failed load may still have filled in some sections. Their materials have not yet passed to
    // sections_, so ReleaseMaterials would not find them and they are given back here.
    for (ParticleTemplateSection& s : shape.sections) {
      if (s.material != nullptr) hooks_.ReleaseMaterial(s.material);
    }
    EngineCore::ReportError(EngineCore::kError, "Some MTS init error");
    return -1;
  }
  CopyName(name_, descriptor.name);

  // The sections take over the template's materials (released with the system, also when
  // the template is refused below).
  bool list = true, sound = true;
  for (ParticleTemplateSection& t : shape.sections) {
    ParticleSection s;
    s.material = t.material;
    // The checks are gathered over all sections instead of returning at the first bad one, so that
    // every material reaches sections_ and is released with the system. A count that is not a
    // multiple of 3 cannot be a list of whole triangles.
    list = list && t.triangleList && t.indices.size() % 3 == 0;
    sound = sound && !t.vertices.empty() && !t.indices.empty();
    // Each index must stay inside its own section's vertices. FillBuffers adds a per-particle
    // offset to it, so an index past the end would point into the next particle's vertices, or
    // past the buffer for the last one.
    for (uint16_t index : t.indices) sound = sound && index < t.vertices.size();
    s.vertices = std::move(t.vertices);
    s.indices = std::move(t.indices);
    // Alpha is forced to opaque for the slots of vertex-buffer mode, which start in this colour.
    // Free mode takes its alpha from the particle and ignores this one.
    for (ParticleTemplateVertex& v : s.vertices) v.colour |= kOpaqueAlpha;
    sections_.push_back(std::move(s));
  }
  if (!list) {
    EngineCore::ReportError(EngineCore::kError, "Particle must be a trilist");
    return -1;
  }
  if (!sound) {
    EngineCore::ReportError(EngineCore::kError, "Some MTS init error");
    return -1;
  }
  // These two totals describe the first section only; code that handles several sections must ask
  // each one for its own counts. The first section exists because an empty template was refused
  // above.
  verticesPerParticle_ = static_cast<int>(sections_[0].VertexCount());
  indicesPerParticle_ = static_cast<int>(sections_[0].IndexCount());
  if (CheckSizes(descriptor.particleCount) != 0) return -1;
  MakeParticles(descriptor.particleCount);
  return CreateDeviceBuffers();
}

int ParticleSystem::InitBuiltIn(const ParticleDescriptor& descriptor) {
  using namespace particle_flags;
  // A built-in billboard is a flat shape seen from its front only.
  if ((flags_ & kBillboards) != 0) flags_ |= kOneSided;

  // The descriptor is read-only, so the blend is settled in a copy. Without kKeepBlend the default
  // 0x10002 is split into low half 2 and high half 1, whatever the caller put there.
  ParticleDescriptor settled = descriptor;
  if ((descriptor.materialFlags & particle_material_flags::kKeepBlend) == 0) {
    settled.blendLow = ParticleDescriptor::kDefaultBlend & 0xFFFF;
    settled.blendHigh = ParticleDescriptor::kDefaultBlend >> 16;
  }
  ParticleSection s;
  if (hooks_.CreateMaterial(settled, &s.material) != 0) return -1;
  if ((descriptor.materialFlags & particle_material_flags::kSection1) != 0)
    s.flags |= particle_section_flags::kFromMaterial8;
  if ((descriptor.materialFlags & particle_material_flags::kSection2) != 0)
    s.flags |= particle_section_flags::kFromMaterial10;
  // Once the section is in sections_, the destructor gives its material back, so the failures
  // below can simply return.
  sections_.push_back(std::move(s));
  if (hooks_.RebuildRenderLists() != 0) return -1;

  CopyName(name_, descriptor.name);

  // A colour whose alpha byte is 0 is taken as opaque.
  uint32_t colour = descriptor.colour;
  // For example 0x00FF8040 becomes 0xFFFF8040, while 0x01FF8040 already has some alpha and stays
  // as it is. A built-in shape therefore cannot be created fully transparent; SetColor can make it
  // so later.
  if (colour < 0x1000000u) colour |= kOpaqueAlpha;

  // In vertex-buffer mode the slots start in the system's colour; free mode multiplies
  // the particle colour by the template's, which is white so the colour passes unchanged.
  const uint32_t templateColour = VertexBufferMode() ? colour : 0xFFFFFFFFu;
  ParticleSection& section = sections_[0];
  if ((flags_ & kQuad) != 0) {
    MakeQuadShape((flags_ & kOneSided) != 0, kQuadHalfSize, templateColour, &section.vertices,
                  &section.indices);
  } else {
    MakeBoxShape(VertexBufferMode() ? kBoxHalfSize : kFreeBoxHalfSize, templateColour,
                 &section.vertices, &section.indices);
  }
  verticesPerParticle_ = static_cast<int>(section.VertexCount());
  indicesPerParticle_ = static_cast<int>(section.IndexCount());
  if (CheckSizes(descriptor.particleCount) != 0) return -1;
  MakeParticles(descriptor.particleCount);
  // Free mode reads this colour at each draw. Particles of a template system skip this step and
  // keep the record's default 0x00FFFFFF, whose alpha is 0, until SetColor is called.
  for (Particle& p : particles_) p.colour = colour;
  return CreateDeviceBuffers();
}

// ------------------------------------------------------------------ device buffers

int ParticleSystem::FillBuffers(ParticleSection& s) {
  const uint32_t count = static_cast<uint32_t>(particles_.size());
  auto* v = static_cast<ParticleDeviceVertex*>(device_.LockVertexBuffer(&s.vertexBuffer, 0, 0, 0));
  if (v == nullptr) return -1;
  for (uint32_t p = 0; p < count; ++p) {
    // Every particle's place gets a full copy of the template, normals included. Activate later
    // rewrites position, colour and two coordinate pairs but not the normal, so it relies on this
    // fill.
    for (uint32_t k = 0; k < s.VertexCount(); ++k) v[p * s.VertexCount() + k] = DeviceVertex(s.vertices[k]);
  }
  device_.UnlockVertexBuffer(&s.vertexBuffer);
  uint16_t* ix = device_.LockIndexBuffer(&s.indexBuffer, 0, 0, 0);
  if (ix == nullptr) return -1;
  for (uint32_t p = 0; p < count; ++p) {
    for (uint32_t k = 0; k < s.IndexCount(); ++k) {
      // Indices are written once and stay fixed: the block for place p refers only to the vertices
      // of place p. With 8 vertices per particle, template index 5 becomes 5 + 2 * 8 = 21 in place
      // 2. Drawing the first n blocks thus draws the first n places, which is why both modes pack
      // live vertices at the front.
      ix[p * s.IndexCount() + k] = static_cast<uint16_t>(s.indices[k] + p * s.VertexCount());
    }
  }
  device_.UnlockIndexBuffer(&s.indexBuffer);
  return 0;
}

int ParticleSystem::CreateDeviceBuffers() {
  // A repeated call is a success that changes nothing, so existing buffers are not overwritten.
  if ((flags_ & particle_flags::kBuffersMade) != 0) return 0;
  if (sections_.empty() || particles_.empty()) return -1;
  const uint32_t count = static_cast<uint32_t>(particles_.size());
  for (ParticleSection& s : sections_) {
    s.vertexBuffer = VertexBufferRecord{};
    // Vertex-buffer mode leaves out the write-only flag because Deactivate reads the last slot's
    // vertices back from the locked buffer. Free mode only ever writes its vertices.
    s.vertexBuffer.flags = VertexBufferMode() ? kVertexBufferModeKind : kFreeModeKind;
    s.vertexBuffer.format = kMeshVertexFormat;
    s.vertexBuffer.stride = kMeshVertexStride;
    s.vertexBuffer.count = s.VertexCount() * count;
    s.indexBuffer = IndexBufferRecord{};
    s.indexBuffer.flags = buffer_flags::kWriteOnly;
    s.indexBuffer.count = s.IndexCount() * count;
    if (device_.CreateVertexBuffer(&s.vertexBuffer) != 0 ||
        device_.CreateIndexBuffer(&s.indexBuffer) != 0 || FillBuffers(s) != 0) {
      flags_ |= particle_flags::kBuffersMade;  // so that the release below frees them
      ReleaseDeviceBuffers();
      return -1;
    }
  }
  flags_ |= particle_flags::kBuffersMade;
  return 0;
}

void ParticleSystem::ReleaseDeviceBuffers() {
  // This guard makes the release repeatable: the destructor may run it after a caller already has.
  if ((flags_ & particle_flags::kBuffersMade) == 0) return;
  for (ParticleSection& s : sections_) {
    device_.ReleaseVertexBuffer(&s.vertexBuffer);
    device_.ReleaseIndexBuffer(&s.indexBuffer);
    s.locked = nullptr;
    s.drawnVertices = s.drawnIndices = 0;
  }
  // Without buffers no slot holds vertices: every particle is dead.
  for (Particle& p : particles_) {
    // Only the live bit, slot and links are reset. Colour, transform and the other flags stay in
    // the record, so a particle activated again after new buffers are made keeps them.
    p.flags &= ~particle_state::kLive;
    p.slot = -1;
    p.previous = p.next = -1;
  }
  std::fill(slots_.begin(), slots_.end(), -1);
  chainHead_ = chainTail_ = -1;
  liveCount_ = 0;
  flags_ &= ~(particle_flags::kBuffersMade | particle_flags::kLocked);
}

// ------------------------------------------------------------------ locks

int ParticleSystem::LockVertices(int section) {
  if (section < 0 || section >= SectionCount()) return -1;
  ParticleSection& s = sections_[section];
  // A section already locked keeps its pointer and is not locked again, so Activate, Deactivate
  // and the caller can each ask for the lock without keeping count.
  if (s.locked == nullptr) {
    if ((flags_ & particle_flags::kBuffersMade) == 0) return -1;
    s.locked = static_cast<ParticleDeviceVertex*>(device_.LockVertexBuffer(&s.vertexBuffer, 0, 0, 0));
    if (s.locked == nullptr) return -1;
  }
  flags_ |= particle_flags::kLocked;
  return 0;
}

void ParticleSystem::UnlockVertices() {
  for (ParticleSection& s : sections_) {
    // Sections without a pointer are skipped, which makes the call harmless when nothing is
    // locked.
    if (s.locked != nullptr) device_.UnlockVertexBuffer(&s.vertexBuffer);
    s.locked = nullptr;
  }
  flags_ &= ~particle_flags::kLocked;
}

// ------------------------------------------------------------------ activation

int ParticleSystem::Activate(int i) {
  if (!ValidIndex(i) || liveCount_ >= ParticleCount()) return -1;
  Particle& p = particles_[i];
  if ((p.flags & particle_state::kLive) != 0) return -1;
  if (VertexBufferMode()) {
    // The slot at the live count starts as the template: position, colour and texture
    // coordinates, so nothing of the slot's last owner shows.
    for (int n = 0; n < SectionCount(); ++n) {
      // All sections are locked before any state changes, so a failure leaves the particle dead
      // and the live count as it was. The locks stay held on return, so SetVertex can be used
      // straight away.
      if (LockVertices(n) != 0) return -1;
    }
    // Live slots are always 0 to liveCount_ - 1, so the live count is itself the first free slot.
    const int slot = liveCount_;
    for (ParticleSection& s : sections_) {
      ParticleDeviceVertex* v = s.locked + static_cast<size_t>(slot) * s.VertexCount();
      for (uint32_t k = 0; k < s.VertexCount(); ++k) {
        v[k].position = s.vertices[k].position;
        v[k].diffuse = s.vertices[k].colour;
        v[k].uv[0] = s.vertices[k].uv0;
        v[k].uv[1] = s.vertices[k].uv1;
      }
    }
    p.slot = slot;
    // slots_ and Particle::slot are inverses of each other and must change together: Deactivate
    // uses slots_ to find the owner of the slot it moves.
    slots_[slot] = i;
  } else {
    // The particle joins at the tail, so free-mode particles are written, and drawn, in the order
    // they were activated.
    p.previous = chainTail_;
    p.next = -1;
    if (chainTail_ >= 0)
      particles_[chainTail_].next = i;
    else
      chainHead_ = i;
    chainTail_ = i;
  }
  p.flags |= particle_state::kLive;
  ++liveCount_;
  return 0;
}

int ParticleSystem::Deactivate(int i) {
  if (!ValidIndex(i)) return -1;
  Particle& p = particles_[i];
  if ((p.flags & particle_state::kLive) == 0) return -1;
  if (VertexBufferMode()) {
    // With 5 live particles and slot 1 freed, slot 4's vertices are copied to slot 1, its owner's
    // slot becomes 1, slots_[4] becomes -1 and the live count drops to 4. A particle already in
    // the last slot needs no copy. Slot order is therefore not activation order, and a vertex
    // pointer taken earlier may now belong to another particle.
    const int last = liveCount_ - 1;
    const int slot = p.slot;
    if (slot >= 0 && slot != last) {
      // The last live slot's vertices move into the freed slot, whole (the caller may have
      // set their texture coordinates), and that slot goes to the last live particle.
      for (int n = 0; n < SectionCount(); ++n) LockVertices(n);
      for (ParticleSection& s : sections_) {
        if (s.locked == nullptr) continue;
        std::memmove(s.locked + static_cast<size_t>(slot) * s.VertexCount(),
                     s.locked + static_cast<size_t>(last) * s.VertexCount(),
                     s.VertexCount() * sizeof(ParticleDeviceVertex));
      }
      const int moved = slots_[last];
      particles_[moved].slot = slot;
      slots_[slot] = moved;
    }
    if (last >= 0) slots_[last] = -1;
    p.slot = -1;
  } else {
    // Unlinking joins the two neighbours to each other; a missing neighbour means the particle was
    // at that end of the chain, so the head or tail moves instead. The order of the others is
    // kept.
    if (p.previous >= 0)
      particles_[p.previous].next = p.next;
    else
      chainHead_ = p.next;
    if (p.next >= 0)
      particles_[p.next].previous = p.previous;
    else
      chainTail_ = p.previous;
    p.previous = p.next = -1;
  }
  p.flags &= ~particle_state::kLive;
  --liveCount_;
  return 0;
}

// ------------------------------------------------------------------ setters

void ParticleSystem::SetPosition(int i, float x, float y, float z) {
  if (!ValidIndex(i)) return;
  // This works on dead particles too, and Activate leaves the transform alone, so a particle can
  // be placed before it goes live. Only the free-mode writer turns the transform into vertices; in
  // vertex-buffer mode the caller's own vertices decide where the particle appears.
  particles_[i].transform.SetPosition(Vec3f(x, y, z));
  particles_[i].flags |= particle_state::kPositionSet;
  flags_ &= ~particle_flags::kPositionsUntouched;
}

void ParticleSystem::SetScale(int i, float x, float y, float z) {
  if (!ValidIndex(i)) return;
  particles_[i].transform.SetScale(Vec3f(x, y, z));
  // Without this flag the free-mode writer skips the scale altogether.
  particles_[i].flags |= particle_state::kScaleSet;
}

void ParticleSystem::SetColor(int i, uint32_t colour) {
  if (!ValidIndex(i)) return;
  // The new colour shows at the next free-mode draw. Slots in vertex-buffer mode do not take it
  // up; SetVertex and SetVertexColor change those.
  particles_[i].colour = colour;
}

void ParticleSystem::SetZBias(int bias) {
  if (bias < 0 || bias > 15) return;
  for (ParticleSection& s : sections_) {
    s.zBias = static_cast<uint32_t>(bias);
    if (bias != 0)
      s.flags |= particle_section_flags::kDepthBias;
    else
      s.flags &= ~particle_section_flags::kDepthBias;
  }
}

ParticleDeviceVertex* ParticleSystem::SlotVertex(int i, int j) {
  if (!VertexBufferMode() || SectionCount() != 1 || !ValidIndex(i)) return nullptr;
  const Particle& p = particles_[i];
  ParticleSection& s = sections_[0];
  // All the vertex setters pass through this check, so calls made after a draw or UnlockVertices
  // are dropped silently until the buffer is locked again.
  if ((p.flags & particle_state::kLive) == 0 || p.slot < 0 || s.locked == nullptr) return nullptr;
  if (j < 0 || j >= static_cast<int>(s.VertexCount())) return nullptr;
  // With 8 vertices per particle, vertex 2 of slot 3 is element 3 * 8 + 2 = 26. The pointer holds
  // only while the buffer stays locked and the particle keeps its slot.
  return s.locked + static_cast<size_t>(p.slot) * s.VertexCount() + j;
}

void ParticleSystem::SetVertex(int i, int j, float x, float y, float z, uint32_t colour) {
  if (ParticleDeviceVertex* v = SlotVertex(i, j)) {
    v->position = Vec3f(x, y, z);
    v->diffuse = colour;
  }
}

void ParticleSystem::SetVertexColor(int i, int j, uint32_t colour) {
  if (ParticleDeviceVertex* v = SlotVertex(i, j)) v->diffuse = colour;
}

void ParticleSystem::SetVertexUV(int i, int j, float u, float v) {
  if (ParticleDeviceVertex* p = SlotVertex(i, j)) p->uv[0] = Vec2f(u, v);
}

// ------------------------------------------------------------------ queries

const Particle* ParticleSystem::GetParticle(int i) const {
  return ValidIndex(i) ? &particles_[i] : nullptr;
}

int ParticleSystem::SlotParticle(int slot) const {
  // Entries at or above the live count are not live. In free mode no slot is ever assigned, so the
  // result is -1 there.
  return slot >= 0 && slot < liveCount_ ? slots_[slot] : -1;
}

// ------------------------------------------------------------------ drawing

uint32_t ParticleSystem::FreeModeColor(uint32_t templateColour, uint32_t particleColour, float fade) {
  // Particle alpha 0x80 with fade 0.5 gives 64, or 0x40. The clamp keeps a fade above 1 or below 0
  // from spilling out of the alpha byte.
  const float alpha = static_cast<float>(particleColour >> 24) * fade;
  const uint32_t a = static_cast<uint32_t>(std::clamp(RoundToInt(alpha), 0, 255));
  uint32_t out = a << 24;
  for (int shift = 0; shift <= 16; shift += 8) {
    const uint32_t t = (templateColour >> shift) & 0xFF;
    const uint32_t p = (particleColour >> shift) & 0xFF;
    // Adding 1 lets a white channel pass the particle's value exactly: (255 + 1) * p / 256 = p. A
    // template value of 127 halves it, so 200 becomes 128 * 200 / 256 = 100. The result never
    // exceeds p, so it cannot carry into the next channel.
    out |= (((t + 1) * p) / 256) << shift;
  }
  return out;
}

void ParticleSystem::WriteFreeModeVertices(const Mat4f& billboard, float fade) {
  const bool turned = (flags_ & particle_flags::kBillboards) != 0;
  for (int i = chainHead_; i >= 0; i = particles_[i].next) {
    Particle& p = particles_[i];
    // The particle's matrix: the billboard's rotation (or none), its scale and position.
    Vec3f position, scale;
    p.transform.GetPosition(&position);
    p.transform.GetScale(&scale);
    Mat4f m = turned ? billboard : Mat4f::Identity();
    if ((p.flags & particle_state::kScaleSet) != 0) {
      m.SetRow3(0, m.Row3(0) * scale.x);
      m.SetRow3(1, m.Row3(1) * scale.y);
      m.SetRow3(2, m.Row3(2) * scale.z);
    }
    // The translation is set after the scaling, so the particle's position is not itself scaled.
    m.SetTranslation(position);
    p.transform.SetMatrix(m);

    for (ParticleSection& s : sections_) {
      // A section whose lock failed is passed over. Its drawn counts stay 0, so Draw leaves it out
      // while the other sections still appear.
      if (s.locked == nullptr) continue;
      // drawnVertices doubles as the write position. The third live particle of an 8-vertex shape
      // fills vertices 16 to 23, whatever its particle index, and those are the vertices the third
      // block of indices refers to.
      ParticleDeviceVertex* out = s.locked + s.drawnVertices;
      for (uint32_t k = 0; k < s.VertexCount(); ++k) {
        const ParticleTemplateVertex& t = s.vertices[k];
        ParticleDeviceVertex v = DeviceVertex(t);
        TransformPoint(t.position, v.position, m);
        TransformDirection(t.normal, v.normal, m);
        v.diffuse = FreeModeColor(t.colour, p.colour, fade);
        // The vertex is finished in a local copy and stored in one go, because the free-mode
        // buffer is write-only and must not be read back.
        out[k] = v;
      }
      s.drawnVertices += s.VertexCount();
      s.drawnIndices += s.IndexCount();
    }
  }
}

int ParticleSystem::PrepareDraw(const View* view) {
  // The counts are cleared before the early return, so a system with nothing live does not keep
  // the figures of its last draw.
  for (ParticleSection& s : sections_) s.drawnVertices = s.drawnIndices = 0;
  if (liveCount_ <= 0 || (flags_ & particle_flags::kBuffersMade) == 0) return 0;
  if (VertexBufferMode()) {
    UnlockVertices();
    for (ParticleSection& s : sections_) {
      // Live slots are packed from 0, so the counts alone describe what to draw: 3 live boxes give
      // 24 vertices and 108 indices. The vertices themselves were already written by the caller or
      // by Activate.
      s.drawnVertices = s.VertexCount() * static_cast<uint32_t>(liveCount_);
      s.drawnIndices = s.IndexCount() * static_cast<uint32_t>(liveCount_);
    }
    return SectionCount();
  }

  // The billboard turns the shape's x and y onto the view's: the inverse of the view's
  // rotation (all three angles negated), or only its heading for upright billboards.
  Mat4f billboard;
  if (view != nullptr && (flags_ & particle_flags::kBillboards) != 0) {
    float a = 0.0f, b = 0.0f, c = 0.0f;
    view->GetOrientation(&a, &b, &c);
    Transform turn;
    // When both billboard flags are set, the one that follows all three angles wins.
    if ((flags_ & particle_flags::kBillboard) != 0)
      turn.SetRotation(EulerAngles(-a, -b, -c));
    else
      turn.SetRotation(EulerAngles(0.0f, -b, 0.0f));
    billboard = turn.Matrix();
  }
  // A lock the caller still holds is ended first, since the buffer is about to be locked afresh
  // with the discard hint. Discarding is fine here because every live particle is written again
  // from the start of the buffer.
  UnlockVertices();
  for (ParticleSection& s : sections_) {
    s.locked = static_cast<ParticleDeviceVertex*>(
        device_.LockVertexBuffer(&s.vertexBuffer, buffer_flags::kDiscardHint, 0, 0));
  }
  WriteFreeModeVertices(billboard, CameraFade());
  UnlockVertices();
  int drawable = 0;
  for (const ParticleSection& s : sections_) drawable += s.drawnIndices > 0 ? 1 : 0;
  return drawable;
}

int ParticleSystem::Draw(const View* view) {
  // Having nothing to draw counts as success, and the device is not called.
  if (PrepareDraw(view) == 0) return 0;
  std::vector<ParticlePart> parts;
  parts.reserve(sections_.size());
  for (ParticleSection& s : sections_) {
    if (s.drawnIndices == 0) continue;
    ParticlePart part;
    // The part points at records inside sections_, so sections must not be added or removed before
    // the device call below returns.
    part.vertices = &s.vertexBuffer;
    part.indices = &s.indexBuffer;
    part.vertexCount = s.drawnVertices;
    part.indexCount = s.drawnIndices;
    // Only the depth-bias flag is passed on; the section flags taken from the material word stay
    // behind.
    part.flags = s.flags & particle_section_flags::kDepthBias;
    part.depthBias = s.zBias;
    part.material = s.material;
    parts.push_back(part);
  }
  return device_.DrawParticles({parts.data(), static_cast<uint32_t>(parts.size())});
}
