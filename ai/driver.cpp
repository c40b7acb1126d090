// The AI driver record: construction, restart and start place, race events, the order of
// the AI step, steering and gear selection.
#include "ai/driver.h"

#include <algorithm>
#include <cfloat>
#include <cmath>
#include <cstring>

#include "ai/running_order.h"
#include "ai/track_info.h"
#include "race/pitman.h"
#include "race/steward.h"
#include "shell/call_log.h"
#include "shell/game.h"
#include "shell/random.h"
#include "shell/trace_log.h"
#include "vehicles/dynman.h"
#include "vehicles/vehicle_slot.h"

namespace {
constexpr int kRaceSession = 7;
constexpr int kFormationPhase = 3;
constexpr int kGreenPhase = 5;
constexpr int kCheckeredPhase = 8;
constexpr int kCautionWithdrawnGreen = 7;
constexpr int kCautionPhaseCautious = 2;
constexpr int kStatusReleased = 9;
constexpr int kStatusCaution = 10;
constexpr int kStatusPhaseCopy = 11;
constexpr int kStatusRacing = 5;
constexpr int kHandOverLine = 13;
constexpr int kStartLine = 11;
constexpr int kPitLaneOneLeftLine = 7;
constexpr int kPitLaneOneRightLine = 8;
constexpr float kLineRate = 0.005f;
constexpr float kReleaseHold = 2.0f;
constexpr float kPitRequestDelay = 0.75f;
// The precise steering form uses this share of the lock.
constexpr float kPreciseLockShare = 0.98f;
constexpr float kPreciseDotLimit = 0.1f;
constexpr float kLowSpeedAim = 10.0f;
constexpr int kFirstRacingLine = 5;
constexpr float kUpshiftReading = 0.8f;
// Yaw damping: the rate of turn is measured between steering steps less than 0.5 s apart;
// the correction works from 10 m/s up, as the angle that would turn the car at the rate
// difference over a wheelbase of about 2.8 m, doubled.
constexpr float kYawRateGap = 0.5f;
constexpr float kYawDampingSpeed = 10.0f;
constexpr float kYawDampingGain = 2.0f * 2.8f;
// The rate of turn the tyres can hold is taken from the car's corner-speed guess on a circle
// of this radius (m): the grip's sideways acceleration over the speed.
constexpr float kHeldTurnRadius = 100.0f;
}  // namespace

Driver::Driver() { ClearScriptedEvents(); }

void Driver::SetOwner(VehicleSlot* slot) {
  driverOwner_ = slot;
  vehicle_.SetOwner(slot);
  status_.SetOwner(slot);
}

void Driver::SetSlotId(int id) {
  status_.SetSlotId(id);
  if (id >= 0 && id < NearbyCarRecord::kRecords) GetNearbyCarRecords()[id].SetCar(driverOwner_);
}

void Driver::ForgetVehicle(VehicleSlot* slot) {
  if (target_ == slot) target_ = nullptr;
  if (teamMate == slot) teamMate = nullptr;
}

void Driver::ClearScriptedEvents() {
  for (ScriptedEvent& event : scripted_) event = ScriptedEvent();
}

bool Driver::IsPaceCar() const { return driverOwner_ != nullptr && driverOwner_->GetPaceCarFlag() != 0; }

bool Driver::IsPlayerCar() const { return driverOwner_ != nullptr && driverOwner_->IsDrivenByPlayer(); }

uint32_t Driver::GetStateWord() const {
  uint32_t state = kStateIdle;
  if (aiMode_ == kModeDisabled) {
    state = kStateDisabled;
  } else if (lines.recovering || (aiMode_ >= kModeRacing && lines.lineState >= 0 && lines.lineState <= 4)) {
    state = kStateRecovering;
  } else if (aiMode_ >= kModeRacing) {
    state = kStateDriving;
  }
  return state | (static_cast<uint32_t>(track.currentBranch & 0xff) << 8);
}

