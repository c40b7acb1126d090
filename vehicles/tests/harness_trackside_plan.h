// The demo oval's cone runs of the harness: one light car on the oval before the race, set
// going at 20 m/s so that it knocks cone 2 along the apron of the back straight or cone 3
// from the infield onto the racing surface.
#pragma once

#include "engine/math/math_types.h"
#include "tests/harness/race_harness.h"
#include "tools/lib/track_description.h"
#include "vehicles/vehicle.h"

namespace trackside_plan {

inline Vec3f ToF(const Vec3d& v) { return Vec3f(float(v.x), float(v.y), float(v.z)); }

// One light car in the race session, before the green.
inline harness::SessionPlan OneLightCar() {
  harness::SessionPlan plan{{kModeSimplified}};
  plan.sessionType = 7;
  plan.sessionPhase = 3;
  return plan;
}

// Body axes whose nose (-z) points along `forward` (horizontal).
inline Mat3f Facing(const Vec3f& forward) {
  const Vec3f up(0, 1, 0);
  return Mat3f::FromRows(Cross(up, -forward), up, -forward).Transposed();
}

constexpr float kConeSpeed = 20.0f;

// Where a car starts (its centre, at wheel height) and the way it goes to knock a cone.
struct ConeRun {
  int cone;
  Vec3f start;
  Vec3f direction;
};

// Cone 2, halfway round: from 12 m before it, along the apron.
inline ConeRun AlongTheApron(const track::TrackDescription& track) {
  const double half = track.Length() / 2;
  const double apron = track.layout().halfWidth + 4.0;
  return {2, ToF(track.GroundPoint(half - 4.0 - 12.0, apron)) + Vec3f(0.0f, 0.55f, 0.0f),
          ToF(track.Heading(half - 4.0 - 12.0))};
}

// Cone 3, halfway round: from 12 m to its side, across towards the racing surface.
inline ConeRun AcrossFromTheInfield(const track::TrackDescription& track) {
  const double half = track.Length() / 2;
  const double apron = track.layout().halfWidth + 4.0;
  return {3, ToF(track.GroundPoint(half + 4.0, apron + 12.0)) + Vec3f(0.0f, 0.55f, 0.0f),
          -ToF(track.Left(half + 4.0))};
}

}  // namespace trackside_plan
