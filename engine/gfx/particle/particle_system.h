// Particle systems: many small copies of one shape (smoke puffs, sparks, debris, dust) held
// in one vertex and one index buffer per section and drawn with one call per section. The
// shape is a template mesh's triangles or a built-in unit quad or box. In vertex-buffer
// mode each live particle owns a slot of finished vertices that the caller writes; in free
// mode the live particles form a chain and are transformed from the template at each draw.
#pragma once

#include <cstdint>
#include <vector>

#include "engine/gfx/device/buffer_records.h"
#include "engine/gfx/device/direct_draw.h"
#include "engine/math/math_types.h"
#include "engine/math/transform.h"

class GraphicsDevice;
class View;

// System flags (descriptor flags use the same values for the bits they share).
namespace particle_flags {
inline constexpr uint32_t kQuad = 0x1;
inline constexpr uint32_t kBox = 0x2;
inline constexpr uint32_t kRefused = 0x4;  // descriptors with it are refused
inline constexpr uint32_t kTemplate = 0x8;
inline constexpr uint32_t kBillboard = 0x10;         // faces the camera in all three angles
inline constexpr uint32_t kBillboardUpright = 0x20;  // turns about the vertical axis only
inline constexpr uint32_t kVertexBufferMode = 0x80;
inline constexpr uint32_t kLocked = 0x100;
inline constexpr uint32_t kOneSided = 0x200;
inline constexpr uint32_t kBuffersMade = 0x400;
inline constexpr uint32_t kPositionsUntouched = 0x10000;  // cleared by every SetPosition
inline constexpr uint32_t kBillboards = kBillboard | kBillboardUpright;
}  // namespace particle_flags

// Flags of one particle.
namespace particle_state {
inline constexpr uint32_t kLive = 0x40;
inline constexpr uint32_t kPositionSet = 0x1000;
inline constexpr uint32_t kScaleSet = 0x4000;
}  // namespace particle_state

// Flags of a section.
namespace particle_section_flags {
inline constexpr uint32_t kFromMaterial8 = 0x1;   // material flag 0x8
inline constexpr uint32_t kFromMaterial10 = 0x2;  // material flag 0x10
inline constexpr uint32_t kDepthBias = 0x1000;
}  // namespace particle_section_flags

// Flags of the descriptor's material word.
namespace particle_material_flags {
inline constexpr uint32_t kSection1 = 0x8;
inline constexpr uint32_t kSection2 = 0x10;
inline constexpr uint32_t kKeepBlend = 0x20;  // the blend value is used as given
}  // namespace particle_material_flags

// What the caller fills to create a system.
struct ParticleDescriptor {
  static constexpr uint32_t kDefaultBlend = 0x10002;  // one, zero

  char name[32] = {};
  uint32_t flags = 0;  // particle_flags: shape, billboard, vertex-buffer mode, one-sided
  int32_t particleCount = 0;
  uint32_t unused[4] = {};
  char templateFile[32] = {};  // mesh file of a template system
  uint32_t materialFlags = 0;  // particle_material_flags
  uint32_t materialValue = 0;  // handed to the material creation
  uint32_t colour = 0;         // 0xAARRGGBB of built-in shapes
  uint16_t blendLow = 0;       // the blend value's halves, handed to the material's stage
  uint16_t blendHigh = 0;
  uint32_t stageValueB = 0;
  uint32_t alphaLevel = 0;
  char texture[32] = {};
  char secondTexture[32] = {};

  uint32_t Blend() const { return blendLow | (uint32_t{blendHigh} << 16); }
};

// One vertex of a template shape.
struct ParticleTemplateVertex {
  Vec3f position;
  Vec3f normal;
  uint32_t colour = 0xFFFFFFFF;  // 0xAARRGGBB
  Vec2f uv0;
  Vec2f uv1;
};

// One section of a template shape: its material, vertices and triangle-list indices.
struct ParticleTemplateSection {
  // The section's material; the system takes over this reference and gives it back
  // through ParticleSceneHooks::ReleaseMaterial.
  const ParticleMaterial* material = nullptr;
  bool triangleList = true;
  std::vector<ParticleTemplateVertex> vertices;
  std::vector<uint16_t> indices;
};

