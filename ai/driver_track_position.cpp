// The driver's track position: the current waypoint and the look-ahead chain, the lap
// distance for the running order, the lateral position and bounds, the reference speed, the
// line states around pit lane 1 and the reachable band at the aim waypoint
// (docs/ai-driver.md).
#include <algorithm>
#include <cfloat>
#include <cmath>

#include "ai/driver.h"
#include "ai/running_order.h"
#include "ai/track_info.h"
#include "race/pace_car.h"
#include "race/pitman.h"
#include "race/steward.h"
#include "shell/call_log.h"
#include "shell/game.h"
#include "vehicles/dynman.h"
#include "vehicles/vehicle_slot.h"

namespace {
constexpr float kSearchAgainSquared = 3200.0f;
constexpr float kOnLineMargin = 2.5f;
constexpr float kTopReferenceSpeed = 70.0f;
constexpr float kLeastReferenceSpeed = 1.0f;
constexpr float kPitReferenceShare = 0.9f;
constexpr float kAtSpeedRatio = 0.8f;
constexpr float kSlowCarTime = 1.0f;
constexpr float kSlowCarHeading = 0.7f;
constexpr float kSlowCarHold = 0.3f;
constexpr float kSlowCarBand = 3.0f;
constexpr float kLeavePitLaneMargin = 1.0f;
constexpr float kLineHoldAfterPitLane = 10.0f;
constexpr float kPitLineRate = 0.005f;
constexpr int kPitExitElement = 6;
constexpr int kStatusCaution = 10;
constexpr int kFormationPhase = 3;
constexpr int kCheckeredPhase = 8;
constexpr int kReturnLine = 6;
constexpr int kShortTrackPitBranch = 3;
// The aim band: the least turn of the line between car and aim waypoint, the heading
// window's scale and cap, the margin kept inside the band and the reach of a ray that
// never meets the aim waypoint's cross line.
constexpr float kLeastCurvatureTerm = 0.05f;
constexpr float kWindowScale = 1.2f;
constexpr float kWindowCap = 1.3f;
constexpr float kBandMargin = 2.0f;
constexpr float kBandReach = 100.0f;

// Look-ahead index by speed: below 10, 35, 45, 60 and 70 m/s.
constexpr float kLookAheadSpeeds[] = {10.0f, 35.0f, 45.0f, 60.0f, 70.0f};

float HorizontalDistanceSquaredOf(const Vec3f& a, const Vec3f& b) {
  const float dx = a.x - b.x, dz = a.z - b.z;
  return dx * dx + dz * dz;
}

bool IsPitLaneBranch(int branch) { return branch >= 1 && branch <= GetAIDatabase().pitLaneCount; }

// 2-D cross product in the horizontal plane (x, z).
float Cross2(float ax, float az, float bx, float bz) { return ax * bz - az * bx; }
}  // namespace

int Driver::LookAheadIndexForSpeed(float speed) {
  int index = 0;
  for (float limit : kLookAheadSpeeds) {
    if (!(speed >= limit)) break;
    ++index;
  }
  return index;
}

float Driver::LateralAt(const Waypoint& w, const Vec3f& position) const {
  return (position.x - w.racingPoint.x) * w.perp.x + (position.z - w.racingPoint.z) * w.perp.z;
}

bool Driver::FindCurrentWaypoint(const Vec3f& position) {
  AIDatabase& db = GetAIDatabase();
  Waypoint* current = track.lookAhead[0];
  if (current == nullptr || HorizontalDistanceSquaredOf(position, current->racingPoint) > kSearchAgainSquared) {
    current = db.FindWaypointOnBranch(position, track.currentBranch);
    if (current == nullptr && track.currentBranch != 0) current = db.FindWaypointOnBranch(position, 0);
    if (current == nullptr) return false;
    for (Waypoint*& w : track.lookAhead) w = nullptr;
    track.lookAhead[0] = current;
    track.waypointChanged = true;
  } else if (Dot(current->delta, current->racingPoint - position) < 0.0f) {
    track.waypointChanged = true;  // passed
  }
  return true;
}

void Driver::MarkIfSlow(Waypoint& w, float now) {
  if (!track.onLine) return;
  const Vec3f f(track.forward.x, 0.0f, track.forward.z);
  const Vec3f d(w.direction.x, 0.0f, w.direction.z);
  const float lf = Length(f), ld = Length(d);
  float heading = 0.0f;
  if (lf > 0.0f && ld > 0.0f) heading = std::acos(std::clamp(Dot(f, d) / (lf * ld), -1.0f, 1.0f));
  const float along = ld > 0.0f ? Dot(vehicle_.GetVelocity(), d) / ld : track.speed;
  if ((now - track.timeLastAtSpeed > kSlowCarTime || heading > kSlowCarHeading) && along < plan.lowestSpeedCap) {
    w.MarkSlowCarAt(now, &track.speed, kSlowCarHold, track.lateral - kSlowCarBand, track.lateral + kSlowCarBand);
  }
}

