// Speed planning: the walk along the car's route that finds the brake point (corner limits,
// slow cars marked on the path, the pit-road marker), this step's throttle and brake, the
// avoidance zone around a slow car, the car's own slow-car speed, the steering-side counter
// and the approach to the car's pit stall (docs/ai-driver.md).
#include <algorithm>
#include <cfloat>
#include <cmath>
#include <cstdint>

#include "ai/driver.h"
#include "ai/planning_point.h"
#include "ai/track_info.h"
#include "race/steward.h"
#include "shell/call_log.h"
#include "shell/game.h"
#include "vehicles/vehicle_slot.h"

namespace {
constexpr float kSolveStep = 16.0f;
constexpr float kWalkEndSpeed = 10.0f;
constexpr float kTopLimitShare = 70.0f;
constexpr float kLowestCapTop = 80.0f;
constexpr float kLowestCapShare = 0.92f;
constexpr float kCeilingBand = 0.02f;
constexpr float kSideTurn = 0.05f;
constexpr int kSideCounterMost = 20;
constexpr float kZoneLife = 2.0f;
constexpr float kPedalChangeHold = 1.0f;
constexpr float kBrakeRise = 0.2f;
constexpr float kBaseThrottleBand = 0.5f;
constexpr float kOffLineSlowSpeed = 25.0f;
constexpr float kLaneShift = 3.5f;
// The least radius of line 6 (lane 0 moved 3.5 m inside), so the curvature stays finite.
constexpr float kLeastInsideRadius = 0.5f;
// Stall approach.
constexpr float kArmNear = -10.0f, kArmFar = 50.0f;
constexpr float kArmStopShare = 0.4f;
constexpr float kApproachStopShare = 0.7f;
constexpr float kApproachLook = 0.3f;
constexpr float kAtStall = 0.5f;
constexpr float kPlayerParkSpeed = 6.0f;
constexpr float kApproachThrottle = 0.4f;
constexpr int kRaceSession = 7, kQualifyingSession = 5;
constexpr int kCheckeredPhase = 8;
constexpr int kShortTrackPitBranch = 3;
constexpr int kPitLaneReason = 2;

float HorizontalDistance(const Vec3f& a, const Vec3f& b) {
  const float dx = a.x - b.x, dz = a.z - b.z;
  return std::sqrt(dx * dx + dz * dz);
}

// Lane 0 moved 3.5 m toward the inside of a left turn.
float InsideCurvature(float c) {
  if (c == 0.0f) return 0.0f;
  float r = 1.0f / c - kLaneShift;
  if (c > 0.0f) r = std::max(r, kLeastInsideRadius);
  return 1.0f / r;
}

// The line's curvature at the first waypoint (rule A) and along the walk (rule B).
float CurvatureRuleA(int line, const Waypoint& w) {
  switch (line) {
    case 7: return w.laneCurvature[0];
    case 8:
    case 9: return w.laneCurvature[1];
    case 6: return InsideCurvature(w.laneCurvature[0]);
    default: return w.curvature;
  }
}
float CurvatureRuleB(int line, const Waypoint& w) {
  switch (line) {
    case 11: return w.curvature;
    case 8:
    case 9: return w.laneCurvature[1];
    case 6: return InsideCurvature(w.laneCurvature[0]);
    default: return w.laneCurvature[0];
  }
}
}  // namespace

Waypoint* Driver::NextOnRoute(Waypoint* w, bool* tookBranch) const {
  *tookBranch = false;
  if (w == nullptr) return nullptr;
  if (w->branch != nullptr) {
    const int to = w->branch->branchId;
    const bool route = lines.routeBranch != 0 && to == lines.routeBranch;
    const bool shortTrack = IsPlayerCar() && vehicle_.GetControlMode() == kModeSimplified &&
                            GetTrackInfo().GetTrackType() == TrackInfo::kShortTrack &&
                            GetAIDatabase().pitLaneCount >= 2 && to == kShortTrackPitBranch &&
                            GetGame().GetSessionPhase() != kCheckeredPhase;
    if (route || shortTrack) {
      *tookBranch = true;
      return w->branch;
    }
  }
  return w->next;
}