// A template mesh as the scene hands it over: the sections of its first mesh.
struct ParticleTemplate {
  std::vector<ParticleTemplateSection> sections;
};

// What a particle system asks of the scene it lives in.
class ParticleSceneHooks {
 public:
  virtual ~ParticleSceneHooks() = default;
  // Loads a mesh file as the template instance "PTEMP", prepares it as a template,
  // rebuilds the scene's render data and hands over its first mesh's sections; the
  // instance and its mesh are released again. 0, or -1 when the file cannot be loaded.
  virtual int LoadTemplate(const char* meshFile, ParticleTemplate* out) = 0;
  // Makes the material of a built-in shape from the descriptor's material settings and
  // textures (the blend value already settled): 0 with a reference in `out`, or -1.
  virtual int CreateMaterial(const ParticleDescriptor& descriptor,
                             const ParticleMaterial** out) = 0;
  virtual void ReleaseMaterial(const ParticleMaterial* material) = 0;
  // Rebuilds the scene's render lists after a system was added: 0 or -1.
  virtual int RebuildRenderLists() = 0;
};

// The 64-byte vertex of a particle buffer (the mesh vertex layout).
struct ParticleDeviceVertex {
  Vec3f position;
  Vec3f normal;
  uint32_t diffuse = 0;
  uint32_t specular = 0;
  Vec2f uv[4];
};
static_assert(sizeof(ParticleDeviceVertex) == kMeshVertexStride);

// One particle.
struct Particle {
  uint32_t flags = 0;         // particle_state
  int32_t slot = -1;          // live slot (vertex-buffer mode)
  uint32_t colour = 0x00FFFFFF;
  Transform transform;
  int32_t previous = -1;      // chain links (free mode), particle indices
  int32_t next = -1;
};

// One section of a system: a template section with its device buffers.
struct ParticleSection {
  const ParticleMaterial* material = nullptr;
  uint32_t flags = 0;  // particle_section_flags
  uint32_t zBias = 0;  // 0..15
  std::vector<ParticleTemplateVertex> vertices;  // one template's vertices
  std::vector<uint16_t> indices;                 // one template's indices
  VertexBufferRecord vertexBuffer;               // vertices of every particle
  IndexBufferRecord indexBuffer;                 // indices of every particle
  ParticleDeviceVertex* locked = nullptr;        // the locked vertex buffer
  uint32_t drawnVertices = 0;                    // what the current draw writes
  uint32_t drawnIndices = 0;

  uint32_t VertexCount() const { return static_cast<uint32_t>(vertices.size()); }
  uint32_t IndexCount() const { return static_cast<uint32_t>(indices.size()); }
};

class ParticleSystem {
 public:
  // Particle vertices a system may hold per section: indices are 16-bit.
  static constexpr uint64_t kMaxSectionVertices = 65536;
  // Vertex-buffer kinds: dynamic, and dynamic and write-only in free mode.
  static constexpr uint32_t kVertexBufferModeKind = buffer_flags::kDynamic;
  static constexpr uint32_t kFreeModeKind = buffer_flags::kDynamic | buffer_flags::kWriteOnly;
  static constexpr float kBoxHalfSize = 0.5f;         // vertex-buffer mode
  static constexpr float kFreeBoxHalfSize = 0.05f;    // free mode
  static constexpr float kQuadHalfSize = 0.5f;

  ParticleSystem(GraphicsDevice& device, ParticleSceneHooks& hooks);
  ~ParticleSystem();
  ParticleSystem(const ParticleSystem&) = delete;
  ParticleSystem& operator=(const ParticleSystem&) = delete;

  // Builds the system from a descriptor: the shape, particle records, material and device
  // buffers. 0, or -1 (errors through the engine's error sink where there is a message).
  int Init(const ParticleDescriptor& descriptor);

  // Device buffers, made and released once each (flag 0x400). Releasing makes every
  // particle dead. Create: 0 or -1.
  int CreateDeviceBuffers();
  void ReleaseDeviceBuffers();

