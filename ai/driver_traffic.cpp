// Traffic: the five nearest cars sorted into the places around the car, a relation kept
// with every rival (follow, pass left or right, hold back, committed or declined pass,
// side-by-side battle) and the actions that follow from it: a cap on the target speed and
// a line change or a bound on the lateral range. The race mood moves each driver's pace,
// confidence and slipstream push every 10 s, and draws who gives way to whom
// (docs/ai-driver.md).
#include <algorithm>
#include <cmath>
#include <cstring>

#include "ai/driver.h"
#include "ai/running_order.h"
#include "ai/track_info.h"
#include "race/steward.h"
#include "shell/game.h"
#include "shell/random.h"
#include "vehicles/dynman.h"
#include "vehicles/vehicle_slot.h"

float Driver::restartTime = -1.0f;
uint8_t Driver::giveWay[Driver::kRivals][Driver::kRivals] = {};

namespace {
constexpr int kRaceSession = 7;
constexpr int kGreenPhase = 5;
constexpr int kPitInMode = 7;
constexpr float kGapLength = 5.0f;
constexpr float kFallBackDrop = 7.0f;
constexpr float kMostContactTime = 50.0f;
constexpr float kNearDistance = 20.0f;
constexpr float kLateralReach = 20.0f;
constexpr float kMultiHalfLength = 2.25f;
constexpr float kSingleHalfLength = 4.5f;
constexpr float kBesideReach = 6.0f;
constexpr float kBehindReach = 30.0f;
constexpr float kBehindSide = 1.0f;
constexpr float kAheadSide = 2.0f;
constexpr float kPredictedReach = 10.0f;
constexpr float kAheadReach = 45.0f;
constexpr float kRoomMargin = 2.2f;
constexpr float kSideFreeContact = 3.0f;
constexpr float kSideFreeGap = 10.0f;
constexpr float kSideFreeClosing = 2.0f;
constexpr float kPitCarReach = 30.0f;
constexpr float kPitCarEase = 0.01f;
constexpr float kFreeRunBase = 2.0f;
constexpr float kFreeRunPerAggression = 10.0f;
constexpr float kHeadingLimit = 0.8f;
constexpr float kPathGapShare = 1.75f;
constexpr float kLineUpFollow = 8.0f;
constexpr float kFallBackMargin = 2.0f;
constexpr float kLeastAggression = 0.01f;
constexpr float kLiftValue = 4.0f;
constexpr float kLineRate = 0.005f;
constexpr int kNoLine = 18;
constexpr int kLeftLane = 7;
constexpr int kRightLane = 8;
constexpr float kLateralActionReach = 2.2f;
constexpr float kLaneClearance = 3.0f;
constexpr float kContactWindow = 3.0f;
constexpr float kContactClearWindow = 5.0f;
constexpr float kLeftClearance = 2.8f;
constexpr float kRightClearance = 3.2f;
constexpr float kStartClearance = 2.0f;
constexpr float kContactHold = 1.0f;
constexpr float kRearGrip = 0.925f;
constexpr float kFrontGrip = 0.95f;
constexpr float kContactSide = 0.1f;
constexpr int kFrontContactCount = 3;
constexpr float kBattleTime = 60.0f;
constexpr float kSideBySideTime = 2.0f;
constexpr float kSlowPassSpeed = 10.0f;
constexpr float kModeEighteenSwitch = 5.0f;
constexpr float kPassLaneReach = 20.0f;
constexpr float kPassLaneHold = 2.0f;
constexpr float kLeastConfidence = 0.5f;
// A rival is held clear of from this far ahead (full clearance up to 10 m nearer); a much
// slower one from as far as the car closes on it in this time, so that it has steered round
// before it gets there.
constexpr float kHoldReach = 20.0f;
constexpr float kHoldTaper = 10.0f;
constexpr float kSteerRoundTime = 3.0f;
// A car ahead crawling below this speed, overlapping this car's path by this lateral, is
// one to stop short of: at this deceleration (well inside the brakes' grip, so that the car
// can steer while it brakes), this many metres behind it.
constexpr float kCrawlSpeed = 10.0f;
constexpr float kInPath = 2.5f;
constexpr float kStopDeceleration = 5.0f;
constexpr float kStopGap = 3.0f;
// Steering round it: braking near the brakes' grip, and a crawl round it at the least.
constexpr float kPassStopDeceleration = 9.0f;
constexpr float kCreepRoundSpeed = 3.0f;
constexpr float kTouchingGap = 1.5f;

bool IsSide(int slot) { return slot >= Driver::kSlotAheadLeft && slot <= Driver::kSlotBehindRight; }
}  // namespace

void Driver::ResetSharedTraffic() {
  restartTime = -1.0f;
  std::memset(giveWay, 0, sizeof giveWay);
}

int Driver::NeighbourSlotId(int index) const {
  const VehicleSlot* car = traffic.neighbours[index].car;
  return car != nullptr ? car->GetSlotId() : -1;
}

// --- Neighbours --------------------------------------------------------------------------------

void Driver::FindNeighbours() {
  NoteStep("Driver::FindNeighbours");
  // The nearest cars are sorted as (distance, car) pairs and the records written once at the
  // end: a record is a hundred bytes, and the insertion moves the pairs along.
  struct Near {
    float squaredDistance;
    VehicleSlot* car;
  };
  Near nearest[kNeighbours];
  for (Near& n : nearest) n = {NeighbourRecord().squaredDistance, nullptr};
  const auto write = [&] {
    for (int i = 0; i < kNeighbours; ++i) {
      NeighbourRecord& n = traffic.neighbours[i];
      n = NeighbourRecord();
      if (nearest[i].car == nullptr) continue;
      n.car = nearest[i].car;
      n.squaredDistance = nearest[i].squaredDistance;
    }
  };
  if (driverOwner_ == nullptr) {
    write();
    return;
  }
  DynMan& dyn = GetDynMan();
  RunningOrder& order = GetRunningOrder();
  const int own = driverOwner_->GetSlotId();
  const Vec3f p = vehicle_.GetPosition();
  const auto consider = [&](int id) {
    VehicleSlot* other = dyn.GetSlotById(id);
    if (other == nullptr || other == driverOwner_) return;
    const Vec3f d = other->GetVehicle().GetPosition() - p;
    const float sq = d.x * d.x + d.z * d.z;
    if (!(sq < nearest[kNeighbours - 1].squaredDistance)) return;
    int i = kNeighbours - 1;
    while (i > 0 && nearest[i - 1].squaredDistance > sq) {
      nearest[i] = nearest[i - 1];
      --i;
    }
    nearest[i] = {sq, other};
  };
  if (own < 0 || own >= RunningOrder::kNodes || order.GetHead() < 0) {
    for (int i = 0; i < dyn.GetVehicleCount(); ++i)
      if (dyn.GetSlot(i) != nullptr) consider(dyn.GetSlot(i)->GetSlotId());
    write();
    return;
  }
  // Alternately ahead and behind around the ring, until the two walks meet.
  order.StartIteration(own);
  int lastAhead = own, lastBehind = own;
  bool aheadOpen = true, behindOpen = true;
  for (int guard = 0; (aheadOpen || behindOpen) && guard < 2 * RunningOrder::kNodes; ++guard) {
    if (aheadOpen) {
      const int id = order.NextAhead(nullptr);
      if (id < 0 || id == own || id == lastBehind) {
        aheadOpen = false;
      } else {
        consider(id);
        lastAhead = id;
      }
    }
    if (behindOpen) {
      const int id = order.NextBehind(nullptr);
      if (id < 0 || id == own || id == lastAhead) {
        behindOpen = false;
      } else {
        consider(id);
        lastBehind = id;
      }
    }
  }
  write();
}

