// DynObject: what the search grid keeps of a trackside object. The trackside dynamic
// objects (cones, signs, loose parts) are not built yet; this least record is the place
// where they go. The grid needs only the bounding sphere, the query stamp, the owning car
// and the reaction a car's touch calls; a scene-instance object also names its instance.
#pragma once

#include <cstdint>

#include "engine/math/math_types.h"

class Instance;
class Vehicle;
struct ContactRecord;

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

  // The dynamic-object manager's fields (vehicles/dyn_object_manager.cpp): the kind (6 a
  // car, 7 a scene polygon object, 8 a fixed collidable instance; 9 before set-up), the
  // position in the array of its kind and in the active list (-1: not active).
  int32_t kind = 9;
  int32_t index = -1;
  int32_t activeIndex = -1;
  // The car of a kind-6 record.
  Vehicle* vehicle = nullptr;

  // The manager's operations on a record (bodies in vehicles/dyn_object_manager.cpp).
  void CollideWithVehicle(Vehicle* car);
  void ApplyContactImpulse(const ContactRecord& contact, double time);
  void PushOut(const ContactRecord& contact);
};