float Driver::CornerLimit(const Waypoint& w, int line, float curvature, bool fullPace, bool adjust) const {
  float limit;
  if (w.cheat > 0.0f) {
    limit = (paceExcess + referenceFactor[1]) * w.cheat;
    if (adjust) {
      const AIDatabase& db = GetAIDatabase();
      if (line == 8) {
        limit += db.outsideAdjustment;
      } else if (line == 6) {
        limit += db.insideAdjustment - 1.0f;
      } else if (line != 11) {
        limit += db.insideAdjustment;
      }
    }
  } else {
    // The walk asks about the same waypoints frame after frame: each keeps its own memo slot.
    const auto slot = static_cast<uint32_t>(reinterpret_cast<uintptr_t>(&w) / sizeof(Waypoint));
    limit = vehicle_.SolveCornerSpeedInSlot(slot, w.grade, ToPlanningPoint(w.banking), curvature, kSolveStep);
    if (!fullPace) limit *= referenceFactor[0];
  }
  return limit + plan.speedOffset;
}

void Driver::CornerLimits(const Waypoint& w, float curvature, float* fullPace, float* paced) const {
  if (w.cheat > 0.0f) {
    *fullPace = *paced = (paceExcess + referenceFactor[1]) * w.cheat + plan.speedOffset;
    return;
  }
  const float solved = vehicle_.SolveCornerSpeed(w.grade, ToPlanningPoint(w.banking), curvature, kSolveStep);
  *fullPace = solved + plan.speedOffset;
  *paced = solved * referenceFactor[0] + plan.speedOffset;
}

float Driver::SlowCarLimit(float speed, float passSpeed, float floor) {
  if (!(speed > 0.0f)) return floor;
  const float gap = speed - passSpeed;
  return std::max(speed - gap * gap / speed, floor);
}

// --- The stall approach --------------------------------------------------------------------

namespace {
// The distance to the stall the arming and approach bands read: along the path, or straight
// to the pit-spot path's link when that is near.
float StallBandDistance(const Waypoint& current, const Waypoint& spot, const Vec3f& reference) {
  float d = current.GetPathDistanceTo(&spot);
  if (d > kArmNear && d < kArmFar && spot.branch != nullptr) d = HorizontalDistance(reference, spot.branch->racingPoint);
  return d;
}
float Nonzero(float d) { return d != 0.0f ? d : 0.01f; }
}  // namespace

void Driver::ArmStall(const Waypoint& spot, const Vec3f& reference) {
  const Waypoint& current = *track.lookAhead[0];
  // 1, 2: the car could no longer stop short of the stall at 40 % of its deceleration.
  float d = current.GetPathDistanceTo(&spot);
  if (d > kArmNear && d < kArmFar && spot.branch != nullptr)
    d = std::min(d, HorizontalDistance(reference, spot.branch->racingPoint));
  if (vehicle_.GetSpeedAfterBraking(track.speed, d, kArmStopShare) > 0.0f) {
    pit.serviceBegun = false;
    plan.stallDistance = Nonzero(d);
  }
  // 3: the bands toward the stall's lateral.
  if (lines.fixedLateral != 0.0f || spot.branch == nullptr) return;
  d = StallBandDistance(current, spot, reference);
  const float lateral = spot.dryLateral;
  const float band = std::min(28.0f, std::fabs(lateral) + 19.0f);
  const float toward = lateral <= 0.0f ? 1.0f : -1.0f;
  if (d < band * 0.5f) {
    pit.serviceBegun = false;
    plan.stallDistance = Nonzero(d);
    lines.fixedLateral = lateral;
  } else if (d < band) {
    pit.serviceBegun = false;
    plan.stallDistance = Nonzero(d);
    lines.fixedLateral = lateral + 3.0f * toward;
  } else if (d < 2.0f * band) {
    lines.steeringSide = 0;
    lines.fixedLateral = lateral + 5.0f * toward;
  }
}

