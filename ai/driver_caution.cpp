// The caution modes: the cars line up behind the pace car, or behind the car ahead in their
// line of race control's line-up, at a target speed that closes a gap of about 6 m behind a
// car (about 12 m between centres), and are released to race at the green
// (docs/ai-driver.md).
#include <algorithm>
#include <cmath>

#include "ai/ai_db.h"
#include "ai/driver.h"
#include "ai/track_info.h"
#include "race/caution_lineup.h"
#include "race/pace_car.h"
#include "race/pit_stop.h"
#include "race/steward.h"
#include "shell/game.h"
#include "vehicles/dynman.h"
#include "vehicles/vehicle_slot.h"

namespace {
constexpr float kPaceCarNotOutGap = 100.0f;
constexpr float kFarBehindGap = -10.0f;
constexpr float kFarGap = 500.0f;
// Within this of the car it follows, a car's gap is the lap distance between them the nearer
// way round: a car just ahead of the car it follows drops back behind it.
constexpr float kLocalGapReach = 50.0f;
constexpr float kCloseGap = 10.0f;
constexpr float kLeastReference = 10.0f;
constexpr float kLeastReferencePaceLap = 2.0f;
constexpr float kCarLength = 6.0f;
constexpr float kAccelerationLead = 0.4f;
constexpr float kBrakingLead = 7.0f;
constexpr float kBrakingReach = 50.0f;
constexpr float kDropBackShare = 0.5f;
constexpr int kPaceLapPhase = 3;
constexpr int kLeftLane = 7;
constexpr int kRightLane = 8;
constexpr float kLineRate = 0.005f;
constexpr float kCautionShare = 0.8f;
constexpr float kOutsideSwitchTime = 5.0f;
constexpr float kClearAhead = 30.0f;
constexpr float kOverPace = 1.5f;
constexpr int kWithheldGreen = Steward::kCautionWithheld;
constexpr int kGreen = Steward::kCautionGreen;
constexpr int kPassStatus = 5;
// The pit-exit hold: how far ahead the exit is looked for, how far before it the car stands,
// the braking the approach allows and the longest wait (laps at the pace speed, plus a margin).
constexpr float kExitHoldReach = 120.0f;
constexpr float kExitHoldMargin = 10.0f;
constexpr float kExitHoldBraking = 4.0f;
constexpr float kExitHoldStand = 1.0f;
constexpr float kExitHoldLongestLaps = 1.5f;
constexpr float kExitHoldLeastPace = 10.0f;

// The distance from `from` to `to` along a horizontal direction.
float Projected(const Vec3f& from, const Vec3f& to, const Vec3f& direction) {
  const Vec3f d(direction.x, 0.0f, direction.z);
  const float l = Length(d);
  if (!(l > 0.0f)) return 0.0f;
  const Vec3f r = to - from;
  return (r.x * d.x + r.z * d.z) / l;
}

float SpeedOf(const Vehicle& car) { return Length(car.GetVelocity()); }

// The share of the car ahead's braking a car takes `gap` metres behind it.
float BrakingShare(float gap) { return std::clamp(1.0f - gap / kBrakingReach, 0.0f, 1.0f); }
}  // namespace

float Driver::PathPosition() const {
  const Waypoint* w = track.lookAhead[0];
  if (w == nullptr) return track.lapDistance;
  const float length = Length(w->delta);
  if (!(length > 0.0f)) return track.lapDistance;
  // The waypoint's own offset from the lap distance the car was given (a pit-lane waypoint
  // takes its main-path link's) is kept.
  return track.lapDistance + Dot(w->delta, vehicle_.GetPosition() - w->position) / length;
}

float Driver::GetGapTo(const Driver& other) const {
  const float lap = GetAIDatabase().GetLapLength();
  float gap = other.PathPosition() - PathPosition();
  if (lap > 0.0f) {
    if (gap > 0.5f * lap) gap -= lap;
    if (gap < -0.5f * lap) gap += lap;
  }
  return gap;
}