// --- The traffic step ----------------------------------------------------------------------

void Driver::UpdateTraffic() {
  NoteStep("Driver::UpdateTraffic");
  UpdateRoomFractions();
  Traffic& t = traffic;
  const float now = track.lastUpdateTime;
  const Waypoint* own = track.lookAhead[0];
  const TrackInfo& info = GetTrackInfo();
  const bool superspeedway = info.GetTrackType() == TrackInfo::kSuperspeedway;
  for (int& s : t.slots) s = -1;
  for (int& s : t.slotPoints) s = 0;
  t.room[0] = -20.0f;
  t.room[1] = 20.0f;
  t.beside[0] = t.beside[1] = -1;
  t.lapping = false;
  t.steerRound = false;
  t.liftRequest = 0.0f;
  if (own == nullptr) return;
  const float lap = GetAIDatabase().GetLapLength();
  const Vec3f dir = own->direction;
  NearbyCarRecord* records = GetNearbyCarRecords();
  // The refresh and the classification.
  for (int i = 0; i < kNeighbours; ++i) {
    NeighbourRecord& n = t.neighbours[i];
    if (n.car == nullptr || !(n.squaredDistance < kDroppedDistance)) continue;
    const Driver& other = *n.car;
    if (other.GetAIMode() == kModeRetired || other.plan.outOfSession) {
      n.squaredDistance = kDroppedDistance;
      continue;
    }
    const int id = n.car->GetSlotId();
    NearbyCarRecord local;
    NearbyCarRecord& record = id >= 0 && id < NearbyCarRecord::kRecords ? records[id] : local;
    record.SetCar(n.car);
    record.SetNear(n.squaredDistance < kNearDistance * kNearDistance);
    float along[3] = {}, across[3] = {};
    n.sampleCount = record.MeasureAgainstLine(vehicle_.GetPosition(), dir, along, across);
    // Across is measured from the path where the other car is: in a turn a car ahead on the
    // same line lies inside the straight line along this car's waypoint (about 3 m at 30 m
    // on the demo oval's turns), which would put every car ahead in the inside slot. The
    // other car's offset from the racing line at its own waypoint, less this car's, moves all
    // its points alike; the lines and lanes the pass decisions weigh it against are offsets
    // from the racing line too.
    if (const Waypoint* ow = other.track.lookAhead[0];
        ow != nullptr && ow->branchId == own->branchId && n.sampleCount > 0) {
      const float shift = record.LateralFromRacingLine(*ow) - track.lateral - across[0];
      for (int k = 0; k < n.sampleCount; ++k) across[k] += shift;
    }
    n.multiPoint = n.sampleCount == 3;
    for (int k = 0; k < n.sampleCount; ++k) {
      n.samples[k][0] = across[k];
      n.samples[k][1] = 0.0f;
      n.samples[k][2] = along[k];
    }
    n.relative[0] = across[0];
    n.relative[1] = 0.0f;
    n.relative[2] = along[0];
    n.otherWaypoint = other.track.lookAhead[0];
    // On pit lane 1, against a car on the main path, its lateral from the racing line.
    if (track.currentBranch == 1 && n.otherWaypoint != nullptr && n.otherWaypoint->branchId == 0)
      n.relative[0] = record.LateralFromRacingLine(*own) - track.lateral;
    n.otherSpeed = other.track.speed;
    n.closingSpeed = record.ClosingSpeed(dir, track.speed);
    const float gap = n.relative[2];
    n.pathGap = gap > 0.0f ? std::max(0.0f, gap - kGapLength) : std::min(0.0f, gap + kGapLength);
    // Time to contact, 49 whenever the cars are not closing (decided before dividing).
    const bool closing = (gap > 0.0f && n.closingSpeed < 0.0f) || (gap < 0.0f && n.closingSpeed > 0.0f);
    n.timeToContact = kNotClosing;
    if (closing) {
      const float ttc = -n.pathGap / n.closingSpeed;
      if (ttc >= 0.0f && ttc <= kMostContactTime) n.timeToContact = ttc;
    }
    // Beyond the lateral room the car is on another stretch of the track (across the
    // infield): not a neighbour.
    if (std::fabs(n.relative[0]) > kLateralReach) {
      n.squaredDistance = kDroppedDistance;
      continue;
    }
    RivalRelation* rival = id >= 0 && id < kRivals ? &t.rivals[id] : nullptr;
    const bool seenLastStep = rival != nullptr && std::fabs(rival->lastSeen - (now - kStepTime)) < 0.5f * kStepTime;
    n.lateralSpeed = seenLastStep ? (n.relative[0] - rival->lastLateral) / kStepTime : 0.0f;
    if (rival != nullptr) {
      rival->lastLateral = n.relative[0];
      rival->lastSeen = now;
    }
    n.predictedLateral = n.relative[0];
    if (n.timeToContact < kNotClosing) n.predictedLateral += n.lateralSpeed * n.timeToContact;
    n.followDistance = followDistance;
    // A car more than 7 m behind that falls back is no longer tracked.
    if (gap < -kFallBackDrop && n.closingSpeed < 0.0f) {
      n.squaredDistance = kDroppedDistance;
      continue;
    }
    ClassifyNeighbour(i);
  }
  t.room[0] += kRoomMargin;
  t.room[1] -= kRoomMargin;
  for (int side = 0; side < 2; ++side) {
    const int k = t.slots[kSlotBesideLeft + side];
    t.beside[side] = k >= 0 ? NeighbourSlotId(k) : -1;
  }
  // The draft partner.
  const auto slotId = [&](int slot) { return t.slots[slot] >= 0 ? NeighbourSlotId(t.slots[slot]) : -1; };
  t.draftPartner = -1;
  if (superspeedway && !t.breakaway) {
    const int ahead = slotId(kSlotAhead);
    if (ahead >= 0) {
      if (ahead != slotId(kSlotBesideLeft) && ahead != slotId(kSlotBesideRight)) t.draftPartner = ahead;
    } else if (t.sideFree[0] && t.sideFree[1]) {
      t.draftPartner = slotId(kSlotAheadLeft) >= 0 ? slotId(kSlotAheadLeft) : slotId(kSlotAheadRight);
    }
  }
  // The pit car.
  int pitCar = -1;
  for (int i = 0; i < kNeighbours && pitCar < 0; ++i) {
    const NeighbourRecord& n = t.neighbours[i];
    if (n.car == nullptr || !(n.squaredDistance < kDroppedDistance)) continue;
    const int mode = n.car->GetAIMode();
    if ((mode == kPitInMode || (mode == kModeOnPitRoad && n.relative[2] < 0.0f)) &&
        std::sqrt(n.squaredDistance) < kPitCarReach)
      pitCar = i;
  }
  if (pitCar >= 0) {
    t.pitCarCloseness = 1.0f - std::sqrt(t.neighbours[pitCar].squaredDistance) / kPitCarReach;
    if (t.pitCarSide == 0) {
      const float toLane0 = std::fabs(track.lateral - own->GetLaneLateral(0));
      const float toLane1 = std::fabs(track.lateral - own->GetLaneLateral(1));
      t.pitCarSide = toLane1 < toLane0 ? 2 : 1;
    }
    t.pitCarEased += std::clamp(t.pitCarCloseness - t.pitCarEased, -kPitCarEase, kPitCarEase);
  } else {
    t.pitCarCloseness = 0.0f;
    t.pitCarEased = std::max(0.0f, t.pitCarEased - kPitCarEase);
    if (t.pitCarEased <= 0.0f) t.pitCarSide = 0;
  }
  // Side-free: each side's hold time moves on while something is there.
  const auto record = [&](int slot) -> const NeighbourRecord* {
    return t.slots[slot] >= 0 ? &t.neighbours[t.slots[slot]] : nullptr;
  };
  for (int side = 0; side < 2; ++side) {
    const NeighbourRecord* beside = record(kSlotBesideLeft + side);
    const NeighbourRecord* ahead = record(kSlotAheadLeft + side);
    const NeighbourRecord* behind = record(kSlotBehindLeft + side);
    const bool aheadClear =
        ahead == nullptr || (ahead->timeToContact > kSideFreeContact && ahead->pathGap > kSideFreeGap);
    const bool behindClear = behind == nullptr ||
                             (behind->timeToContact > kSideFreeContact && behind->closingSpeed > kSideFreeClosing) ||
                             behind->relative[2] < -kSideFreeGap;
    if (beside != nullptr || !aheadClear || !behindClear) t.sideHoldUntil[side] = now + (2.0f - aggression);
  }
  // A car beside, or close ahead on either side, holds the car off the high line: the way
  // back to it from a lane would steer it across the car it is passing. The side-free test
  // lets a car ahead-left 10 m off count as clear, which would end every pass on a lane
  // before it is done.
  for (int s = kSlotAheadLeft; s <= kSlotBesideRight; ++s) {
    const NeighbourRecord* n = record(s);
    if (n != nullptr && n->relative[2] < kPassLaneReach)
      lines.highLineHoldUntil = std::max(lines.highLineHoldUntil, now + kPassLaneHold);
  }
  // Free running.
  bool sideTaken = false;
  for (int s = kSlotAheadLeft; s <= kSlotBehindRight; ++s) sideTaken = sideTaken || t.slots[s] >= 0;
  if (sideTaken || info.GetTrackType() == TrackInfo::kRoadCourse || track.currentBranch != 0 ||
      aiMode_ != kModeRacing)
    t.busyUntil = now + aggression * kFreeRunPerAggression + kFreeRunBase;
  t.freeRunning = !(now < t.busyUntil);
  if (!t.freeRunning) t.passHoldUntil = -1.0f;
  // Confidence: a rival close behind with more intimidation shakes it.
  bool shaken = false;
  for (int s : {kSlotBehindLeft, kSlotBehindRight}) {
    const NeighbourRecord* n = record(s);
    if (n != nullptr && n->relative[2] >= -20.0f && n->car->intimidation > intimidation) shaken = true;
  }
  for (int i = 0; i < kNeighbours && !shaken; ++i) {
    const NeighbourRecord& n = t.neighbours[i];
    if (n.car != nullptr && n.squaredDistance < kDroppedDistance && n.relative[2] <= 0.0f &&
        n.relative[2] >= -20.0f && n.car->intimidation > intimidation)
      shaken = true;
  }
  if (shaken) {
    mood.confidence = std::max(kLeastConfidence, mood.confidence - 0.01f * kStepTime);
  } else {
    mood.confidence = std::min(1.0f, mood.confidence + intimidation * 0.01f * kStepTime);
  }
  // The pass decisions and their actions, slot by slot.
  int sidesTaken = 0;
  for (int s = 0; s < kTrafficSlots; ++s)
    if (t.slots[s] >= 0 && IsSide(s)) ++sidesTaken;
  // The car's own heading, worked out at the first slot that asks for it.
  float ownYaw = 0.0f;
  bool ownYawKnown = false;
  for (int s = 0; s < kTrafficSlots; ++s) {
    const int k = t.slots[s];
    if (k < 0) continue;
    NeighbourRecord& n = t.neighbours[k];
    if (n.car == nullptr || !(n.squaredDistance < kDroppedDistance)) continue;
    DecidePass(k, sidesTaken, s);
    float pathGap = n.relative[2];
    if (n.otherWaypoint != nullptr) pathGap = WrapLapGap(n.car->track.lapDistance - track.lapDistance, lap);
    // Whichever way it points: a car that spun to a stop may lie across the road.
    StopShortOfSlowCar(k, pathGap);
    // The actions only for a car heading the same way within reach along the path.
    const float otherYaw = n.car->ForwardYaw();
    if (!ownYawKnown) {
      ownYaw = ForwardYaw();
      ownYawKnown = true;
    }
    const float heading = std::fabs(AngleDifference(otherYaw, ownYaw));
    if (heading > kHeadingLimit) continue;
    const float limit = std::max(track.speed * 0.75f, track.speed - 2.0f * n.otherSpeed);
    const float reach = std::max(limit * kPathGapShare, IsMuchSlower(*n.car) ? -n.closingSpeed * kSteerRoundTime : 0.0f);
    if (pathGap > reach) continue;
    ApplyTrafficActions(k, limit, pathGap);
  }
}