void Driver::UpdateReferenceSpeed(const Waypoint& w, float now) {
  float reference;
  if (w.cheat > 0.0f) {
    reference = (paceExcess + referenceFactor[0]) * w.cheat;
  } else {
    reference = vehicle_.GetCornerSpeedGuess(w.turnRadius, 1.0f) * referenceFactor[0];
  }
  reference = std::min(reference, kTopReferenceSpeed);
  const Steward& steward = GetSteward();
  if (IsPitLaneBranch(w.branchId)) reference = kPitReferenceShare * *steward.GetPitRoadSpeedLimit();
  if (status_.phaseWord == kStatusCaution || GetGame().GetSessionPhase() == kFormationPhase)
    reference = kPitReferenceShare * steward.GetCautionSpeed();
  if (IsPlayerCar()) reference = std::min(reference, plan.speedLimit);
  // Every car's reference is at least 1 m/s: a waypoint the car cannot take (speed 0) or a
  // caution speed of 0 would divide the ratio by zero.
  if (!(reference >= kLeastReferenceSpeed)) reference = kLeastReferenceSpeed;
  track.referenceSpeed = reference;
  track.speedRatio = track.speed / reference;
  track.clampedSpeedRatio = std::min(track.speedRatio, 1.0f);
  if (track.clampedSpeedRatio > kAtSpeedRatio) track.timeLastAtSpeed = now;
}

void Driver::UpdatePitLaneLines(const Waypoint& aim, float now) {
  const int line = lines.lineState;
  if (aim.specialElement == kPitExitElement && track.currentBranch == 1) {
    int wanted = 15;
    if (line == 8) {
      wanted = 17;
    } else if (line == 12) {
      wanted = 16;
    } else if (line == 15 || line == 16 || line == 17) {
      wanted = line;
    }
    if (wanted != line) ChangeLine(wanted, kPitLineRate, false);
  }
  if (track.previousBranch == 0 && track.currentBranch == 1 && !track.enteredPitLane) {
    track.enteredPitLane = true;
    AIDatabase& db = GetAIDatabase();
    if (IsPlayerCar() && db.HasPlayerPitEntryDistance()) {
      ChangeLine(14, kPitLineRate, false);
    } else if (IsPaceCar()) {
      ChangeLine(16, kPitLineRate, false);
    } else if (lines.lineState == 8) {
      ChangeLine(17, kPitLineRate, false);
    } else {
      ChangeLine(15, kPitLineRate, false);
    }
  } else if (IsPitLaneBranch(track.previousBranch) && track.currentBranch == 0) {
    track.enteredPitLane = false;
    // The pace car out for the field leaves its pit lane for the far inside line.
    const int paceLine = IsPaceCar() && GetPaceCar().IsDeployed() ? 5 : 12;
    const int back = line == 15 ? 7 : line == 17 ? 8 : line == 16 ? paceLine : -1;
    if (back >= 0) ChangeLine(back, kPitLineRate, false);
    lines.lineHoldUntil = now + kLineHoldAfterPitLane;
  }
}