float Driver::GapAlongTrack(const Driver& ahead) const {
  const Waypoint* w = track.lookAhead[0];
  const Waypoint* theirs = ahead.track.lookAhead[0];
  if (w != nullptr && theirs != nullptr && w->branchId == 0 && theirs->branchId == 0) return GetGapTo(ahead);
  const Vec3f direction = w != nullptr ? w->direction : track.forward;
  return Projected(vehicle_.GetPosition(), ahead.vehicle_.GetPosition(), direction);
}

float Driver::LineUpGap(const Driver& ahead) const {
  float gap = GapAlongTrack(ahead);
  const float lap = GetAIDatabase().GetLapLength();
  if (!(gap < -kLocalGapReach) || !(lap > 0.0f) || track.currentBranch != 0 || ahead.track.currentBranch != 0) return gap;
  // Taken the nearer way round, a car more than half a lap behind the car it follows (a car a
  // lap down joins the end of the line a long way back) reads as far ahead of it, and it
  // crawled at the line's floor for laps instead of closing up. Their distances in the race
  // (laps completed and lap distance) tell which way round the car ahead is.
  const float raceAhead = static_cast<float>(ahead.status_.laps - status_.laps) * lap + ahead.track.lapDistance - track.lapDistance;
  return raceAhead > 0.0f ? gap + lap : gap;
}

float Driver::CautionFollowSpeed(int carAhead, int carAlongside) {
  DynMan& dyn = GetDynMan();
  const Driver* ahead = carAhead == kPaceCarAhead ? nullptr : dyn.GetSlotById(carAhead);
  const VehicleSlot* paceCar = carAhead == kPaceCarAhead && GetPaceCar().IsDeployed() ? dyn.GetPaceCar(0) : nullptr;
  const Driver* beside = carAlongside >= 0 ? dyn.GetSlotById(carAlongside) : nullptr;
  const int theirAhead = beside != nullptr ? GetCautionLineup().GetCarAhead(carAlongside) : CautionLineup::kNoCar;
  const Driver* besideAhead = theirAhead >= 0 && theirAhead != CautionLineup::kNoCar ? dyn.GetSlotById(theirAhead) : nullptr;
  if (carAhead == kPaceCarAhead) return CautionFollowSpeed(paceCar, true, beside, besideAhead);
  if (ahead == nullptr) return CautionFollowSpeed(nullptr, true, beside, besideAhead);
  return CautionFollowSpeed(ahead, false, beside, besideAhead);
}