// --- Classification ----------------------------------------------------------------------------

void Driver::ClassifyNeighbour(int index) {
  Traffic& t = traffic;
  NeighbourRecord& n = t.neighbours[index];
  const Driver& other = *n.car;
  const bool greenRace = GetGame().GetSession() == kRaceSession && GetGame().GetSessionPhase() == kGreenPhase;
  const float L = n.multiPoint ? kMultiHalfLength : kSingleHalfLength;
  const int count = std::max(1, n.sampleCount);
  for (int k = 0; k < count; ++k) {
    const float x = n.samples[k][0], z = n.samples[k][2];
    // 1: the lapping flag.
    if (greenRace && z < 0.0f && other.status_.laps > status_.laps) t.lapping = true;
    if (other.track.currentBranch != track.currentBranch) t.lapping = true;
    if (-L < z && z < L) {
      // 2: alongside.
      if (x >= 0.0f && x < t.room[1]) {
        if (x < kBesideReach) {
          t.slots[kSlotBesideRight] = index;
          t.slotPoints[kSlotBesideRight] = k;
          lines.roomFraction[1] = std::min(lines.roomFraction[1], other.lines.roomFraction[1]);
        }
        t.room[1] = x;
      } else if (x < 0.0f && x > t.room[0]) {
        if (x > -kBesideReach) {
          t.slots[kSlotBesideLeft] = index;
          t.slotPoints[kSlotBesideLeft] = k;
          lines.roomFraction[0] = std::min(lines.roomFraction[0], other.lines.roomFraction[0]);
        }
        t.room[0] = x;
      }
    } else if (z <= -L) {
      // 3: behind, first come first served.
      if (z < -kBehindReach) continue;
      if (x < -kBehindSide && t.slots[kSlotBehindLeft] < 0) {
        t.slots[kSlotBehindLeft] = index;
        t.slotPoints[kSlotBehindLeft] = k;
      } else if (x > kBehindSide && t.slots[kSlotBehindRight] < 0) {
        t.slots[kSlotBehindRight] = index;
        t.slotPoints[kSlotBehindRight] = k;
      }
    } else {
      // 4: ahead, by the predicted lateral (the current one within 10 m). A car that holds
      // the ahead slot is the car to pass, not traffic on a side: its other points would
      // close the side it leans to and leave no side to pass on.
      if (t.slots[kSlotAhead] == index) continue;
      const float lateral = z < kPredictedReach ? x : n.predictedLateral + (x - n.relative[0]);
      const bool aheadTaken = t.slots[kSlotAhead] >= 0;
      const float edge = aheadTaken ? 0.0f : kAheadSide;
      int slot = -1;
      if (lateral < -edge) {
        slot = kSlotAheadLeft;
      } else if (lateral > edge) {
        slot = kSlotAheadRight;
      } else if (!aheadTaken) {
        t.slots[kSlotAhead] = index;
        t.slotPoints[kSlotAhead] = k;
        continue;
      }
      if (slot < 0 || t.slots[slot] == index) continue;
      const bool within = z < kAheadReach && (slot == kSlotAheadLeft ? x > -kBesideReach : x < kBesideReach);
      const int current = t.slots[slot];
      if (within && (current < 0 || n.squaredDistance < t.neighbours[current].squaredDistance)) {
        t.slots[slot] = index;
        t.slotPoints[slot] = k;
      }
    }
  }
}