void Driver::FindPitSpotWaypoint() {
  pitSpotWaypoint_ = nullptr;
  pitLaneBranch_ = 1;
  AIDatabase& db = GetAIDatabase();
  if (driverOwner_ == nullptr || db.GetWaypointCount() == 0) return;
  if (driverOwner_->GetPitSpotIndex() < 0) driverOwner_->AssignGarageIndex();
  const int pitIndex = driverOwner_->GetPitSpotIndex();
  const int branch = db.GetFirstPitSpotBranch() + pitIndex;
  if (pitIndex < 0 || branch >= db.branchEnd) return;
  Vec3f spot, orientation;
  if (!db.GetPitSpot(pitIndex, &spot, &orientation)) return;
  float best = FLT_MAX;
  for (int i = 0; i < db.GetWaypointCount(); ++i) {
    const Waypoint* w = db.GetWaypoint(i);
    if (w == nullptr || w->branchId != branch) continue;
    const float d = DistanceSquared(w->position, spot);
    if (d < best) {
      best = d;
      pitSpotWaypoint_ = w;
    }
  }
  if (pitSpotWaypoint_ != nullptr) pitLaneBranch_ = pitSpotWaypoint_->pitLane;
}

// --- Restart --------------------------------------------------------------------------------

void Driver::SetTrackTypeConstants() {
  SpeedPlan& p = plan;
  p.brakingFactor[0] = p.brakingFactor[1] = p.brakingFactor[2] = 0.8f;
  followDistance = 8.0f;
  lines.followTimeFactor = 2.0f;
  lines.followGain = 1.0f;
  p.counts[0] = 6;
  p.counts[1] = 8;
  switch (GetTrackInfo().GetTrackType()) {
    case TrackInfo::kRoadCourse:
      lines.followTimeFactor = 3.0f;
      p.brakingFactor[1] = 1.0f;
      lines.followGain = 2.0f;
      p.counts[0] = 7;
      break;
    case TrackInfo::kSuperspeedway:
      p.counts[1] = 9;
      followDistance = 7.0f;
      p.brakingFactor[2] = 0.7f;
      p.brakingFactor[1] = 0.7f;
      break;
    case TrackInfo::kShortTrack:
      lines.followTimeFactor = 2.0f;
      lines.followGain = 1.5f;
      p.brakingFactor[1] = 0.9f;
      p.counts[0] = 7;
      break;
    default:
      break;
  }
  p.brakeStrength = p.brakingFactor[1];
}

void Driver::RestoreFollowValues() {
  lines.followTimeFactor = 2.0f;
  lines.followGain = 1.0f;
  switch (GetTrackInfo().GetTrackType()) {
    case TrackInfo::kRoadCourse:
      lines.followTimeFactor = 3.0f;
      lines.followGain = 2.0f;
      break;
    case TrackInfo::kShortTrack:
      lines.followGain = 1.5f;
      break;
    default:
      break;
  }
}