float Driver::CautionFollowSpeed(const Driver* ahead, bool paceCarAhead, const Driver* beside,
                                 const Driver* besideAhead) {
  const float pace = GetSteward().GetPaceSpeed();
  const float own = track.speed;
  float reference = pace;
  float gap = kPaceCarNotOutGap;
  if (paceCarAhead) {
    // Without a pace car out the car closes on a point 100 m ahead at the pace speed.
    if (ahead != nullptr) {
      const Vehicle& car = ahead->vehicle_;
      const float speed = SpeedOf(car);
      const float along = speed > 0.0f ? Dot(car.GetAcceleration(), car.GetVelocity()) / speed : 0.0f;
      reference = std::max(kLeastReference, speed + kAccelerationLead * along);
      gap = GapAlongTrack(*ahead);
      if (gap < kFarBehindGap && status_.GetPlace() < 0) gap = kFarGap;
      if (gap < kCloseGap) SetSpeedCap(reference - (2.0f - std::max(0.0f, gap) * 0.1f));
    }
  } else if (ahead != nullptr) {
    const Vehicle& car = ahead->vehicle_;
    // The car ahead's own speeding up or slowing down: its acceleration along its velocity.
    // Taken along this car's direction, the pull toward the centre of a turn of a car some
    // way ahead counted as braking (seven times over), and the target fell to its floor in
    // every turn: the line stretched out through each turn and never closed up.
    const float speed = SpeedOf(car);
    const float along = speed > 0.0f ? Dot(car.GetAcceleration(), car.GetVelocity()) / speed : 0.0f;
    const bool paceLapBehind =
        GetGame().GetSessionPhase() == kPaceLapPhase && ahead->status_.GetPlace() > status_.GetPlace();
    gap = LineUpGap(*ahead) - kCarLength;
    // The car ahead's braking counts in full at its back and fades to nothing 50 m behind it:
    // a car hundreds of metres back slowed for every brake point of the car ahead (its
    // braking taken seven times over), and the slowing ran back along the line, so that the
    // gaps never closed. Cut off at 50 m in one step, it held a car at that distance: just
    // inside it, the car ahead's every lift (taken seven times over) brought the target down
    // to the line's floor, the car dropped back out, closed in again, and never closed up.
    const float braking = std::min(0.0f, along * kBrakingLead) * BrakingShare(gap);
    reference = std::max(paceLapBehind ? kLeastReferencePaceLap : kLeastReference, ahead->track.speed + braking);
  }
  traffic.followGap = gap;
  const float k = gap < 30.0f ? 0.5f : 0.45f;
  // A car ahead of the car it follows: the reference falls with the overlap, to nothing.
  // Below nothing the terms below changed sign, and a car far ahead of the pace car was
  // given a target of hundreds of metres a second.
  if (gap < 0.0f) reference = std::max(0.0f, reference + gap * 5.0f);
  float e = std::clamp(gap + 50.0f, 0.0f, 125.0f);
  const float v = std::clamp(pace + reference - own, 0.0f, std::max(0.0f, 2.0f * pace));
  if (own > v + 5.0f) e = std::max(0.0f, e - (own - v));
  // A pace speed of 0 or less (before race control sets one) gives the speed terms nothing.
  const float share = pace > 0.0f ? v / pace : 0.0f;
  float target = (k * e * 0.02f + (1.0f - k) * share) * reference * 0.95f;
  // Ahead of it, the car drops back at half the pace speed: brought to a stand it would stop
  // on the track (or on the pit approach) until the car it follows came by.
  if (gap < 0.0f) target = std::max(target, kDropBackShare * pace);
  // A car alongside in the other line that has its own car ahead: the lower target wins.
  if (beside != nullptr && besideAhead != nullptr) {
    const float theirSpeed = beside->track.speed;
    const float theirGap = beside->GapAlongTrack(*besideAhead) - kCarLength;
    const float f = std::clamp(theirGap - 8.0f + 50.0f, 0.0f, 100.0f);
    const float wv = std::clamp(pace + theirSpeed - own, 0.0f, std::max(0.0f, 2.0f * pace));
    const float second = (f * 0.01f + (pace > 0.0f ? wv * 0.5f / pace : 0.0f)) * std::max(10.0f, theirSpeed);
    target = std::min(target, second);
  }
  return target;
}

void Driver::DriveCaution() {
  const Steward& steward = GetSteward();
  const float pace = steward.GetPaceSpeed();
  const float now = track.lastUpdateTime;
  CautionLineup& lineup = GetCautionLineup();
  const int own = driverOwner_ != nullptr ? driverOwner_->GetSlotId() : -1;
  const bool mainBranch = track.currentBranch == 0;
  const bool outside = own >= 0 && lineup.IsInOutsideLine(own);
  const int ahead = own >= 0 ? lineup.GetCarAhead(own) : CautionLineup::kNoCar;
  const int alongside = own >= 0 ? lineup.GetCarAlongside(own) : CautionLineup::kNoCar;
  const int target = ahead >= 0 && ahead != CautionLineup::kNoCar ? ahead : kPaceCarAhead;
  traffic.lineUpAhead = target >= 0 ? target : -1;
  // Until race control prepares the restart a car of the outside line closes up on the car it
  // follows at its follow speed, which runs up to 1.5 x the pace speed while the gap is long;
  // the pace car leads at the formation speed, no faster than the pace speed, so a field
  // strung out over the lap could never form up if the cars were held to the pace speed all
  // through the caution. From the restart phase on (and outside the drivers' short hold
  // after each car joins) the target goes no higher than the pace speed.
  const int phase = steward.GetCautionPhase();
  const bool holding = !(restartTime >= 0.0f && now >= restartTime);
  const bool closingUp = holding || (phase != kGreen && phase < Steward::kCautionRestart);
  plan.speedCeiling = pace * kCautionShare;
  if (aiMode_ == kModeCautionOutside) {
    if (mainBranch && lines.lineState != kRightLane && !ChangeLine(kRightLane, kLineRate, false)) {
      // Held out of the outside lane: with the road clear ahead, forced over after 5 s.
      bool clear = true;
      for (const NeighbourRecord& n : traffic.neighbours)
        if (n.car != nullptr && n.squaredDistance < kDroppedDistance && n.relative[2] > 0.0f && n.relative[2] < kClearAhead)
          clear = false;
      if (clear) control.timeInState += kStepTime;
      if (control.timeInState > kOutsideSwitchTime) ChangeLine(kRightLane, kLineRate, true);
    }
    const float follow = CautionFollowSpeed(target, alongside);
    plan.speedCeiling = closingUp ? follow : std::min(follow, pace);
    if (track.speed > kOverPace * pace) plan.speedCeiling = std::min(plan.speedCeiling, kOverPace * pace);
    if (!outside) aiMode_ = kModeCautionInside;
  } else {
    if (mainBranch && lines.lineState != kLeftLane) ChangeLine(kLeftLane, kLineRate, false);
    plan.speedCeiling = CautionFollowSpeed(target, alongside);
    if (plan.speedCeiling < pace && outside) aiMode_ = kModeCautionOutside;
  }
  if (phase == kGreen || (phase == kWithheldGreen && status_.phaseWord == kPassStatus)) {
    aiMode_ = kModeRejoining;
    traffic.lineUpAhead = -1;
    plan.speedCeiling = kFreeSpeed;
  }
}

