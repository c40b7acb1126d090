// Software vertex lighting: a section's vertices get packed diffuse (and specular) colours
// in its 64-byte draw copy, computed from the scene's first directional light, the
// material and the point and volume lights gathered for the instance. Colours add in
// 16-bit lanes with saturation and pack to bytes with unsigned saturation; the colour terms
// and vector work go through the engine's math operations object.
#pragma once

#include <cstdint>

#include "engine/math/math_types.h"

class Instance;
class Light;
class Material;
class Mesh;
class Scene;
class View;
struct DeviceVertex;
struct MeshSection;
struct MeshVertex;

namespace soft_light {
// Mode word of a chunk: the section's lighting bits, plus kGathered when its mesh gathers
// lights.
inline constexpr uint32_t kPerFace = 0x1;
inline constexpr uint32_t kPerVertex = 0x2;
inline constexpr uint32_t kGathered = 0x100;
// Lighting state, in the section's state word.
inline constexpr uint32_t kLit = 0x100;
inline constexpr uint32_t kPositionsCopied = 0x200;
inline constexpr uint32_t kNeedsRelight = 0x400;
inline constexpr uint32_t kCopyTexCoords = 0x800;
inline constexpr uint32_t kStateBits = kLit | kPositionsCopied | kNeedsRelight | kCopyTexCoords;
// Instance flag: multiply the lit colour by the source vertex colours.
inline constexpr uint32_t kModulateInstance = 0x400000;
// Material flags the lighting reads.
inline constexpr uint32_t kVertexColoured = 0x20;
inline constexpr uint32_t kSpecular = 0x40;
inline constexpr uint32_t kSphereMapped = 0x80;
inline constexpr uint32_t kAlphaByIntensity = 0x4000;
inline constexpr uint32_t kSpecularAsStored = 0x4000000;
// Light colour slots: 1 the light's own ambient share, 2 diffuse (the scene file's COLOR).
inline constexpr int kAmbientSlot = 1;
inline constexpr int kDiffuseSlot = 2;
}  // namespace soft_light

// What lighting reads of the scene and the view.
struct SoftLightScene {
  Vec3f ambient;                       // the scene's ambient colour, 0..1
  const Light* directional = nullptr;  // the first prepared directional light (or none)
  const Light* volumeLights = nullptr;     // heads of the scene's lists, for gathering
  const Light* staticOmniLights = nullptr;
  Mat4f viewMatrix;                    // sphere mapping and the half vector

  static SoftLightScene For(const Scene& scene, const View& view);
};

// One chunk: a section of a mesh of an instance, lit into `output`.
struct SoftLightChunk {
  uint32_t mode = 0;
  uint32_t* state = nullptr;  // the section's state word
  const Material* material = nullptr;
  Instance* instance = nullptr;
  const MeshVertex* source = nullptr;
  uint32_t vertexCount = 0;
  const uint16_t* indices = nullptr;
  uint32_t indexCount = 0;
  bool strip = false;  // the indices are a strip, else a list of triangles
  DeviceVertex* output = nullptr;  // vertexCount vertices
};

// True when the section asks for software lighting (lit per face or per vertex).
bool SectionIsSoftwareLit(const MeshSection& section);
// The chunk of a section with device buffers (its draw copy is the output); the mode word
// comes from the section's lighting bits and the mesh's lit flag.
SoftLightChunk ChunkFor(Instance& instance, Mesh& mesh, MeshSection& section);
// Lights the chunk when it is marked for relighting or was never lit; false when nothing
// was done (lit already, or nothing to light).
bool LightChunk(SoftLightChunk& chunk, const SoftLightScene& scene);
// Lights a drawn section (when marked) and uploads its draw copy: true when it was lit.
bool LightSection(Instance& instance, Mesh& mesh, MeshSection& section, const SoftLightScene& scene);
// Marks every section of the mesh for relighting.
void MarkMeshForRelight(Mesh& mesh);

// Packs 16-bit lanes (b, g, r, a) to 0xAARRGGBB with unsigned saturation.
uint32_t PackLanes(const uint16_t lanes[4]);
// The per-lane bias (b, g, r, a) the modulate step adds to each source colour lane.
void SetModulateBias(const uint16_t bias[4]);