// --- Pass decisions ------------------------------------------------------------------------------

int Driver::ChoosePassSide(VehicleSlot* other, float gap, float closingSpeed, float otherLateral,
                           const Waypoint* otherWaypoint) {
  if (pitSpotWaypoint_ == nullptr || other == nullptr) return kRelFollow;
  const Waypoint* w = track.lookAhead[0];
  if (w == nullptr) return kRelFollow;
  const float now = track.lastUpdateTime;
  const bool green = GetGame().GetSessionPhase() == kGreenPhase;
  const float groove = GetGrooveLateral(w);
  // The track's edges as laterals from the racing line.
  const float leftEdge = -(w->widths[0] + w->racingLateral);
  const float rightEdge = w->widths[1] - w->racingLateral;
  // A side has room when the lane the pass moves to (line 7 on the left, 8 on the right)
  // leaves the lane clearance beside the rival, as the pass's line change asks, and the
  // rival leaves room for a car beside it before the edge. A side whose lane change would be
  // refused only holds the car at the rival's speed behind it. A much slower rival is held
  // clear of by the lateral bounds instead of a lane change (DecidePass): the edge's room
  // alone counts, or a car standing on the racing line between the lanes would have none.
  const bool slow = IsMuchSlower(*other);
  const bool leftRoom = otherLateral > leftEdge + 3.0f &&
                        (slow || otherLateral - kLaneClearance >= GetLineLateral(kLeftLane, w));
  const bool rightRoom = otherLateral < rightEdge - 4.0f &&
                         (slow || otherLateral + kLaneClearance < GetLineLateral(kRightLane, w));
  // The side away from the rival's lean first (the left from the groove less 1 m), the other
  // side when only that one has room.
  const auto choose = [&](bool leftFirst) {
    if (leftFirst && leftRoom) return int(kRelPassLeft);
    if (rightRoom) return int(kRelPassRight);
    if (leftRoom) return int(kRelPassLeft);
    return int(kRelFollow);
  };
  const auto side = [&]() { return choose(otherLateral > groove - 1.0f); };
  // 1: closing fast and meeting within 2 s.
  if (closingSpeed < -0.1f && green && std::max(0.0f, gap - 4.0f) / -closingSpeed < 2.0f) {
    const int s = side();
    if (s != kRelFollow) return s;
  }
  // 2: a slow car that is not recovering.
  const bool branchBlock = track.currentBranch == 0 && otherWaypoint != nullptr && otherWaypoint->branchId == 1;
  if (track.speedRatio < 0.7f && lines.stuckHoldUntil < now - 1.0f && !branchBlock) {
    const int s = side();
    if (s != kRelFollow) return s;
  }
  // 3: a rival placed ahead that does not hold its place.
  const int ownPlace = status_.GetPlace(), otherPlace = other->GetStatus().GetPlace();
  if (GetGame().GetSession() == kRaceSession && ownPlace > 0 && otherPlace > 0 && otherPlace < ownPlace &&
      other->GetStatus().GetPlace() > other->GetStatus().GetStartPlace() + 0) {
    return choose(!(otherLateral < groove));
  }
  return kRelFollow;
}