  // Makes particle i live (when it is not and a slot is free): 0, or -1 when nothing
  // changed. In vertex-buffer mode the particle's slot starts as a copy of the template.
  int Activate(int i);
  // Makes particle i dead: 0, or -1 when it was not live. In vertex-buffer mode the last
  // live slot moves into the freed one, so live slots stay packed.
  int Deactivate(int i);

  void SetPosition(int i, float x, float y, float z);
  void SetScale(int i, float x, float y, float z);
  void SetColor(int i, uint32_t colour);
  // 0..15 for every section; other values are ignored.
  void SetZBias(int bias);

  // Locks a section's vertex buffer once and keeps the pointer until the draw or
  // UnlockVertices: 0, or -1.
  int LockVertices(int section);
  void UnlockVertices();

  // Vertex j of particle i's slot (one-section systems in vertex-buffer mode, with the
  // buffer locked, a live particle and j inside its vertices; anything else is ignored).
  void SetVertex(int i, int j, float x, float y, float z, uint32_t colour);
  void SetVertexColor(int i, int j, uint32_t colour);
  void SetVertexUV(int i, int j, float u, float v);

  // Fills the buffers for a view and draws every section through the device, one call
  // each: 0, or -1 when a draw failed.
  int Draw(const View* view);
  // Fills what Draw draws (the free-mode transform, the vertex-buffer counts) and leaves
  // the buffers unlocked: the number of sections with something to draw.
  int PrepareDraw(const View* view);

  // The camera's fade for free-mode alpha (1.0 until a camera sets another).
  static void SetCameraFade(float fade);
  static float CameraFade();

  // Free-mode colour of a template vertex for a particle colour and fade: alpha is the
  // particle's scaled by the fade, each colour channel ((template + 1) x particle) / 256.
  static uint32_t FreeModeColor(uint32_t templateColour, uint32_t particleColour, float fade);

  // ---------------------------------------------------------------- state
  const char* Name() const { return name_; }
  uint32_t Flags() const { return flags_; }
  int ParticleCount() const { return static_cast<int>(particles_.size()); }
  int LiveCount() const { return liveCount_; }
  int VerticesPerParticle() const { return verticesPerParticle_; }
  int IndicesPerParticle() const { return indicesPerParticle_; }
  const Particle* GetParticle(int i) const;
  int SectionCount() const { return static_cast<int>(sections_.size()); }
  const ParticleSection& Section(int n) const { return sections_[n]; }
  ParticleSection& Section(int n) { return sections_[n]; }
  // The particle in a live slot (vertex-buffer mode), or -1.
  int SlotParticle(int slot) const;
  int ChainHead() const { return chainHead_; }
  GraphicsDevice& Device() const { return device_; }

  // The scene's particle list.
  ParticleSystem* previous = nullptr;
  ParticleSystem* next = nullptr;

 private:
  bool VertexBufferMode() const { return (flags_ & particle_flags::kVertexBufferMode) != 0; }
  bool ValidIndex(int i) const { return i >= 0 && i < static_cast<int>(particles_.size()); }
  int InitFromTemplate(const ParticleDescriptor& descriptor);
  int InitBuiltIn(const ParticleDescriptor& descriptor);
  // Checks the per-section sizes for a particle count against the 16-bit index range
  // (before anything is allocated for them): 0 or -1.
  int CheckSizes(int particleCount) const;
  void MakeParticles(int count);
  int FillBuffers(ParticleSection& section);
  // The locked vertex of particle i's slot, or null (see SetVertex).
  ParticleDeviceVertex* SlotVertex(int i, int j);
  void WriteFreeModeVertices(const Mat4f& billboard, float fade);
  void ReleaseMaterials();

  GraphicsDevice& device_;
  ParticleSceneHooks& hooks_;
  char name_[32] = {};
  uint32_t flags_ = 0;
  int verticesPerParticle_ = 0;
  int indicesPerParticle_ = 0;
  int liveCount_ = 0;
  std::vector<Particle> particles_;
  int chainHead_ = -1;
  int chainTail_ = -1;
  std::vector<int> slots_;  // live slot -> particle
  std::vector<ParticleSection> sections_;
};