bool Driver::ApproachStall(const Waypoint& spot, const Vec3f& reference) {
  const Waypoint& current = *track.lookAhead[0];
  // 1: the bands, closer in than while arming.
  if (spot.branch != nullptr) {
    const float d = StallBandDistance(current, spot, reference);
    const float lateral = spot.dryLateral;
    const float band = std::min(28.0f, 1.2f * std::fabs(lateral) + 17.0f);
    const float toward = lateral <= 0.0f ? 1.0f : -1.0f;
    if (d < band * 0.5f) {
      track.lookAheadIndex = 0;
      pit.serviceBegun = false;
      lines.fixedLateral = lateral;
    } else if (d < band) {
      pit.serviceBegun = false;
      lines.fixedLateral = lateral + 3.0f * toward;
    } else if (d < 1.34f * band) {
      lines.steeringSide = 0;
      lines.fixedLateral = lateral + 5.0f * toward;
    }
  }
  // 2, 3: still short of the stall? A pit spot without a link is short of it while the car
  // comes no further away than it was.
  const float g = HorizontalDistance(reference, spot.position);
  bool shortOfStall;
  if (spot.branch != nullptr) {
    const float along = current.GetPathDistanceTo(&spot);
    shortOfStall = along >= kArmFar;
    if (!shortOfStall && along > 0.0f) {
      Vec3f direction = spot.branch->direction;
      const float length = Length(direction);
      if (length > 0.1f) direction = direction * (1.0f / length);
      shortOfStall = Dot(spot.position - reference, direction) > 0.0f;
    }
  } else {
    shortOfStall = g <= plan.stallDistance;
  }
  // 4: slow to the stall.
  if (shortOfStall && g > kAtStall) {
    plan.stallDistance = g;
    if (vehicle_.GetSpeedAfterBraking(track.speed, kApproachLook * g, kApproachStopShare) > 0.0f) {
      control.throttle = 0.0f;
      control.brake = 1.0f;
    } else {
      control.brake = 0.0f;
      control.throttle = std::max(kApproachThrottle, vehicle_.GetSteadyThrottle());
    }
    return true;
  }
  // 5: at or past it. The player's car arriving fast drives on.
  if (IsPlayerCar() && track.speed > kPlayerParkSpeed) {
    plan.stallDistance = 0.0f;
    pit.serviceBegun = false;
    lines.fixedLateral = 0.0f;
    return true;
  }
  ParkInGarage();
  return true;
}

void Driver::ParkInGarage() {
  pit.serviceBegun = pit.targetTaken = false;
  vehicle_.StopMotion();
  const int session = GetGame().GetSession();
  aiMode_ = session == kRaceSession ? 1 : session == kQualifyingSession ? kModeRetired : kModeIdle;
  track.currentBranch = pitLaneBranch_;
  plan.stallDistance = 0.0f;
  control.brake = 1.0f;
  control.throttle = 0.0f;
  lines.routeBranch = 0;
  lines.fixedLateral = 0.0f;
  if (driverOwner_ != nullptr) {
    Vec3f position;
    Mat3f orientation;
    GetSteward().GetGarageStartPosition(*driverOwner_, &position, &orientation);
    // A teleport puts the car's reference point on the spot: the car's centre goes there.
    const Vec3f reference = vehicle_.GetReferencePoint();
    vehicle_.Teleport(position + orientation * Vec3f(reference.x, 0.0f, reference.z), orientation);
    driverOwner_->SetCollidable(false);
    // The computer gives back the pit lane's reason for driving the player's car; the car's
    // automatic-control operation is the vehicles' to build, so the call is recorded.
    LogCall("Vehicle::SetAutoControl", kPitLaneReason);
  }
  track.lookAhead[0] = nullptr;
  track.forceRefresh = true;
  plan.outOfSession = true;
}

