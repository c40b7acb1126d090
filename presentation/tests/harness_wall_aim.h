// The demo oval's outer wall as the harness crash tests meet it: a car put on the front
// straight 5 m inside the wall, its front (-z) facing the wall, moving straight at it.
#pragma once

#include "tools/lib/track_description.h"
#include "vehicles/vehicle.h"

namespace wall_aim {

inline void AimAtOuterWall(Vehicle& car, float speed) {
  const track::TrackDescription track;
  const double s = 60.0;
  const Vec3d outD = -track.Left(s);
  const Vec3f out(static_cast<float>(outD.x), static_cast<float>(outD.y), static_cast<float>(outD.z));
  const Vec3d p = track.SurfacePoint(s, -5.0);
  const Vec3f position = Vec3f(static_cast<float>(p.x), static_cast<float>(p.y), static_cast<float>(p.z)) + Vec3f(0, 0.55f, 0);
  const Vec3f up(0, 1, 0);
  car.SetMotion(position, Mat3f::FromRows(Cross(up, -out), up, -out).Transposed(), out * speed);
}

}  // namespace wall_aim
