// Poses of the harness tests that put cars on the demo oval by hand.
#pragma once

#include "engine/math/math_types.h"

namespace oval_pose {

// The track description's double vector as the car's float vector.
inline Vec3f ToF(const Vec3d& v) { return Vec3f(float(v.x), float(v.y), float(v.z)); }

// Body axes whose nose (-z) points along `forward` (horizontal).
inline Mat3f Facing(const Vec3f& forward) {
  const Vec3f up(0, 1, 0);
  return Mat3f::FromRows(Cross(up, -forward), up, -forward).Transposed();
}

// The vector's part along the ground.
inline Vec3f Horizontal(Vec3f v) {
  v.y = 0.0f;
  return v;
}

}  // namespace oval_pose