void Driver::RefreshChain(const Vec3f& position, float now) {
  AIDatabase& db = GetAIDatabase();
  const int slotId = Owner() != nullptr ? Owner()->GetSlotId() : -1;
  // b: the current waypoint tracked again from the next one of the chain (onto its branch
  // where the chain took a branch link), and past it when the car has passed it.
  Waypoint* const before = track.lookAhead[0];
  Waypoint* current = before;
  if (track.lookAhead[1] != nullptr) {
    Waypoint* tracked = db.TrackWaypointOnBranch(position, track.lookAhead[1]->branchId, track.lookAhead[1]);
    if (tracked != nullptr) current = tracked;
  }
  if (current->next != nullptr && Dot(current->delta, current->racingPoint - position) < 0.0f) current = current->next;
  track.lookAhead[0] = current;
  // Off a pit lane onto the main path, whose racing line runs beside the lane's from metres
  // away: the aim keeps its place on the road. (The stall spurs' laterals are their own and
  // the pit-road modes steer by them.)
  if (before != nullptr && IsPitLaneBranch(before->branchId) && current->branchId == 0) RebaseLateral(*before, *current);
  // a: the lap distance; a pit-lane-1 waypoint takes its main-path link's.
  track.lapDistance = current->pathDistance;
  if (current->branchId == 1 && current->branch != nullptr && current->branch->branchId == 0)
    track.lapDistance = current->branch->pathDistance;
  if (!IsPaceCar()) GetRunningOrder().SetDistance(slotId, track.lapDistance);
  // c: the five entries after it, by the route rule.
  const bool shortTrackRoute = IsPlayerCar() && GetTrackInfo().GetTrackType() == TrackInfo::kShortTrack &&
                               db.pitLaneCount >= 2 && GetGame().GetSessionPhase() != kCheckeredPhase;
  for (int k = 1; k <= kChainLength; ++k) {
    Waypoint* before = track.lookAhead[k - 1];
    Waypoint* next = before != nullptr ? before->next : nullptr;
    if (before != nullptr && before->branch != nullptr) {
      const int to = before->branch->branchId;
      if (to == lines.routeBranch || (shortTrackRoute && to == kShortTrackPitBranch)) next = before->branch;
    }
    track.lookAhead[k] = next;
  }
  for (int k = kChainLength + 1; k < kLookAhead; ++k) track.lookAhead[k] = nullptr;
  // d: the bounds at the aim waypoint, narrowed over the entries before it on its branch.
  int index = std::min(track.lookAheadIndex, kChainLength);
  while (index > 0 && track.lookAhead[index] == nullptr) --index;
  const Waypoint& aim = *track.lookAhead[index];
  float* b = track.bounds;
  b[0] = aim.rightRoom;
  b[1] = -aim.leftRoom;
  b[2] = aim.rightRoom2;
  b[3] = -aim.leftRoom2;
  for (int k = 0; k < index; ++k) {
    const Waypoint* w = track.lookAhead[k];
    if (w == nullptr || w->branchId != aim.branchId) continue;
    b[0] = std::min(b[0], w->rightRoom);
    b[1] = std::max(b[1], -w->leftRoom);
    b[2] = std::min(b[2], w->rightRoom2);
    b[3] = std::max(b[3], -w->leftRoom2);
  }
  // e: PitMan hears of a change between the main path and pit lane 1.
  const int branch = current->branchId;
  if ((track.currentBranch == 0 && branch == 1) || (IsPitLaneBranch(track.currentBranch) && branch == 0)) {
    LogCall("PitMan::SetVehicleSlot", slotId);
    GetPitMan().SetVehicleSlot(slotId, branch == 1);
  }
  track.previousBranch = track.currentBranch;
  track.currentBranch = branch;
  // f: on line while within the rooms and a margin.
  const float lateral = LateralAt(*current, position);
  track.onLine = lateral >= -(current->leftRoom + kOnLineMargin) && lateral <= current->rightRoom + kOnLineMargin;
  // g, h: the reference speed, the ratios and the look-ahead index.
  UpdateReferenceSpeed(*current, now);
  track.lookAheadIndex = LookAheadIndexForSpeed(track.speed);
  // i: the line states around pit lane 1.
  UpdatePitLaneLines(aim, now);
  // j: where the change happened.
  track.lastPosition = position;
  track.distanceToWaypoint = std::sqrt(HorizontalDistanceSquaredOf(position, current->racingPoint));
}

void Driver::UpdateAimBand(const Vec3f& position) {
  const Waypoint* aim = track.lookAhead[track.lookAheadIndex];
  if (aim == nullptr) return;
  const float rx = position.x - aim->racingPoint.x, rz = position.z - aim->racingPoint.z;
  const float distance = std::sqrt(rx * rx + rz * rz);
  // The lateral where a horizontal ray from the car at heading angle `yaw` meets the aim
  // waypoint's cross line; a ray that never meets it ahead gives the reach on its side.
  const auto meet = [&](float dx, float dz) {
    const float c = Cross2(dx, dz, aim->perp.x, aim->perp.z);
    const float l = std::fabs(c) > 1e-3f ? Cross2(dx, dz, rx, rz) / c : 0.0f;
    const float t = (dx * (-rx + aim->perp.x * l) + dz * (-rz + aim->perp.z * l));
    if (std::fabs(c) <= 1e-3f || t < 0.0f) {
      const float side = dx * aim->perp.x + dz * aim->perp.z;
      return side >= 0.0f ? kBandReach : -kBandReach;
    }
    return std::clamp(l, -kBandReach, kBandReach);
  };
  const float share = std::min(1.0f, track.speedRatio + 0.25f);
  const float curvatureTerm = std::max(kLeastCurvatureTerm, std::fabs(aim->curvature) * distance);
  const float window = kWindowScale * std::min(kWindowCap, share > 0.0f ? curvatureTerm / share : kWindowCap);
  const float yaw = std::atan2(track.forward.x, track.forward.z);
  const float a = meet(std::sin(yaw + window), std::cos(yaw + window));
  const float c = meet(std::sin(yaw - window), std::cos(yaw - window));
  float left = std::min(a, c), right = std::max(a, c);
  // The direction of travel (the heading while nearly stopped).
  Vec3f travel = vehicle_.GetVelocity();
  travel.y = 0.0f;
  if (Length(travel) < 1.0f) travel = Vec3f(track.forward.x, 0.0f, track.forward.z);
  float projected = Length(travel) > 0.0f ? meet(travel.x, travel.z) : 0.0f;
  projected = std::clamp(projected, left, right);
  // The line bias (the steering-side counter) widens the band toward its side.
  const float bias = static_cast<float>(lines.steeringSide);
  if (bias != 0.0f) {
    const float toward = std::fabs(bias) / 30.0f + 1.0f;
    const float away = std::fabs(bias) * 0.025f + 0.5f;
    const float leftScale = bias < 0.0f ? toward : away;
    const float rightScale = bias < 0.0f ? away : toward;
    left = projected - (projected - left) * leftScale;
    right = projected + (right - projected) * rightScale;
  }
  track.aimBand[0] = left;
  track.aimBand[1] = right;
  track.projectedLateral = right - left < 2.0f * kBandMargin
                               ? 0.5f * (left + right)
                               : std::clamp(projected, left + kBandMargin, right - kBandMargin);
}