void Driver::Restart(int full) {
  // 1: outputs, targets, timers, paths and line data cleared.
  const int previousControlMode = control.previousControlMode;
  track = TrackPosition();
  plan = SpeedPlan();
  lines = Lines();
  recovery = Recovery();
  traffic = Traffic();
  mood = Mood();
  control = Control();
  // A slot's own restart keeps the control mode last seen, so it runs no hand-over. A
  // session's full restart starts the record afresh, as in the first session of the
  // process: the mode left by the last session would skip the first step's hand-over that
  // the first session runs, and the two sessions of one seed would part.
  if (full == 0) control.previousControlMode = previousControlMode;
  target_ = nullptr;
  // 2: the per-track-type constants.
  SetTrackTypeConstants();
  // 3: steering lock, reaction values, the speed limit.
  control.steeringLock = vehicle_.GetSteeringLock();
  if (!(control.steeringLock > 0.0f)) {
    TRACE(1, "Car %d has no steering lock (%g): the AI leaves its steering straight",
          driverOwner_ != nullptr ? driverOwner_->GetSlotId() : -1, static_cast<double>(control.steeringLock));
  }
  Random& random = GetSimulationRandom();
  control.reaction[0] = static_cast<float>(random.Below(8)) + 2.0f;
  control.reaction[1] = static_cast<float>(random.Below(50)) * 0.005f + 0.1f;
  SetSpeedLimit(kFreeSpeed);
  if (full != 0) {
    // 4: ratings, the session, the team-mate, the pit spot, the hold and power, the pit plan;
    // the shared give-way table and restart time start again with the session.
    ResetSharedTraffic();
    pit.pitCheckClock = 0.0f;
    ClearScriptedEvents();
    LoadRatings();
    plan.draftPush = std::min(powerFactor, 1.0f);
    mood.confidence = std::clamp(concentration, 0.5f, 1.0f);
    HandleRaceEvent(kEventReset, 0);
    control.sessionPhase = GetGame().GetSessionPhase();
    teamMate = nullptr;
    DynMan& dyn = GetDynMan();
    if (driverOwner_ != nullptr && driverOwner_->GetTeam()[0] != '\0') {
      for (int i = 0; i < dyn.GetVehicleCount(); ++i) {
        VehicleSlot* other = dyn.GetSlot(i);
        if (other != nullptr && other != driverOwner_ && std::strcmp(other->GetTeam(), driverOwner_->GetTeam()) == 0) {
          teamMate = other;
          break;
        }
      }
    }
    FindPitSpotWaypoint();
    AIDatabase& db = GetAIDatabase();
    if (pitSpotWaypoint_ == nullptr && driverOwner_ != nullptr && driverOwner_->GetPitSpotIndex() >= 0 &&
        db.GetWaypointCount() > 0) {
      pitSpotWaypoint_ = db.FindNearestWaypoint(db.GetPitSpot(driverOwner_->GetPitSpotIndex()).position);
    }
    if (vehicle_.GetControlMode() == kModeSimplified) {
      control.holdUntil = FLT_MAX;
      vehicle_.SetAIPowerFactor(std::max(db.skill, 1.0f));
    }
    PlanPitStrategy();
  }
  // 5: the pit-stop values of the car's pit-stop record (none are kept there yet: zeros).
  for (int& v : pit.stopValues) v = 0;
}

void Driver::ResetAtStart() {
  const float now = static_cast<float>(GetDynMan().GetFieldTime());
  control.steer = control.throttle = control.brake = 0.0f;
  plan.previousThrottle = 0.0f;
  plan.lightBrakingUntil = -1.0f;
  plan.restoreTimer = -1.0f;
  plan.slideCounter = 0;
  recovery.slideLimit = Recovery().slideLimit;
  lines.lineHoldUntil = -1.0f;
  Random& random = GetSimulationRandom();
  control.startTimer = now + 30.0f + static_cast<float>(random.Below(30));
  control.reaction[1] = static_cast<float>(random.Below(50)) * 0.01f + 0.1f;
  const bool race = GetGame().GetSession() == kRaceSession;
  pit.pitLane = race || pitSpotWaypoint_ == nullptr ? 1 : pitSpotWaypoint_->pitLane;
  lines.lineState = kStartLine;
  plan.speedLimit = kNoSpeedCap;
  HandleRaceEvent(kEventReset, 0);
  track.lookAhead[0] = nullptr;
  track.forceRefresh = true;
  UpdateTrackPosition();
  for (float& h : control.history) h = -1.0f;
  plan.speedCeiling = kFreeSpeed;
  if (driverOwner_ == nullptr) return;
  if (race || vehicle_.GetControlMode() != kModeSimplified || IsPlayerCar()) {
    driverOwner_->SetCollidable(true);
    driverOwner_->SetInputControl(true);
    driverOwner_->SetPhysicsActive(true);
  } else {
    vehicle_.StopEngine();
    driverOwner_->SetCollidable(false);
    driverOwner_->SetInputControl(false);
    driverOwner_->SetPhysicsActive(false);
  }
}

