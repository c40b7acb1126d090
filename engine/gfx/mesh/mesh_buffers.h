// The device side of mesh sections: the 64-byte device vertex (position, normal, diffuse,
// a zero specular word and four texture-coordinate sets), the draw copy and device buffers
// a built section keeps, the texture-coordinate sets of a material, and the render list's
// registration hook.
#pragma once

#include <cstdint>
#include <vector>

#include "engine/gfx/device/buffer_records.h"
#include "engine/gfx/device/device_objects.h"
#include "engine/math/math_types.h"

class Material;
struct MeshSection;

struct DeviceVertex {
  Vec3f position;
  Vec3f normal;
  uint32_t diffuse = 0;
  uint32_t specular = 0;
  Vec2f uv[4];
};
static_assert(sizeof(DeviceVertex) == kMeshVertexStride, "device vertices are 64 bytes");

struct SectionBuffers {
  // Buffer flags of a section: write-only, and dynamic for an instance that moves.
  static constexpr uint32_t kStatic = 0x12;
  static constexpr uint32_t kMoving = 0x22;

  MeshPartBuffers part;                // device buffers (in the device's pools)
  std::vector<DeviceVertex> vertices;  // the draw copy
  VertexSource stream;                 // what a draw binds to stream 0
  bool registered = false;
};

// How one device coordinate set is made: from file pair 0 or 1, scaled and offset.
struct CoordSet {
  int pair = 0;
  Vec2f offset{0.0f, 0.0f};
  Vec2f scale{1.0f, 1.0f};
};
inline constexpr int kDeviceCoordSets = 4;

// Gives each stage of the material its coordinate set: a stage whose offset and scale
// equal an earlier stage's shares that stage's set, any other opens the next set. A set
// opened by stage 0 reads pair 0, one opened by a later stage pair 1. Fills `sets` (room
// for kDeviceCoordSets) and returns the number of sets opened, which may exceed the room:
// such sets get a number but no coordinates.
int AssignCoordSets(Material& material, CoordSet sets[kDeviceCoordSets]);

// Fills the draw copy of a section from its vertices: position, normal, colour with the
// alpha of the material's colour 2 (also written into the section's own vertices), a zero
// specular word and the coordinate sets.
void BuildDeviceVertices(MeshSection& section, std::vector<DeviceVertex>* out);
// The same draw copy with each vertex's own alpha, for vertices whose alpha is set apart from
// the material (the weather's clouds, the brake discs' glow); the section is left as it is.
void BuildDeviceVerticesKeepingAlpha(const MeshSection& section, std::vector<DeviceVertex>* out);

// The render list's registration of sections with device buffers (none: nothing is told).
class MeshSectionRegistry {
 public:
  virtual ~MeshSectionRegistry() = default;
  virtual void Register(MeshSection& section) = 0;
  virtual void Unregister(MeshSection& section) = 0;
};
void SetMeshSectionRegistry(MeshSectionRegistry* registry);
MeshSectionRegistry* GetMeshSectionRegistry();
