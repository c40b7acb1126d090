// DynObject: what the search grid keeps of a trackside object. The trackside dynamic
// objects (cones, signs, loose parts) are not built yet; this least record is the place
// where they go. The grid needs only the bounding sphere, the query stamp, the owning car
// and the reaction a car's touch calls; a scene-instance object also names its instance.
#pragma once

#include <cstdint>

#include "engine/math/math_types.h"

class Instance;
class Vehicle;

struct DynObject {
  // Called once per query when a car's sphere touches the object.
  using ReactFn = void (*)(DynObject& object, Vehicle* vehicle);

  Vec3f centre;
  float radius = 0.0f;
  // The search grid's query counter when a car last touched the object (0: never).
  uint32_t stamp = 0;
  // The car the object belongs to (its loose parts); null for track property.
  Vehicle* owner = nullptr;
  // The scene instance a fixed object stands for (the instance list of the grid).
  Instance* instance = nullptr;
  ReactFn react = nullptr;
  // The dynamic-object code's own record behind this one.
  void* user = nullptr;
};
