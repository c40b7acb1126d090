// Cars inside each other: the probes sweep outwards from each car's contact centre, so a car
// whose body already lies inside another's (put there by a restart's line-up, a network state,
// a teleport, or a touch missed between two tests) meets nothing and would stay there. Each
// contact pass, after the probes' contacts, the car's collision box is tested against the
// boxes of the cars near it, and a pair lying deeper in each other than a touch does is
// pushed apart (docs/contacts.md, "Cars inside each other").
#include "vehicles/car_overlap.h"

#include <algorithm>
#include <cmath>

#include "vehicles/contact_list.h"
#include "vehicles/dyn_object_manager.h"
#include "vehicles/dynman.h"
#include "vehicles/vehicle.h"
#include "vehicles/vehicle_slot.h"

namespace {

// The depth two boxes may reach into each other without a push. The probes find a car that
// reaches this far into the other (their segments from the contact centre still cross its
// body) and keep touching cars apart, and the drawn body's box stands off the rounded body:
// computer cars rubbing against each other between two of their tests reach some 0.25 m in.
constexpr float kOverlapAllowance = 0.3f;
// The most a pair is moved apart by one contact pass (split by mass): a car inside another
// slides out over a few passes instead of jumping into a wall or a third car. A pair of
// computer cars tested only every few passes moves as far for each pass between two tests,
// up to four.
constexpr float kOverlapStepPerPass = 0.2f;
constexpr int kTicksPerPass = 8;
constexpr int kOverlapPassesPerStep = 4;

// How far a box reaches along a unit axis from its centre.
float BoxReachAlong(const CarBodyBox& box, const Vec3f& axis) {
  float reach = 0.0f;
  for (int i = 0; i < 3; ++i) reach += std::fabs(Dot(axis, box.axes[i])) * box.half[i];
  return reach;
}

// The farthest a box of `low`..`high` reaches from the body origin.
float BoxReachFromOrigin(const Vec3f& low, const Vec3f& high) {
  return Length((low + high) * 0.5f) + Length((high - low) * 0.5f);
}

}  // namespace

CarBodyBox MakeCarBodyBox(const Vec3f& low, const Vec3f& high, const Vec3f& position, const Mat3f& orientation) {
  CarBodyBox box;
  box.centre = position + orientation * ((low + high) * 0.5f);
  for (int i = 0; i < 3; ++i) box.axes[i] = Normalized(orientation.Column(i));
  box.half = (high - low) * 0.5f;
  return box;
}

bool FindCarBodyOverlap(const CarBodyBox& self, const CarBodyBox& other, bool selfFirst, CarBodyOverlap* overlap) {
  // The plane the two cars stand on: across their mean up axis (the world's up for two cars
  // turned against each other, one on its roof).
  Vec3f up = self.axes[1] + other.axes[1];
  const float upLength = Length(up);
  up = upLength > 0.5f ? up * (1.0f / upLength) : Vec3f(0.0f, 1.0f, 0.0f);
  const Vec3f d = self.centre - other.centre;
  // One box above the other.
  if (std::fabs(Dot(d, up)) >= BoxReachAlong(self, up) + BoxReachAlong(other, up)) return false;
  const Vec3f candidates[4] = {self.axes[0], self.axes[2], other.axes[0], other.axes[2]};
  bool found = false;
  float least = 0.0f, along = 0.0f;
  Vec3f best;
  for (const Vec3f& c : candidates) {
    Vec3f axis = c - up * Dot(c, up);
    const float length = Length(axis);
    if (!(length > 1e-3f)) continue;  // an axis standing up: no push across the plane
    axis = axis * (1.0f / length);
    const float apart = Dot(d, axis);
    const float depth = BoxReachAlong(self, axis) + BoxReachAlong(other, axis) - std::fabs(apart);
    if (!(depth > 0.0f)) return false;  // a gap along this axis: the boxes are apart
    if (!found || depth < least) {
      found = true;
      least = depth;
      best = axis;
      along = apart;
    }
  }
  if (!found) return false;
  const bool positive = along > 0.0f || (along == 0.0f && selfFirst);
  overlap->normal = positive ? best : -best;
  overlap->depth = least;
  return true;
}

void Vehicle::SeparateOverlappingCars() {
  if (owner_ == nullptr || (owner_->GetFlags() & VehicleSlot::kFlagCollidable) == 0) return;
  Vec3f low, high;
  GetCollisionBox(&low, &high);
  const float reach = BoxReachFromOrigin(low, high);
  DynMan& dyn = GetDynMan();
  const bool lightPairsDue = DynObjectManager::LightCarPairsDue();  // one tick's rule for every pair
  for (int i = 0; i < dyn.GetVehicleCount(); ++i) {
    VehicleSlot* slot = dyn.GetListEntry(i);
    if (slot == nullptr) continue;
    Vehicle& other = slot->GetVehicle();
    if (!DynObjectManager::CarsCollideNow(*this, other, lightPairsDue)) continue;
    Vec3f otherLow, otherHigh;
    other.GetCollisionBox(&otherLow, &otherHigh);
    const float near = reach + BoxReachFromOrigin(otherLow, otherHigh);
    if (!(DistanceSquared(position_, other.position_) < near * near)) continue;
    CarBodyOverlap overlap;
    const bool selfFirst = OwnerId() < other.OwnerId();
    if (!FindCarBodyOverlap(MakeCarBodyBox(low, high, position_, orientation_),
                            MakeCarBodyBox(otherLow, otherHigh, other.position_, other.orientation_), selfFirst,
                            &overlap)) {
      continue;
    }
    const float excess = overlap.depth - kOverlapAllowance;
    if (!(excess > 0.0f)) continue;
    const Vec3f& n = overlap.normal;
    // The approach along the normal stops, as a touch of the bodies' centres of mass would
    // stop it: no spin, no bounce, and no damage (the probes' contacts carry a touch's damage;
    // this only keeps cars out of each other).
    const float approach = Dot(velocity_ - other.velocity_, n);
    const float inverseMasses = inverseMass_ + other.inverseMass_;
    if (approach < 0.0f && inverseMasses > 0.0f) {
      ContactRecord stop;
      stop.probe = -1;
      stop.kind = kContactCar;
      stop.normal = n;
      stop.impulse = -approach / inverseMasses;
      stop.impulseDirection = n;
      stop.otherCar = &other;
      stop.contactPoint = stop.hitPoint = position_;
      ApplyContactImpulse(stop, false);
      stop.impulseDirection = -n;
      stop.normal = -n;
      stop.otherCar = this;
      stop.contactPoint = stop.hitPoint = other.position_;
      other.ApplyContactImpulse(stop, false);
    }
    // Apart by the depth beyond a touch, at most a step for each pass since the pair's last
    // test, split by mass: the lighter car moves more.
    const int passes = std::clamp(DynObjectManager::TicksBetweenCarTests(*this, other) / kTicksPerPass, 1,
                                  kOverlapPassesPerStep);
    const float step = std::min(excess, kOverlapStepPerPass * static_cast<float>(passes));
    const float total = mass_ + other.mass_;
    const float otherShare = total > 0.0f ? step * mass_ / total : 0.5f * step;
    ContactRecord push;
    push.probe = -1;
    push.kind = kContactCar;
    push.otherCar = &other;
    push.normal = n;
    push.depth = step - otherShare;
    ApplyContactCorrection(push);
    push.otherCar = this;
    push.normal = -n;
    push.depth = otherShare;
    other.ApplyContactCorrection(push);
  }
}