// --- Speed limits -------------------------------------------------------------------------

void Driver::SetSpeedLimit(float limit) {
  if (IsPaceCar()) return;
  plan.speedLimit = limit == kPitRoadLimitCode ? *GetSteward().GetPitRoadSpeedLimit() : limit;
}

void Driver::SetStartLine() { SetCurrentLine(status_.GetStartPlace() % 2 == 0 ? 8 : 7); }

void Driver::SetSpeedCap(float speed) {
  constexpr float kLowestCap = 5.0f;
  plan.speedCap = std::min(plan.speedCap, std::max(speed, kLowestCap));
}

void Driver::SetStoppingSpeed(float speed) { plan.stoppingSpeed = std::min(plan.stoppingSpeed, speed); }

// --- Race events --------------------------------------------------------------------------

void Driver::HandleRaceEvent(int code, int /*argument*/) {
  Steward& steward = GetSteward();
  const int slotId = driverOwner_ != nullptr ? driverOwner_->GetSlotId() : -1;
  switch (code) {
    case kEventReset:
      if (status_.finishState == VehicleStatus::kOutOfRace) aiMode_ = kModeIdle;
      break;
    case kEventRelease:
      control.holdUntil = track.lastUpdateTime + kReleaseHold;
      if (aiMode_ == kModeRejoining) aiMode_ = kModeRacing;
      break;
    case kEventServiceBegins: {
      AIDatabase& db = GetAIDatabase();
      if (IsPlayerCar() && !pit.serviceBegun) {
        Waypoint* w = db.FindWaypointOnBranch(vehicle_.GetPosition(), 1);
        if (w != nullptr) track.lookAhead[0] = w;
      }
      pit.serviceBegun = true;
      if (aiMode_ == kModeIdle) break;
      pit.pitLane = track.currentBranch > 0 ? track.currentBranch : pitLaneBranch_;
      SetSpeedLimit(kPitRoadLimitCode);
      aiMode_ = kModeOnPitRoad;
      if (IsPaceCar()) {
        LogCall("PaceCar::LeaveTrack", slotId);
      } else {
        LogCall("PitMan::SetVehicleSlot", slotId);
        GetPitMan().SetVehicleSlot(slotId, true);
      }
      if (track.lookAhead[0] != nullptr) ChangeLine(db.pitLanePaths[0], kLineRate, true);
      break;
    }
    case kEventServiceDone:
      if (IsPaceCar() || aiMode_ == kModeIdle) break;
      RestoreFollowValues();
      if (aiMode_ != kModeLineUpInPit && aiMode_ != kModeStartLine) {
        if (steward.GetCautionPhase() < kCautionPhaseCautious) {
          float lateral = 0.0f;
          const Waypoint* w = pitSpotWaypoint_;
          if (w != nullptr && w->branch != nullptr) {
            const Waypoint* p = w->branch;
            lateral = (w->position.x - p->position.x) * p->perp.x + (w->position.z - p->position.z) * p->perp.z;
          }
          ChangeLine(lateral <= 0.0f ? kPitLaneOneLeftLine : kPitLaneOneRightLine, kLineRate, false);
          aiMode_ = kModeRacing;
        } else {
          EnterCautionMode();
        }
      }
      SetSpeedLimit(GetGame().GetSessionPhase() == kFormationPhase ? std::round(steward.GetCautionSpeed()) : kFreeSpeed);
      LogCall("PitMan::SetVehicleSlot", slotId);
      GetPitMan().SetVehicleSlot(slotId, false);
      pit.serviceBegun = pit.targetTaken = false;
      break;
    case kEventHeldByCrew:
      // After the checkered flag a car the crew has served is done and goes to its garage;
      // in the race, one that stopped before taking the flag is held and released as usual,
      // to drive out and take it: parked in its garage it stayed running and the race never
      // ended.
      if (GetGame().GetSessionPhase() == kCheckeredPhase &&
          (GetGame().GetSession() != kRaceSession || status_.finishState != VehicleStatus::kRunning)) {
        if (driverOwner_ != nullptr) {
          LogCall("VehicleSlot::Restart", slotId);
          driverOwner_->Restart(0);
        }
        vehicle_.StopEngine();
        break;
      }
      if (aiMode_ != kModeRetired) aiMode_ = kModeParked;
      SetSpeedLimit(kPitRoadLimitCode);
      pit.pitLane = track.currentBranch > 0 ? track.currentBranch : pit.pitLane;
      break;
    case kEventStatusChange:
      switch (status_.phaseWord) {
        case kStatusReleased:
          plan.speedCeiling = kFreeSpeed;
          SetSpeedLimit(kFreeSpeed);
          // No car is flagged while race control keeps no such record: under caution phase
          // 7 every car waits.
          if (GetGame().GetSessionPhase() == kGreenPhase && steward.GetCautionPhase() != kCautionWithdrawnGreen) {
            if (aiMode_ == kModeCautionOutside) {
              aiMode_ = kModeRacing;
            } else if (aiMode_ != kModeRacing) {
              aiMode_ = kModeRejoining;
              status_.phaseWord = kStatusRacing;
            }
          }
          plan.speedCeiling = kFreeSpeed;
          break;
        case kStatusCaution:
          if (aiMode_ != kModeOnPitRoad && aiMode_ != 1) EnterCautionMode();
          plan.speedCeiling = steward.GetCautionSpeed();
          break;
        case kStatusPhaseCopy:
          control.sessionPhase = GetGame().GetSessionPhase();
          break;
        default:
          break;
      }
      break;
    case kEventPitRequest:
      if (IsPlayerCar()) break;
      pit.pitRequestTime = track.lastUpdateTime + kPitRequestDelay;
      ++pit.pitRequests;
      break;
    default:
      break;
  }
}