void Driver::DecidePass(int index, int sidesTaken, int slot) {
  (void)sidesTaken;
  Traffic& t = traffic;
  NeighbourRecord& n = t.neighbours[index];
  n.longitudinalAction = kLongNone;
  n.lateralAction = 0;
  const int id = NeighbourSlotId(index);
  if (id < 0 || id >= kRivals) return;
  RivalRelation& r = t.rivals[id];
  const float now = track.lastUpdateTime;
  const Driver& other = *n.car;
  const float ownRatio = track.speedRatio, otherRatio = other.track.speedRatio;
  const float x = n.relative[0], gap = n.relative[2];
  const bool restartPassed = restartTime >= 0.0f && now >= restartTime;
  Random& random = GetSimulationRandom();
  const auto passSide = [&]() {
    return ChoosePassSide(n.car, n.pathGap, n.closingSpeed, track.lateral + x, n.otherWaypoint);
  };
  switch (aiMode_) {
    case kModeLineUpInPit:
      r.state = kRelNone;
      break;
    case kModeCautionOutside:
    case kModeCautionInside:
      // The car ahead is passed only once the green is out with passing on the outside
      // (phase 7). Before it a pass breaks the order under caution, and a car that chose a
      // side (a slow car ahead, a car ahead placed behind its start) was switched to the
      // inside line after 5 s, back to the outside line by its target, and so on until it
      // spun.
      if (slot == kSlotAhead && restartPassed) {
        r.state = GetSteward().GetCautionPhase() == Steward::kCautionWithheld ? passSide() : int(kRelFollow);
      } else if (!restartPassed) {
        if (slot == kSlotAheadLeft || slot == kSlotBesideLeft) r.state = kRelHoldLeft;
        if (slot == kSlotAheadRight || slot == kSlotBesideRight) r.state = kRelHoldRight;
      }
      break;
    case kModeRacing:
      switch (slot) {
        case kSlotAheadLeft:
        case kSlotAheadRight:
          if (n.timeToContact < 3.0f || n.pathGap < 8.0f) {
            if (otherRatio < 0.8f * ownRatio) {
              r.state = slot == kSlotAheadLeft ? kRelHoldLeft : kRelHoldRight;
            } else {
              r.state = kRelNone;
              n.longitudinalAction = kLongKeepBack;
            }
          } else if (r.state != kRelBattle) {
            r.state = kRelNone;
            n.longitudinalAction = kLongKeepBack;
          }
          break;
        case kSlotBesideLeft:
        case kSlotBesideRight: {
          if (r.state == kRelBattle) {
            n.longitudinalAction = kLongLift;
          } else {
            r.state = kRelNone;
            n.longitudinalAction = kLongKeepBack;
            const int opposite = slot == kSlotBesideLeft ? kSlotAheadRight : kSlotAheadLeft;
            if (t.slots[kSlotAhead] < 0 && t.slots[opposite] < 0 && r.battleTimer > kBattleTime) {
              r.battleTimer *= 0.25f;
              const float mine = static_cast<float>(random.Below(100)) * aggression;
              const float theirs = static_cast<float>(random.Below(100)) * other.aggression;
              if (mine > theirs) {
                r.state = kRelBattle;
                n.longitudinalAction = kLongLift;
              }
            }
          }
          n.lateralAction = slot == kSlotBesideLeft ? 8 : 9;
          break;
        }
        case kSlotAhead: {
          const int s = passSide();
          if (now >= t.passHoldUntil) {
            if (s == kRelPassLeft || s == kRelPassRight) {
              r.state = s;
            } else if (r.state != kRelDeclined && r.state != kRelGivenUp) {
              r.state = kRelFollow;
              const int own = driverOwner_ != nullptr ? driverOwner_->GetSlotId() : -1;
              const bool mayGiveWay = own >= 0 && own < kRivals && giveWay[own][id] == 0;
              if (t.freeRunning && mayGiveWay && other.referenceFactor[0] < referenceFactor[0])
                r.state = static_cast<float>(random.Below(100)) <= aggression * 100.0f ? kRelCommitted : kRelDeclined;
            }
          }
          if (r.state == kRelPassRight && !t.sideFree[1]) r.state = kRelFollow;
          if (r.state == kRelPassLeft && !t.sideFree[0]) r.state = kRelFollow;
          if (id == t.draftPartner) r.state = kRelDraft;
          if (n.otherSpeed < kSlowPassSpeed && track.currentBranch == 0) t.passHoldUntil = now + 4.0f;
          break;
        }
        default:
          if (r.state != kRelBattle) r.state = kRelNone;
          break;
      }
      break;
    case kModeRejoining:
    case kModePitRequested:
    case kModeCautionPitIn:
      if (slot == kSlotAheadLeft || slot == kSlotAheadRight) {
        if (otherRatio >= 0.8f * ownRatio) {
          r.state = kRelNone;
          n.longitudinalAction = kLongKeepBack;
        } else {
          r.state = slot == kSlotAheadLeft ? kRelHoldLeft : kRelHoldRight;
        }
      } else if (slot == kSlotAhead) {
        r.state = kRelFollow;
        if (otherRatio + 0.04f >= std::max(ownRatio, 0.3f)) {
          r.sideBySideTimer = std::max(0.0f, r.sideBySideTimer - kStepTime);
        } else {
          r.sideBySideTimer += kStepTime;
        }
        if (r.sideBySideTimer > kSideBySideTime || otherRatio < 0.5f * ownRatio) {
          r.sideBySideTimer = 0.0f;
          r.state = passSide();
          if (r.state == kRelPassLeft && !t.sideFree[0] && t.sideFree[1]) r.state = kRelPassRight;
          if (r.state == kRelPassRight && !t.sideFree[1] && t.sideFree[0]) r.state = kRelPassLeft;
        }
      } else if (slot == kSlotBesideLeft || slot == kSlotBesideRight) {
        r.state = kRelNone;
        n.longitudinalAction = kLongKeepBack;
        const bool playerBehind = other.IsPlayerCar() && gap < 0.0f && std::fabs(x) < 1.5f &&
                                  other.track.currentBranch == track.currentBranch;
        if (!playerBehind) n.lateralAction = slot == kSlotBesideLeft ? 8 : 9;
      }
      break;
    case kModeOnPitRoad:
    case 16:
      if (n.otherSpeed >= 5.0f) {
        switch (slot) {
          case kSlotAheadLeft:
            r.state = otherRatio >= 0.5f ? kRelFollow : kRelHoldLeft;
            break;
          case kSlotAheadRight:
            r.state = otherRatio >= 0.5f ? kRelFollow : kRelHoldRight;
            break;
          case kSlotBesideLeft:
            r.state = n.lateralSpeed < 0.0f || otherRatio < 0.5f ? kRelHoldLeft : kRelFollow;
            break;
          case kSlotBesideRight:
            r.state = n.lateralSpeed > 0.0f && otherRatio >= 0.5f ? kRelFollow : kRelHoldRight;
            break;
          case kSlotAhead:
            r.state = kRelFollow;
            break;
          default:
            break;
        }
      } else {
        r.state = x <= 0.0f ? kRelHoldLeft : kRelHoldRight;
      }
      break;
    default:
      break;
  }
  // Holding states lapse when the car's tracked branch is not its waypoint's.
  const Waypoint* w = track.lookAhead[0];
  if ((r.state == kRelHoldLeft || r.state == kRelHoldRight) && w != nullptr && w->branchId != track.currentBranch)
    r.state = kRelNone;
  // The states' actions.
  const bool lineUpAhead = id == t.lineUpAhead;
  switch (r.state) {
    case kRelTuckIn:
      n.longitudinalAction = kLongFollow;
      n.followDistance = 0.0f;
      n.lateralAction = x > 0.0f ? 5 : 4;
      break;
    case kRelHoldLeft:
      if (aiMode_ == kModeCautionOutside && lineUpAhead) {
        n.longitudinalAction = kLongFollow;
        n.followDistance = kLineUpFollow;
      } else {
        n.longitudinalAction = kLongKeepBack;
      }
      n.lateralAction = 8;
      break;
    case kRelHoldRight:
      if (aiMode_ == kModeCautionOutside && lineUpAhead) {
        n.longitudinalAction = kLongFallBack;
      } else if (aiMode_ == kModePitRequested && n.pathGap < 10.0f && n.closingSpeed < -0.5f * track.speed) {
        n.longitudinalAction = kLongKeepBack;
      } else if (aiMode_ == kModePitRequested) {
        n.longitudinalAction = kLongFollow;
      } else {
        n.longitudinalAction = kLongKeepBack;
      }
      n.lateralAction = 9;
      break;
    case kRelPassLeft:
    case kRelPassRight: {
      const bool left = r.state == kRelPassLeft;
      if (aiMode_ == kModeCautionOutside) {
        // Its own clock: the wait for the outside lane (the mode's time in state) runs through
        // the whole caution, and shared, a car that chose a side at the withheld green went to
        // the inside line at once and swung across at full lock at racing speed.
        t.sideBySideTime += kStepTime;
        if (t.sideBySideTime > kModeEighteenSwitch) aiMode_ = kModeCautionInside;
      }
      const int besideSlot = left ? kSlotBesideLeft : kSlotBesideRight;
      const int bk = t.slots[besideSlot];
      const bool besideClose = bk >= 0 && std::fabs(t.neighbours[bk].relative[0]) < 2.1f;
      const bool sideFree = left ? t.sideFree[0] : t.sideFree[1];
      if (besideClose || (std::fabs(x) < 2.1f && !sideFree)) {
        r.state = kRelFollow;
        n.longitudinalAction = kLongFollow;
        break;
      }
      t.passDirection = left ? -1 : 1;
      if (left ? gap < 0.0f : gap < -5.0f) {
        r.state = kRelNone;
        break;
      }
      if (!left && !(n.closingSpeed < 0.0f)) {
        r.state = kRelFollow;
        n.longitudinalAction = kLongFollow;
        break;
      }
      n.lateralAction = left ? 5 : 4;
      const float xs = std::max(0.001f, -3.0f * n.closingSpeed);
      const float f = std::min(1.0f, std::max(0.0f, n.pathGap - 5.0f) / xs);
      n.longitudinalAction =
          (1.0f - f) * 3.0f < std::fabs(x) || now < t.passHoldUntil ? kLongKeepBack : kLongFollow;
      break;
    }
    case kRelDraft:
      n.longitudinalAction = kLongFollow;
      n.lateralAction = 1;
      break;
    case kRelFollow:
      n.longitudinalAction = kLongFollow;
      break;
    case kRelDeclined:
      n.longitudinalAction = kLongFollow;
      n.followDistance = n.pathGap + 1.0f;
      if (n.pathGap > 20.0f) r.state = kRelGivenUp;
      break;
    case kRelGivenUp:
    case kRelCommitted: {
      const float reach = r.state == kRelGivenUp ? 7.0f : 5.4f;
      if (track.currentBranch == 0 && n.pathGap < reach) {
        ChangeLine(kLeftLane, kLineRate, false);
        n.car->traffic.brakeUntil = now + 1.0f;
        t.passHoldUntil = now + (r.state == kRelGivenUp ? 2.0f : 4.0f);
      }
      if (r.state == kRelGivenUp) {
        n.longitudinalAction = kLongKeepBack;
      } else {
        n.longitudinalAction = x <= 0.0f ? kLongFollow : kLongKeepBack;
      }
      break;
    }
    default:
      break;
  }
  // Behind the line-up car.
  if (lineUpAhead && gap > 0.0f) {
    n.longitudinalAction = kLongFollow;
    n.followDistance = kLineUpFollow;
  }
  // A much slower rival is held clear of rather than passed.
  if (IsMuchSlower(other)) {
    if (n.lateralAction == 4) n.lateralAction = 8;
    if (n.lateralAction == 5) n.lateralAction = 9;
  }
}

