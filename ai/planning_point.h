// The car's planning form of a waypoint's gravity vector, shared by the speed profile and
// speed planning.
#pragma once

#include "vehicles/vehicle.h"

// Gravity in the waypoint's frame as (lateral, vertical, longitudinal) terms.
inline PlanningPoint ToPlanningPoint(const Vec3f& banking) {
  PlanningPoint point;
  point.lateral = banking.x;
  point.vertical = banking.y;
  point.longitudinal = banking.z;
  return point;
}