// --- The AI step --------------------------------------------------------------------------

void Driver::Update() {
  const int mode = vehicle_.GetControlMode();
  // 1: the hand-over from the player to the AI.
  if (mode != control.previousControlMode) {
    if (control.previousControlMode == kModeFullModel && mode == kModeSimplified) {
      const Waypoint* w = track.lookAhead[0];
      lines.handOverLine = w != nullptr && w->branchId != 0 ? kPitLaneOneLeftLine : kPitLaneOneRightLine;
      lines.handOverValue = track.projectedLateral - GetLineLateral(lines.handOverLine, w);
      // Line 13 lies where the car is heading: the hand-over line plus the hand-over value.
      lines.storedLine = lines.handOverLine;
      lines.storedOffset = lines.handOverValue;
      SetCurrentLine(kHandOverLine);
      lines.desiredLateral = track.projectedLateral;
      ChangeLine(lines.handOverLine, kLineRate, true);
      ClearPitState();
    }
    control.previousControlMode = mode;
  }
  // 2: only computer-driven cars go on.
  if (mode != kModeSimplified || scriptedControl_) return;
  const bool pace = IsPaceCar();
  if (aiMode_ >= kModeDisabled) {
    // A driving car follows the session's phase, so that the idle step sees only the changes
    // made while it waits.
    control.sessionPhase = GetGame().GetSessionPhase();
    // 3: the driving steps.
    if (track.lookAhead[0] == nullptr) return;
    if (!pace && !IsPlayerCar()) UpdatePitChecks();
    plan.speedCeiling = kFreeSpeed;
    plan.speedCap = kNoSpeedCap;
    plan.stoppingSpeed = kNoSpeedCap;
    SetSpeedLimit(kFreeSpeed);
    NoteStep("Driver::DriveByMode");
    if (!DriveByMode()) return;
    if (!pace) FindNeighbours();
    PlanSpeed();
    SetupLateralBounds();
    plan.speedOffset = 0.0f;
    if (!pace) UpdateTraffic();
    ResolveLateralTarget();
    UpdateSteering();
    UpdatePedals();
    plan.lowestSpeedCap = std::min(plan.lowestSpeedCap, plan.speedCap);
    SelectGear();
    if (!pace) ChooseLine();
  } else {
    // 4: parked, retired or waiting.
    if (!UpdateIdle()) return;
  }
  // 5: the outputs into the car.
  vehicle_.SetControls(control.throttle, control.brake, control.steer);
  control.eventWord = 0;
}