// --- Actions --------------------------------------------------------------------------------------

void Driver::ApplyTrafficActions(int index, float limit, float gap) {
  (void)limit;
  Traffic& t = traffic;
  NeighbourRecord& n = t.neighbours[index];
  const Driver& other = *n.car;
  const float now = track.lastUpdateTime;
  const float v = track.speed;
  const int id = NeighbourSlotId(index);
  const bool mainBranch = track.currentBranch == 0;
  switch (n.longitudinalAction) {
    case kLongKeepBack:
      if (gap > 0.0f && now < other.traffic.brakeUntil && track.currentBranch != 1) SetSpeedCap(v - 0.5f);
      if (gap >= 0.0f && gap < 10.0f) {
        float a = std::fabs(n.predictedLateral);
        if (track.currentBranch == 1) a *= 0.25f;
        if (a < 2.0f) {
          SetSpeedCap(std::max(20.0f, n.otherSpeed + 2.0f));
        } else if (a < 10.0f) {
          SetSpeedCap(std::max(20.0f, (a - 2.0f) * 1.25f + n.otherSpeed + 2.0f));
        }
      }
      break;
    case kLongFollow: {
      const float desired = n.followDistance + std::max(mainBranch ? 0.0f : -1e9f, -n.closingSpeed * lines.followTimeFactor);
      // The cap falls with the shortfall but never below what falling back asks for: the
      // shortfall divided by a small aggression reaches the lowest cap at once, and a car that
      // braked to 5 m/s behind one running at race speed stopped the pack behind it.
      if (n.pathGap < desired)
        SetSpeedCap(std::max(v + (n.pathGap - desired) / std::max(aggression, kLeastAggression) * lines.followGain,
                             n.otherSpeed - kFallBackMargin));
      break;
    }
    case kLongFallBack:
      SetSpeedCap(n.otherSpeed - kFallBackMargin);
      break;
    case kLongLift:
      t.liftRequest = kLiftValue;
      break;
    default:
      break;
  }
  const bool nearContact = n.timeToContact < kContactWindow;
  switch (n.lateralAction) {
    case 1: {
      const int line = NearestLine(false);
      if (line == 11 && (!t.sideFree[0] || !t.sideFree[1])) {
        t.draftPartner = -1;
      } else if (now >= lines.lineHoldUntil && line != lines.lineState && lines.lineState >= 6) {
        if (!ChangeLine(line, kLineRate, false)) t.draftPartner = -1;
      }
      break;
    }
    case 4:
    case 5: {
      const bool right = n.lateralAction == 4;
      const float rivalLateral = track.lateral + n.predictedLateral;
      if (right ? n.predictedLateral > -kLateralActionReach : n.predictedLateral < kLateralActionReach) {
        if (lines.lineChangeState == 0) {
          int line = kNoLine;
          if (right && rivalLateral + kLaneClearance < GetLineLateral(kRightLane)) line = kRightLane;
          if (!right && rivalLateral - kLaneClearance >= GetLineLateral(kLeftLane)) line = kLeftLane;
          if (line != lines.lineState && ChangeLine(line, kLineRate, false)) {
            t.passDirection = right ? 1 : -1;
          } else if (line != lines.lineState) {
            SetSpeedCap(n.otherSpeed);
          }
        }
        if (nearContact) SetSpeedCap(n.otherSpeed - 2.0f);
      }
      break;
    }
    case 8:
    case 9: {
      if (id < 0 || id >= kRivals || t.rivals[id].passMargin > 0.0f) break;
      const bool left = n.lateralAction == 8;
      const float sideClearance = left ? kLeftClearance : kRightClearance;
      const bool start = status_.laps == 0 && GetGame().GetSession() == kRaceSession;
      const float base = start ? kStartClearance : sideClearance;
      const float z = n.relative[2];
      const float reach = IsMuchSlower(other) ? std::max(kHoldReach, -n.closingSpeed * kSteerRoundTime) : kHoldReach;
      float c;
      if (z < reach - kHoldTaper) {
        c = base;
      } else if (z <= reach) {
        c = (1.0f - (z - (reach - kHoldTaper)) / kHoldTaper) * base;
      } else {
        break;
      }
      if (now - t.lastContactTime < kContactClearWindow) c = std::max(c, sideClearance);
      // A much slower car's lateral is where it is: the prediction from the lateral speed
      // between the two is mostly this car's own swing over seconds to contact.
      const float relative = z >= 10.0f && !IsMuchSlower(other) ? n.predictedLateral : n.relative[0];
      const float rivalLateral = track.lateral + relative;
      float drift = n.lateralSpeed * kStepTime;
      drift = left ? std::max(0.0f, drift) : std::min(0.0f, drift);
      const bool accepted =
          left ? FloorLateral(rivalLateral + drift + c, false) : CapLateral(rivalLateral + drift - c, false);
      if (IsMuchSlower(other)) t.steerRound = true;
      const float far = left ? other.lines.roomFraction[1] : other.lines.roomFraction[0];
      const float near = left ? lines.roomFraction[0] : lines.roomFraction[1];
      if (accepted && far < near) {
        AllowPassMargin(id);
      } else {
        ClearPassMargin(id);
      }
      break;
    }
    default:
      break;
  }
}

