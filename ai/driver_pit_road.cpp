// Pit road and restarts: leaving the stall, the car put back after a teleport, and the
// lateral measure the pit-road rows use (docs/ai-driver.md).
#include <algorithm>
#include <cfloat>
#include <cmath>

#include "ai/ai_db.h"
#include "ai/driver.h"
#include "vehicles/vehicle_slot.h"

namespace {
constexpr float kStallSteer = 1.0f;
constexpr float kStallLateral = 10.0f;
constexpr float kNoPitSpotSide = -5.0f;
constexpr float kSideLimit = 5.0f;
constexpr float kOpenBound = 100.0f;
constexpr float kTeleportStuckHold = 5.0f;
constexpr float kTeleportSpeedRatio = 0.3f;
}  // namespace

float Driver::MeasureLateral(const Waypoint& w) {
  const Vec3f d = vehicle_.GetPosition() - w.position;
  pit.measuredLateral = d.x * w.perp.x + d.z * w.perp.z;
  return pit.measuredLateral;
}

void Driver::LeavePitStall() {
  if (driverOwner_ != nullptr) {
    driverOwner_->SetCollidable(true);
    driverOwner_->SetInputControl(true);
    driverOwner_->SetPhysicsActive(true);
  }
  // Away from the stall's side of the lane.
  const float side = pitSpotWaypoint_ != nullptr ? pitSpotWaypoint_->dryLateral : kNoPitSpotSide;
  const bool right = !IsPaceCar() && side > 0.0f;
  control.steer = right ? -kStallSteer : kStallSteer;
  lines.fixedLateral = right ? kStallLateral : -kStallLateral;
  if (vehicle_.GetEngineSpeed() == 0.0f) vehicle_.SetEngineSpeed(vehicle_.GetIdleSpeed());
  // A car leaving its stall drives its pit lane. One placed in its garage at the session's
  // start was tracked on the main path, whose nearest waypoint lies across the pit wall: it
  // would steer for the track through the wall. Its waypoint is searched on the pit lane.
  if (!IsPaceCar() && track.currentBranch != pitLaneBranch_) {
    track.currentBranch = pitLaneBranch_;
    track.lookAhead[0] = nullptr;
  }
  aiMode_ = kModeLeavingStall;
  pit.stallExitLateral = side;
  pit.runStartLap = status_.laps;
  plan.outOfSession = false;
  ++carsLeaving;
}

void Driver::ResetAfterTeleport() {
  // The pit target is cleared; the car keeps its own pit spot for its next stop.
  pit.serviceBegun = pit.targetTaken = false;
  plan.stallDistance = 0.0f;
  lines.holdValue[0] = lines.holdValue[1] = kSideLimit;
  lines.offLine[0] = -kSideLimit;
  lines.offLine[1] = kSideLimit;
  lines.routeBranch = 0;
  lines.bounds[0] = -kOpenBound;
  lines.bounds[1] = kOpenBound;
  lines.fixedLateral = 0.0f;
  control.steer = 0.0f;
  lines.stuckHoldUntil = track.lastUpdateTime + kTeleportStuckHold;
  track.lookAhead[0] = nullptr;
  track.forceRefresh = true;
  UpdateTrackPosition();
  track.speedRatio = kTeleportSpeedRatio;
  aiMode_ = kModeRejoining;
  SetStartLine();
}