// --- Steering -------------------------------------------------------------------------------

void Driver::UpdateSteering() {
  NoteStep("Driver::UpdateSteering");
  const Waypoint* w = track.lookAhead[track.lookAheadIndex];
  if (w == nullptr) w = track.lookAhead[0];
  // Below 10 m/s the current waypoint can lie under the car's nose, where a few metres off the
  // line asks for full lock and the aim swings from side to side as the waypoint changes.
  // Racing on the main path or driving pit road, the car aims at the first entry of its chain
  // on the same path at least 10 m ahead.
  // The pace car drives its pit lane out in mode 15 (at full lock on the waypoint under its
  // nose it turned round on pit road).
  const bool pitRoad = aiMode_ == kModeOnPitRoad || aiMode_ == kModeLeavingStall || aiMode_ == kModePitExitRoad ||
                       aiMode_ == kModePaceFollow;
  if (track.lookAheadIndex == 0 && w != nullptr && (w->branchId == 0 || pitRoad) && lines.lineState >= kFirstRacingLine) {
    const int branch = w->branchId;
    for (int k = 1; k <= kChainLength && track.lookAhead[k] != nullptr; ++k) {
      if (Dot(w->racingPoint - vehicle_.GetPosition(), w->direction) >= kLowSpeedAim) break;
      if (track.lookAhead[k]->branchId != branch) break;
      w = track.lookAhead[k];
    }
  }
  const float lock = control.steeringLock;
  if (w == nullptr || !(lock > 0.0f)) {
    control.steer = 0.0f;
    return;
  }
  const Vec3f position = vehicle_.GetPosition();
  const Waypoint* current = track.lookAhead[0];
  const Vec3f normal = current != nullptr ? current->normal : Vec3f(0, 1, 0);
  const Vec3f lateralAxis = Cross(normal, track.forward);
  const float perpDot = Dot(w->perp, lateralAxis);
  float angle = 0.0f;
  if (w->branchId == 0 && track.onLine && perpDot > kPreciseDotLimit) {
    const float t = Dot(position - w->racingPoint, lateralAxis) / perpDot;
    const Vec3f p = w->racingPoint + w->perp * t;
    angle = std::atan2(lines.targetLateral - t, Length(p - position)) / (lock * kPreciseLockShare);
  } else {
    // The aim point's low-speed offset is zero: no record holds one.
    const Vec3f aim = w->racingPoint + w->perp * lines.targetLateral;
    const Vec3f d(aim.x - position.x, 0.0f, aim.z - position.z);
    const Vec3f f(track.forward.x, 0.0f, track.forward.z);
    const float distance = Length(d);
    const float forwardLength = Length(f);
    if (distance > 0.0f && forwardLength > 0.0f) {
      const float c = Dot(d, f) / (distance * forwardLength);
      if (c < 1.0f) {
        angle = std::acos(std::max(c, -1.0f));
        // Negative when the aim lies left of the heading: (heading x aim).y is the aim's
        // component along (0, 1, 0) x heading, the right of travel.
        if (Cross(f, d).y < 0.0f) angle = -angle;
        angle /= lock;
      }
    }
  }
  if (lines.lineState == 1 || lines.lineState == 3) angle = -angle;
  // The aim lies only 10-25 m ahead, so at racing speed the aim alone turns the car too
  // late and too far: a sliding car swung wider each half second until it spun. The
  // correction steers against the car turning faster or slower than the path.
  const float damping = YawDamping(current) / lock;
  angle = LimitAimToHeldTurn(angle, PathTurnRate(current)) + damping;
  control.steer = std::isfinite(angle) ? std::clamp(angle, -1.0f, 1.0f) : 0.0f;
}