int Driver::UpdateTrackPosition() {
  // The race's clock, that of the field tick being stepped: never the frame's.
  const float now = static_cast<float>(GetDynMan().GetFieldTime());
  // 1: the car's heading, speed and speed change.
  track.lastUpdateTime = now;
  const Vec3f position = vehicle_.GetPosition();
  track.forward = -vehicle_.GetOrientation().Column(2);
  const Vec3f velocity = vehicle_.GetVelocity();
  track.speed = Length(velocity);
  track.speedChange = (Length(velocity + vehicle_.GetAcceleration()) - track.speed) * 0.2f;
  track.waypointChanged = false;
  const bool parked = aiMode_ == kModeIdle || aiMode_ == kModeRetired;
  for (int pass = 0; pass < 2; ++pass) {
    // 2: the current waypoint.
    if (!FindCurrentWaypoint(position)) return 0;
    // 3: the player's car follows its own lookups onto another branch, and marks itself
    // slow.
    AIDatabase& db = GetAIDatabase();
    if (vehicle_.GetControlMode() == kModeFullModel) {
      Waypoint* cached = db.GetWaypoint(db.IndexOf(vehicle_.GetCachedWaypoint()));
      if (cached != nullptr && cached->branchId != track.lookAhead[0]->branchId) {
        track.lookAhead[0] = cached;
        track.lookAhead[1] = nullptr;
        track.waypointChanged = true;
      }
      MarkIfSlow(*track.lookAhead[0], now);
    }
    // 4: the refresh on a change.
    if (track.waypointChanged || track.forceRefresh) {
      track.forceRefresh = false;
      RefreshChain(position, now);
    }
    // 5: the lateral position; a car well off pit lane 1 goes back to the main path, and
    // the step runs once more.
    Waypoint* current = track.lookAhead[0];
    if (track.lookAhead[track.lookAheadIndex] == nullptr) break;
    track.lateral = LateralAt(*current, position);
    if (pass == 0 && current->branchId == 1) {
      const float right = std::max(current->rightRoom, current->rightRoom2) + kLeavePitLaneMargin;
      const float left = std::max(current->leftRoom, current->leftRoom2) + kLeavePitLaneMargin;
      if (track.lateral > right || track.lateral < -left) {
        // Only a car that left the pit lane's road (its cell, up to its walls) or that the
        // main path's road holds: where the pit lane narrows past its entry, a car beside the
        // lane's line is still on pit road, behind the pit wall, and the main path's nearest
        // waypoint lies across that wall. Put on it, the car steered for the track into the
        // wall and stood there.
        Waypoint* main = db.FindWaypointOnBranch(position, 0);
        const bool left = current->DistanceOutsideCell(position) > 0.0f ||
                          (main != nullptr && main->DistanceOutsideCell(position) <= 0.0f);
        if (main != nullptr && left) {
          track.lookAhead[1] = main;
          ChangeLine(kReturnLine, kPitLineRate, true);
          track.forceRefresh = true;
          continue;
        }
      }
    }
    break;
  }
  if (track.lookAhead[0] == nullptr) return 0;
  // 6: the band the car can reach at the aim waypoint.
  UpdateAimBand(position);
  // 7: the distance since the last change.
  track.distanceSinceChange = std::sqrt(HorizontalDistanceSquaredOf(position, track.lastPosition));
  // The same slow-car marking for an AI car on line on the main path.
  if (!parked && vehicle_.GetControlMode() != kModeFullModel && track.currentBranch == 0)
    MarkIfSlow(*track.lookAhead[0], now);
  return parked ? 0 : 1;
}