Driver::ExitHold Driver::HoldAtPitExit() {
  const int own = driverOwner_ != nullptr ? driverOwner_->GetSlotId() : -1;
  const int caution = GetSteward().GetCautionPhase();
  // The phases in which the pit exit puts a car back into the line-up.
  const bool joinsLineup = (caution >= 2 && caution <= 6) || caution == 8;
  const bool leaving = vehicle_.GetPitStop().GetState() == PitStop::kLeaving;
  const auto noHold = [this] {
    pit.exitHoldSince = -1.0f;
    return kNoExitHold;
  };
  if (own < 0 || IsPaceCar() || !joinsLineup || !leaving || track.currentBranch == 0 ||
      status_.finishState != VehicleStatus::kRunning)
    return noHold();
  // The pit exit: the first main-path waypoint along the pit lane.
  const Waypoint* w = track.lookAhead[0];
  float toExit = 0.0f;
  while (w != nullptr && w->branchId != 0 && toExit <= kExitHoldReach) {
    toExit += w->segmentLength;
    w = w->next;
  }
  if (w == nullptr || w->branchId != 0 || toExit > kExitHoldReach) return noHold();
  // Where the car it will follow stands: the last car of its line-up line, or the pace car.
  const int target = GetCautionLineup().GetCarToJoinBehind(own);
  float targetDistance = 0.0f;
  if (target >= 0) {
    const VehicleSlot* car = GetDynMan().GetSlotById(target);
    if (car == nullptr || car->track.currentBranch != 0) return noHold();
    targetDistance = car->track.lapDistance;
  } else {
    if (!GetPaceCar().IsDeployed() || GetPaceCar().IsPitRequested()) return noHold();
    targetDistance = GetPaceCar().GetLapDistance();
  }
  // Still to come past the exit (within half a lap behind it): out now, the car would run
  // ahead of the car it must follow.
  const float lap = GetAIDatabase().GetLapLength();
  const float behindExit = WrapLapGap(w->pathDistance - targetDistance, lap);
  const float now = track.lastUpdateTime;
  if (!(behindExit > 0.0f)) return noHold();
  if (pit.exitHoldSince < 0.0f) pit.exitHoldSince = now;
  // A car that never comes (stopped short of the exit) holds no one for ever.
  const float pace = std::max(GetSteward().GetPaceSpeed(), kExitHoldLeastPace);
  if (now - pit.exitHoldSince > kExitHoldLongestLaps * lap / pace) return kNoExitHold;
  const float room = toExit - kExitHoldMargin;
  if (room <= kExitHoldStand) return kHeldAtExit;
  SetSpeedCap(std::sqrt(2.0f * kExitHoldBraking * room));
  return kSlowingForExit;
}