float Driver::YawDamping(const Waypoint* current) {
  const float now = track.lastUpdateTime;
  const float yaw = CarYaw();
  const float dt = now - control.lastYawTime;
  // The game clock moves once a frame and the AI can step more than once in a frame (at 20
  // frames a second the clock stands still on every other step): the rate is taken only once
  // the clock has moved, over the whole yaw change since the last tick, and held over a step
  // at a standing clock. Taken at every step it read 0 on every other step and half the car's
  // rate on the rest, so the damping hardly worked and the steering jumped between a damped
  // and an undamped angle each step.
  if (!(control.lastYawTime >= 0.0f) || dt < 0.0f || dt >= kYawRateGap) {
    control.yawRate = 0.0f;
    control.lastYaw = yaw;
    control.lastYawTime = now;
  } else if (dt > 0.0f) {
    control.yawRate = AngleDifference(yaw, control.lastYaw) / dt;
    control.lastYaw = yaw;
    control.lastYawTime = now;
  }
  const float v = track.speed;
  if (current == nullptr || current->next == nullptr || lines.lineState < kFirstRacingLine || v < kYawDampingSpeed)
    return 0.0f;
  return (PathTurnRate(current) - control.yawRate) * kYawDampingGain / v;
}

float Driver::PathTurnRate(const Waypoint* current) const {
  if (current == nullptr || current->next == nullptr) return 0.0f;
  const float length = std::max(current->segmentLength, 0.1f);
  return track.speed * AngleDifference(current->next->heading, current->heading) / length;
}

float Driver::LimitAimToHeldTurn(float angle, float pathRate) const {
  // A car released metres off its line at racing speed (the skip of the pace lap puts the
  // field 5 m beside it at 35 m/s) is asked by an aim 10 m ahead for most of its lock. The
  // car then turns several times faster than its tyres can hold a turn: the rear lets go, the
  // aim swings across as the car passes the line, and it slides from side to side until it
  // spins. While the car already turns towards the aim faster than the path by that rate,
  // the aim's steering fades, to none at twice the rate; the yaw damping still acts. (Taken
  // against the path's rate, a car cornering at its limit keeps the aim whole.)
  const float v = track.speed;
  if (lines.lineState < kFirstRacingLine || v < kYawDampingSpeed) return angle;
  const float r = control.yawRate - pathRate;
  if (!(angle * r > 0.0f)) return angle;
  const float guess = vehicle_.GetCornerSpeedGuess(kHeldTurnRadius, 1.0f);
  const float held = guess * guess / kHeldTurnRadius / v;
  if (!(held > 0.0f) || !std::isfinite(held)) return angle;
  return angle * std::clamp((2.0f * held - std::fabs(r)) / held, 0.0f, 1.0f);
}

// --- Gears ------------------------------------------------------------------------------------

void Driver::SelectGear() {
  NoteStep("Driver::SelectGear");
  Vehicle& car = vehicle_;
  if (car.GetShiftTimer() > 0.0f) return;
  const int gear = car.GetGear();
  if (lines.lineState == 1 || lines.lineState == 3) {
    if (gear != -1) car.ShiftGear(-1);
    return;
  }
  if (gear <= 0) {
    // Out of neutral, or out of reverse once the recovery lines no longer reverse.
    car.ShiftGear(1);
  } else if (gear > 0) {
    const float engine = car.GetEngineSpeed();
    if (engine > car.GetUpshiftSpeed()) {
      if (car.GetDriveReading(0) > kUpshiftReading && car.GetDriveReading(1) > kUpshiftReading &&
          gear < car.GetForwardGears())
        car.ShiftGear(gear + 1);
    } else if (gear >= 2 && engine < car.GetDownshiftSpeed(std::min(gear, 7))) {
      car.ShiftGear(gear - 1);
    }
  }
}