// --- Speed planning ------------------------------------------------------------------------

void Driver::PlanSpeed() {
  NoteStep("Driver::PlanSpeed");
  const float now = track.lastUpdateTime;
  const float speed = track.speed;
  const float brakeAtStart = control.brake;
  AIDatabase& db = GetAIDatabase();
  const Vec3f reference = vehicle_.GetPosition();
  // Set-up: the line (the one blended from, while leaving the high line), k, W0..W2.
  int line = lines.lineState;
  if (lines.blend > 0.0f && line == 11) line = lines.previousLine == 14 ? lines.storedLine : lines.previousLine;
  const float k = plan.brakingFactor[2];
  Waypoint* w0 = track.lookAhead[0];
  if (w0 == nullptr) return;
  if (Waypoint* tracked = db.TrackWaypointOnBranch(reference, track.currentBranch, w0)) w0 = tracked;
  bool took = false;
  Waypoint* w1 = NextOnRoute(w0, &took);
  Waypoint* w2 = NextOnRoute(w1, &took);
  if (w2 == nullptr) w2 = w1 != nullptr ? w1 : w0;
  // The stall: armed once service begins, then the approach instead of the walk.
  const Waypoint* spot = pitSpotWaypoint_;
  if (spot != nullptr && pit.serviceBegun) ArmStall(*spot, reference);
  if (spot != nullptr && plan.stallDistance != 0.0f && ApproachStall(*spot, reference)) return;

  // 1, 2, 3: the corner limit at W2 at full pace, and the car's own slow speed.
  float band[2] = {1.0f, -1.0f};
  plan.zoneActive = false;
  const float curvatureA = CurvatureRuleA(line, *w2);
  float c0, pacedAtW2;
  CornerLimits(*w2, curvatureA, &c0, &pacedAtW2);
  plan.lowestSpeedCap = std::min({c0, w2->plannedSpeed, kLowestCapTop});
  // 4: the steering-side counter follows the way the road turns ahead.
  const Waypoint* last = nullptr;
  for (int i = kChainLength; i > 0 && last == nullptr; --i) last = track.lookAhead[i];
  if (last != nullptr && track.lookAhead[0] != nullptr) {
    float h = last->heading - track.lookAhead[0]->heading;
    if (h >= kPi) h -= 2.0f * kPi;
    if (h <= -kPi) h += 2.0f * kPi;
    int& side = lines.steeringSide;
    if (h > kSideTurn) {
      side = std::min(side + 1, kSideCounterMost);
    } else if (h < -kSideTurn) {
      side = std::max(side - 1, -kSideCounterMost);
    } else if (side != 0) {
      side += side > 0 ? -1 : 1;
    }
  }
  // 5: the ceiling near the corner speed.
  if (speed > (1.0f - kCeilingBand) * c0 && speed < (1.0f + kCeilingBand) * c0)
    plan.speedCeiling = std::min(plan.speedCeiling, c0);
  // 6: the limit at W2.
  float limit = FLT_MAX;
  if (w2->markerExpiry > now && w2->markedSpeed != nullptr)
    limit = w2->GetSlowCarSpeed(GetLineLateral(lines.lineState, w2), &band[0], &band[1]) + 1.0f;
  limit = std::min(limit, pacedAtW2);
  // 7, 8: the walk to the brake point.
  float v = speed;
  plan.brakePointSpeed = 9999.0f;
  Waypoint* w = w2;
  bool brakePoint = false, slowCarRead = false;
  float deceleration = 0.0f;
  const int most = std::max(1, db.GetWaypointCount());
  const bool pace = IsPaceCar();  // the walk never changes the car's role
  for (int step = 0; v > kWalkEndSpeed && step <= most; ++step) {
    // a: the brake point.
    if (v >= limit) {
      brakePoint = true;
      if (w != w2 && slowCarRead) {
        plan.zoneWaypoint = w;
        plan.zone[0] = band[0];
        plan.zone[1] = band[1];
        plan.zoneHoldTime = now + kZoneLife;
      } else {
        plan.brakePointSpeed = limit;
        if (plan.zoneHoldTime < now) plan.pedalChangeTime = now + kPedalChangeHold;
      }
      break;
    }
    if (step == most) break;  // a walk that never slows ends at the waypoint count
    // b, c: the next waypoint and its corner limit.
    // Most waypoints have no branch to weigh: their next one is read in place.
    Waypoint* next;
    if (w->branch == nullptr) {
      took = false;
      next = w->next;
    } else {
      next = NextOnRoute(w, &took);
    }
    if (next == nullptr) {
      limit = CornerLimit(*w, line, CurvatureRuleB(line, *w), false, true);
    } else if (took) {
      // A branch link the path turns onto without a turn value cannot be taken at speed.
      limit = w->branchTurn == 0.0f ? 0.0f : CornerLimit(*next, line, next->laneCurvature[0], false, true);
      w = next;
    } else {
      w = next;
      limit = CornerLimit(*w, line, CurvatureRuleB(line, *w), false, true);
    }
    // d: slow cars marked here (the pace car passes them).
    slowCarRead = false;
    if (!pace && w->markerExpiry > now) {
      if (w->HasPermanentMarker()) {
        limit = *GetSteward().GetPitRoadSpeedLimit();
      } else if (w->markedSpeed != nullptr) {
        slowCarRead = true;
        const float s = w->GetSlowCarSpeed(GetGrooveLateral(w), &band[0], &band[1]) + 1.0f;
        if (w == plan.zoneWaypoint) {
          plan.zone[0] = band[0];
          plan.zone[1] = band[1];
          plan.zoneHoldTime = now + kZoneLife;
        }
        if (s - speed < -0.1f) limit = std::min(limit, SlowCarLimit(speed, s, db.slowCarFloor));
      }
    }
    // e: one braking solve per two steps.
    if (step % 2 == 0)
      deceleration = vehicle_.SolveBrakingSpeed(v, w->grade, ToPlanningPoint(w->banking), w->curvature);
    // f: the speed after braking over the segment.
    if (v <= 1.0f) {
      v = 0.0f;
    } else {
      v -= std::min(limit / kTopLimitShare, 1.0f) * (w->segmentLength / v) * deceleration * k;
      if (v < 0.5f) v = 0.0f;
    }
  }
  // 9: the zone lives 2 s after the slow car was last seen.
  if (plan.zoneHoldTime < now) {
    plan.zoneWaypoint = nullptr;
    plan.zone[0] = 1.0f;
    plan.zone[1] = -1.0f;
  }
  // 10: the car counts as slow below 92 % of what it can carry (its speed while the pedals
  // settle).
  if (plan.pedalChangeTime > now) plan.lowestSpeedCap = speed;
  plan.lowestSpeedCap *= kLowestCapShare;
  // 11: the outputs.
  if (brakePoint && v > kWalkEndSpeed) {
    if (v - limit < kBaseThrottleBand) {
      control.throttle = vehicle_.GetBaseThrottle();
    } else {
      control.brake = std::min(vehicle_.GetGripLimit() * plan.brakeStrength, brakeAtStart + kBrakeRise);
      control.throttle = 0.0f;
    }
  } else {
    control.brake = 0.0f;
    if (track.onLine) {
      control.throttle = plan.slideCounter == 0 ? 1.0f : vehicle_.GetSteadyThrottle();
    } else {
      control.throttle = speed <= kOffLineSlowSpeed ? 0.8f : 0.9f;
    }
  }
  // A harness may hold the car to a cruising speed.
  if (plan.cruiseSpeed >= 0.0f) SetSpeedCap(plan.cruiseSpeed);
}