bool Driver::IsMuchSlower(const Driver& other) const { return other.track.speedRatio * 1.5f < track.speedRatio; }

void Driver::StopShortOfSlowCar(int index, float gap) {
  const NeighbourRecord& n = traffic.neighbours[index];
  // In the modes that race on the main path; the line-up and pit-road modes keep their own
  // order and speeds.
  if (aiMode_ != kModeRacing && aiMode_ != kModeRejoining && aiMode_ != kModePitRequested) return;
  if (!(gap > 0.0f) || track.currentBranch != 0 || n.otherWaypoint == nullptr || n.otherWaypoint->branchId != 0)
    return;
  if (!(n.otherSpeed < kCrawlSpeed) || !IsMuchSlower(*n.car) || !(std::fabs(n.relative[0]) < kInPath)) return;
  // Already against it (a car that came on it too fast to stop): held there it would only
  // block the road; it works its way round as any follower.
  if (n.pathGap < kTouchingGap) return;
  // A car steering round it brakes only where it would not stop at full braking, and creeps
  // on round it.
  const int id = NeighbourSlotId(index);
  const int state = id >= 0 && id < kRivals ? traffic.rivals[id].state : kRelNone;
  const bool passing = state == kRelPassLeft || state == kRelPassRight;
  const float deceleration = passing ? kPassStopDeceleration : kStopDeceleration;
  const float least = passing ? kCreepRoundSpeed : 0.0f;
  SetStoppingSpeed(
      std::max(least, n.otherSpeed + std::sqrt(2.0f * deceleration * std::max(0.0f, n.pathGap - kStopGap))));
}

void Driver::AllowPassMargin(int rival) {
  if (rival >= 0 && rival < kRivals) traffic.rivals[rival].passMargin = 1.25f - aggression;
}

void Driver::ClearPassMargin(int rival) {
  if (rival >= 0 && rival < kRivals) traffic.rivals[rival].passMargin = -1.0f;
}

