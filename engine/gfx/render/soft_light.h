// Software vertex lighting: a chunk's vertices are copied into 64-byte mesh vertices and
// each gets a packed diffuse (and specular) colour from the scene's first directional
// light, the material and the point and volume lights gathered for the instance. Colours
// add in 16-bit lanes with saturation and pack to bytes with unsigned saturation.
#pragma once

#include <cstdint>
#include <vector>

#include "engine/gfx/render/render_lists.h"

struct SoftDirectionalLight {
  Vec3f direction{0, 0, 1};     // the way the light travels (world)
  float colour[3] = {1, 1, 1};  // diffuse colour 0..1
  float intensity = 1.0f;       // scales specular and, on request, alpha
};

struct SoftGatheredLight {
  static constexpr uint32_t kNoFalloff = 0x100;
  static constexpr uint32_t kVolume = 8;
  uint32_t type = 1;
  uint32_t flags = 0;
  Vec3f position;       // world
  float range = 1.0f;
  float colour[3] = {1, 1, 1};
  Vec4f planes[6];      // volume lights: inside when a x + b y + c z + d <= 0 for all six
};

// The instance side of lighting.
struct SoftLightInstance {
  static constexpr uint32_t kSixteenWordVertices = 1u << 23;
  static constexpr uint32_t kModulate = 1u << 22;
  uint32_t flags = 0;
  Mat4f world;
  Mat4f inverseWorld;
  Vec3f halfVector{0, 0, 1};
  std::vector<Vec3f> faceCentres;  // object space, one per triangle
  std::vector<SoftGatheredLight> lights;
  uint16_t modulateBias[4] = {0, 0, 0, 0};  // added to each source colour lane (b, g, r, a)
};

namespace soft_light {
inline constexpr uint32_t kPerFace = 0x1;
inline constexpr uint32_t kPerVertex = 0x2;
inline constexpr uint32_t kGathered = 0x100;
inline constexpr uint32_t kLit = 0x100;
inline constexpr uint32_t kPositionsCopied = 0x200;
inline constexpr uint32_t kNeedsRelight = 0x400;
inline constexpr uint32_t kCopyTexCoords = 0x800;
inline constexpr uint32_t kOutputStride = 64;
inline constexpr uint32_t kDiffuseOffset = 24;
inline constexpr uint32_t kSpecularOffset = 28;
inline constexpr uint32_t kTexCoordOffset = 32;
}  // namespace soft_light

struct SoftLightChunk {
  uint32_t mode = 0;
  uint32_t state = soft_light::kNeedsRelight;
  const RenderMaterial* material = nullptr;
  SoftLightInstance* instance = nullptr;
  const float* source = nullptr;  // 12 or 16 words a vertex
  uint32_t vertexCount = 0;
  const uint16_t* indices = nullptr;  // three per triangle
  uint32_t indexCount = 0;
  uint8_t* output = nullptr;  // vertexCount × 64 bytes
};

struct SoftLightScene {
  float ambient[3] = {0, 0, 0};
  SoftDirectionalLight directional;
  Mat4f viewMatrix;  // for sphere mapping
};

// Lights the chunk when it is marked for relighting (or was never lit); false when
// nothing was done.
bool LightChunk(SoftLightChunk& chunk, const SoftLightScene& scene);
// Packs 16-bit lanes (b, g, r, a) to 0xAARRGGBB with unsigned saturation.
uint32_t PackLanes(const uint16_t lanes[4]);
