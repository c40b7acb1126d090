// The device side of mesh sections: the 64-byte device vertex (position, normal, diffuse,
// a zero specular word and four texture-coordinate sets) and what a built section keeps.
#pragma once

#include <cstdint>
#include <vector>

#include "engine/math/math_types.h"

struct DeviceVertex {
  Vec3f position;
  Vec3f normal;
  uint32_t diffuse = 0;
  uint32_t specular = 0;
  Vec2f uv[4];
};
static_assert(sizeof(DeviceVertex) == 64, "device vertices are 64 bytes");

struct SectionBuffers {
  // The section's draw copy of its vertices.
  std::vector<DeviceVertex> vertices;
};
