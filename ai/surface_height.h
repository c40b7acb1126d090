// The track surface under a point, as the AI's track data asks the height tree.
#pragma once

#include "dynamics/hat_tree.h"
#include "engine/math/math_types.h"

namespace ai_surface {

// How far above a point the surface it stands on may lie.
inline constexpr double kReach = 2.0;

// Replaces the point's height by the surface's under it and keeps the polygon as the next
// query's hint; false (the point unchanged) where there is none.
inline bool OnSurface(Vec3f* point, const HatPoly** hint) {
  HatQuery q;
  q.x = point->x;
  q.y = point->y;
  q.z = point->z;
  q.limit = kReach;
  q.polygon = *hint;
  const HatPoly* poly = GetHatTree().FindPoly(q);
  if (poly == nullptr) return false;
  *hint = poly;
  point->y = static_cast<float>(q.height);
  return true;
}

}  // namespace ai_surface