void Driver::AgeRivals() {
  bool inSide[kRivals] = {};
  for (int s = kSlotAheadLeft; s <= kSlotBehindRight; ++s) {
    const int k = traffic.slots[s];
    const int id = k >= 0 ? NeighbourSlotId(k) : -1;
    if (id >= 0 && id < kRivals) inSide[id] = true;
  }
  for (int i = 0; i < kRivals; ++i) {
    RivalRelation& r = traffic.rivals[i];
    r.battleTimer = inSide[i] ? r.battleTimer + kStepTime : std::max(0.0f, r.battleTimer - 1.0f);
    if (r.passMargin > 0.0f) r.passMargin -= kStepTime;
  }
}

void Driver::RefreshSideFree() {
  const float now = track.lastUpdateTime;
  for (int side = 0; side < 2; ++side) traffic.sideFree[side] = !(now < traffic.sideHoldUntil[side]);
}

// --- Contact -------------------------------------------------------------------------------------

void Driver::ReactToContact(const Vec3f& normal) {
  Traffic& t = traffic;
  t.lastContactTime = track.lastUpdateTime;
  if (plan.restoreTimer >= 0.0f) return;
  const float now = track.lastUpdateTime;
  const float longitudinal = Dot(normal, -vehicle_.GetOrientation().Column(2));
  if (longitudinal >= kContactSide) {
    if (now >= lines.lineHoldUntil) ChangeLine(kRightLane, kLineRate, false);
    plan.restoreValue = vehicle_.GetWheel(2).grip;
    plan.restoreMask = (1 << 2) | (1 << 3);
    vehicle_.SetWheelValue(plan.restoreValue * kRearGrip, 2);
    vehicle_.SetWheelValue(plan.restoreValue * kRearGrip, 3);
    plan.restoreTimer = kContactHold;
  } else if (longitudinal <= -kContactSide) {
    if (t.frontContacts <= 0) t.frontContacts = kFrontContactCount;
    if (--t.frontContacts == 0) t.passHoldUntil = -1.0f;
    plan.restoreValue = vehicle_.GetWheel(0).grip;
    plan.restoreMask = (1 << 0) | (1 << 1);
    vehicle_.SetWheelValue(plan.restoreValue * kFrontGrip, 0);
    vehicle_.SetWheelValue(plan.restoreValue * kFrontGrip, 1);
    plan.restoreTimer = kContactHold;
  }
}

// --- The race mood -------------------------------------------------------------------------------

void Driver::UpdateRaceMood() {
  NoteStep("Driver::UpdateRaceMood");
  if (driverOwner_ == nullptr) return;
  DynMan& dyn = GetDynMan();
  Random& random = GetSimulationRandom();
  const int own = driverOwner_->GetSlotId();
  const bool superspeedway = GetTrackInfo().GetTrackType() == TrackInfo::kSuperspeedway;
  const bool roadCourse = GetTrackInfo().GetTrackType() == TrackInfo::kRoadCourse;
  // 1: the give-way draws.
  for (int i = 0; i < dyn.GetVehicleCount(); ++i) {
    const VehicleSlot* other = dyn.GetSlot(i);
    if (other == nullptr) continue;
    const int id = other->GetSlotId();
    const int r = random.Below(1000);
    if (own < 0 || own >= kRivals || id < 0 || id >= kRivals || id == own) continue;
    int t1 = static_cast<int>((aggression - other->status * 0.5f) * 150.0f);
    bool neighbour = false;
    for (int k = 0; k < kNeighbours; ++k) neighbour = neighbour || traffic.neighbours[k].car == other;
    if (neighbour) t1 = static_cast<int>(((referenceFactor[0] - other->referenceFactor[0]) * 100.0f + 1.0f) * t1);
    if (r < t1) {
      giveWay[own][id] = 0;
    } else {
      const int t2 = static_cast<int>((courtesy * 0.5f + other->status * 0.5f) * 200.0f);
      giveWay[own][id] = r > 1000 - t2 ? 1 : giveWay[id][own];
    }
  }
  // 2: confidence and stamina.
  const int place = std::max(0, status_.GetPlace());
  // Confidence stays within its range: the cap at Concentration and the floor at half of it
  // apply inside 0.5-1.0.
  mood.confidence = std::clamp(std::min(concentration, mood.confidence + (5.0f - static_cast<float>(place / 4)) * 0.005f),
                               kLeastConfidence, 1.0f);
  float pace = referenceFactor[0];
  if (pace <= effectivePace + 0.03f) {
    mood.stamina = fitness;
  } else {
    mood.stamina = std::max(fitness * 0.5f, mood.stamina - (pace - effectivePace));
  }
  // 3: the step and the base.
  const float s = roadCourse ? 0.015f : 0.003f;
  float wear = 0.0f;
  for (int w = 0; w < Vehicle::kWheels; ++w) wear += vehicle_.GetWheel(w).wear;
  wear /= static_cast<float>(Vehicle::kWheels);
  float base = effectivePace - (1.0f - wear) * 0.2f;
  const float baseDraft = powerFactor;
  float& p = mood.pacePush;
  if (place < 2) {
    // 4: the leader and second ease off.
    if (p > 0.0f && lines.lineState == 11) p = 0.0f;
    p = std::max(-0.045f, p - s);
    if (superspeedway) {
      plan.draftPush = p + baseDraft;
    } else {
      base += p;
    }
  } else {
    // 5: the others push.
    if (superspeedway && random.Below(50) == 0 &&
        static_cast<float>(place) < 0.7f * static_cast<float>(dyn.GetVehicleCount()))
      traffic.breakaway = true;
    p = std::min(0.04f, p + s);
    if (static_cast<float>(random.Below(100) + 1) * 0.01f < mood.confidence) {
      if (superspeedway) {
        plan.draftPush += p;
      } else {
        base = std::min(1.0f, base + p);
      }
    }
    if (mood.stamina < static_cast<float>(random.Below(100) + 1) * 0.01f)
      mood.confidence = std::max({kLeastConfidence, concentration * 0.5f, mood.confidence - (1.0f - status) * 0.2f});
  }
  pace = base;
  // 6: the slipstream push between its base and 1.0; the tyre-worn pace.
  plan.draftPush = std::clamp(plan.draftPush, std::min(baseDraft, 1.0f), 1.0f);
  referenceFactor[0] = pace;
  if (!superspeedway) referenceFactor[1] = pace - 2.0f * (1.0f - wear) * 0.2f;
}
