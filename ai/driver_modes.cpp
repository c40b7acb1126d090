// The mode step and the idle step: what a car does by its AI mode (racing, heading for the
// pits, on pit road, leaving its stall, parked, the caution and pace-lap modes) and what a
// parked or waiting car does as the session's phase changes (docs/ai-driver.md).
#include <algorithm>
#include <cfloat>
#include <cmath>

#include "ai/ai_db.h"
#include "ai/driver.h"
#include "ai/track_info.h"
#include "race/caution_lineup.h"
#include "race/pace_car.h"
#include "race/pitman.h"
#include "race/race_control.h"
#include "race/steward.h"
#include "shell/call_log.h"
#include "shell/game.h"
#include "vehicles/dynman.h"
#include "vehicles/vehicle_slot.h"

namespace {
constexpr float kEmptyTank = 0.001f;
constexpr int kStatusRacing = 5;
constexpr int kStatusReleased = 9;
constexpr float kLineRate = 0.005f;
constexpr int kLeftLane = 7;
constexpr int kRightLane = 8;
constexpr int kInsideLine = 6;
constexpr int kPaceCarLine = 12;
constexpr int kPaceCarOutLine = 5;
constexpr int kPitLineLeft = 15;
constexpr int kPitLineRight = 17;
constexpr int kPaceCarPitLine = 16;
constexpr int kPitLaneLineup = 18;
constexpr float kPitFollowTime = 3.0f;
constexpr float kPitFollowGain = 2.0f;
constexpr float kPitFollowDistance = 9.0f;
constexpr float kRefusedLineBrake = 2.0f;
constexpr float kSideHold = 100.0f;
constexpr float kBoundSlide = 10.0f;
constexpr float kStallHeading = 0.55f;
constexpr float kStallLateralPass = 1.5f;
constexpr float kExitLateralPass = 2.5f;
constexpr float kExitRoadHeading = 0.25f;
constexpr float kPitExitLineReach = 4.5f;
constexpr float kParkedHold = 4.0f;
constexpr float kOpenBound = 100.0f;
// A pitting car is 1 m/s under the pit-road limit where its path turns onto the pit lane,
// braking at 4 m/s^2 from 30 m before it.
constexpr float kUnderLimit = 1.0f;
constexpr float kPitEntryBraking = 4.0f;
constexpr float kPitEntryMargin = 30.0f;
constexpr int kPitLaneKindMain = 6;
constexpr int kShortTrackPitBranch = 2;
constexpr int kModeIgnitionWait = 1;
constexpr float kPaceLapMargin = 2.0f;

}  // namespace

bool Driver::IsDisabledCar() const {
  return vehicle_.GetDamageState() == Vehicle::kDamageDisabled || vehicle_.GetFuel() <= kEmptyTank;
}

void Driver::EnterCautionMode() {
  if (aiMode_ == kModeRetired) return;
  aiMode_ = IsDisabledCar() || aiMode_ == kModeDisabled ? kModeDisabled : kModeCautionOutside;
}

bool Driver::DriveByMode() {
  Steward& steward = GetSteward();
  const float now = track.lastUpdateTime;
  const bool pace = IsPaceCar();
  AIDatabase& db = GetAIDatabase();
  // The drivers' shared hold before the restart follows race control's.
  restartTime = steward.GetRestartTime();
  if (IsDisabledCar() && aiMode_ != kModeRetired) aiMode_ = kModeDisabled;
  // The mode's timers start again in each new mode.
  if (aiMode_ != control.timedMode) {
    control.timedMode = aiMode_;
    control.timeInState = 0.0f;
    traffic.sideBySideTime = 0.0f;
  }
  // Before the restart no car commits to a side to pass.
  if (restartTime >= 0.0f && now < restartTime) traffic.passDirection = 0;
  UpdateLineBlend();
  const int own = driverOwner_ != nullptr ? driverOwner_->GetSlotId() : -1;
  CautionLineup& lineup = GetCautionLineup();
  const auto lineupTarget = [&] {
    const int ahead = own >= 0 ? lineup.GetCarAhead(own) : CautionLineup::kNoCar;
    return ahead >= 0 && ahead != CautionLineup::kNoCar ? ahead : kPaceCarAhead;
  };
  const auto alongside = [&] { return own >= 0 ? lineup.GetCarAlongside(own) : CautionLineup::kNoCar; };
  // The pit-entry flags of modes 7 and 11, and the route onto the pit lane with the pit
  // manager's leave asked while the main waypoint whose link starts it lies in the chain.
  const auto headForPits = [&] {
    if (track.currentBranch == 0) {
      pit.pitEntryFlag = true;
    } else if (track.currentBranch == 1 && pit.pitEntryFlag) {
      pit.pitLaneFlag = true;
    }
    if (track.currentBranch != 0) {
      lines.routeBranch = pitLaneBranch_;
      return;
    }
    const Waypoint* junction = nullptr;
    for (int k = 0; k <= kChainLength && junction == nullptr; ++k) {
      const Waypoint* w = track.lookAhead[k];
      if (w != nullptr && w->branchId == 0 && w->branch != nullptr && w->branch->branchId == pitLaneBranch_) junction = w;
    }
    if (junction == nullptr) {
      pit.entryAnswer = 0;
    } else if (pit.entryAnswer <= 0 && driverOwner_ != nullptr) {
      // Asked again each step while the car can still turn in: outside the race the pit
      // manager lets one car in by a draw per question, sized for a question each step.
      ReportPitEntryFigures();
      pit.entryAnswer = GetPitMan().MayEnterPits(*driverOwner_) ? 1 : -1;
      LogCall("PitMan::MayEnterPits", own);
    }
    // A "no" keeps the car on the main path for another lap, its request kept.
    lines.routeBranch = pit.entryAnswer < 0 ? 0 : pitLaneBranch_;
    // Slowed to the pit-road limit by the time the path turns onto the pit lane.
    if (lines.routeBranch == 0) return;
    const Waypoint* entry = nullptr;
    for (int i = 0; i < db.GetWaypointCount() && entry == nullptr; ++i) {
      const Waypoint* w = db.GetWaypoint(i);
      if (w->branchId == 0 && w->branch != nullptr && w->branch->branchId == pitLaneBranch_) entry = w;
    }
    if (entry == nullptr) return;
    const float lap = db.GetLapLength();
    float d = entry->pathDistance - track.lapDistance;
    if (lap > 0.0f && d < 0.0f) d += lap;
    const float limit = *steward.GetPitRoadSpeedLimit() - kUnderLimit;
    const float v = track.speed;
    if (v > limit && d < (v * v - limit * limit) / (2.0f * kPitEntryBraking) + kPitEntryMargin) SetSpeedCap(limit);
  };
  // A car whose stop is over may still be on its pit lane: the pit-out line stands on pit
  // road, short of where the lane meets the track. It keeps the pit road's speed until its
  // path is back on the main path; released there at full throttle it reached the track
  // well above the pit speed and ran wide into the turn beyond (the demo oval's turn 1),
  // spinning or cutting the track.
  const bool onPitLane = track.currentBranch >= 1 && track.currentBranch <= GetAIDatabase().pitLaneCount;
  switch (aiMode_) {
    case kModeRacing:
      SetSpeedLimit(onPitLane ? kPitRoadLimitCode : kFreeSpeed);
      plan.speedCeiling = kFreeSpeed;
      break;
    case kModeRejoining:
      SetSpeedLimit(onPitLane ? kPitRoadLimitCode : kFreeSpeed);
      plan.speedCeiling = kFreeSpeed;
      if (status_.phaseWord == kStatusRacing) aiMode_ = kModeRacing;
      break;
    case kModePitRequested:
      if (pace) {
        if (track.currentBranch == 0) pit.pitEntryFlag = true;
        const Waypoint* w = track.lookAhead[0];
        if (w != nullptr && w->branchId != 0 && w->pitLane != kPitLaneKindMain && lines.lineState != kPaceCarLine)
          ChangeLine(kPaceCarLine, kLineRate, lines.lineState == kPaceCarPitLine);
        const bool shortRoute = GetTrackInfo().GetTrackType() == TrackInfo::kShortTrack && db.pitLaneCount > 1;
        lines.routeBranch = shortRoute ? kShortTrackPitBranch : 1;
        break;
      }
      if (WithdrawStopWhilePitsClosed()) break;
      // On a pit lane short of the pit-in line the car keeps to the pit road's speed, as it
      // does past that line. Slowed to the limit where its path turned in and then left at
      // full speed, it ran the lead-in at up to about 32 m/s and braked hard at the line,
      // in front of any car following it in.
      if (onPitLane) SetSpeedLimit(kPitRoadLimitCode);
      if (track.currentBranch != pitLaneBranch_) {
        lines.followTimeFactor = kPitFollowTime;
        lines.followGain = kPitFollowGain;
        followDistance = kPitFollowDistance;
        headForPits();
        if (lines.lineState == kPitLineLeft) {
          ChangeLine(kLeftLane, kLineRate, true);
        } else if (lines.lineState == kPitLineRight) {
          ChangeLine(kRightLane, kLineRate, true);
        } else if (lines.lineState != kLeftLane && track.currentBranch == 0 && !ChangeLine(kLeftLane, kLineRate, false)) {
          traffic.brakeUntil = now + kRefusedLineBrake;
        }
      }
      break;
    case kModeOnPitRoad:
      SetSpeedLimit(kPitRoadLimitCode);
      if (HoldAtPitExit() == kHeldAtExit) {
        control.throttle = 0.0f;
        control.brake = 1.0f;
        return false;
      }
      if (track.currentBranch == 0 && track.previousBranch == 0 && !pit.serviceBegun && plan.stallDistance == 0.0f)
        aiMode_ = status_.phaseWord == kStatusRacing ? kModeRacing : kModeRejoining;
      break;
    case kModeLeavingStall: {
      lines.holdValue[0] = lines.holdValue[1] = kSideHold;
      SetSpeedLimit(kPitRoadLimitCode);
      if (pace) {
        // Past the stall the exit lateral no longer holds the car, as below.
        aiMode_ = kModePitExitRoad;
        carsLeaving = std::max(0, carsLeaving - 1);
        lines.fixedLateral = 0.0f;
        break;
      }
      // The bounds slide toward the exit side.
      const bool toRight = lines.fixedLateral > 0.0f;
      if (toRight) lines.bounds[0] = std::min(lines.bounds[1], lines.bounds[0] + kBoundSlide);
      else lines.bounds[1] = std::max(lines.bounds[0], lines.bounds[1] - kBoundSlide);
      const Waypoint* w = track.lookAhead[0];
      const float heading = w != nullptr ? std::fabs(AngleDifference(CarYaw(), w->heading)) : FLT_MAX;
      const float lateral = w != nullptr ? MeasureLateral(*w) : 0.0f;
      const bool passed = toRight ? lateral > pit.stallExitLateral + kStallLateralPass
                                  : lateral < pit.stallExitLateral - kStallLateralPass;
      if (heading < kStallHeading || passed) {
        aiMode_ = kModePitExitRoad;
        carsLeaving = std::max(0, carsLeaving - 1);
        lines.fixedLateral = 0.0f;
      }
      break;
    }
    case kModeParked: {
      control.throttle = 0.0f;
      control.brake = 1.0f;
      const int session = GetGame().GetSession();
      if (session == race::kQualifying) return false;
      if (now < pit.garageHoldTime) return false;
      const bool noStopLeft = session != race::kRace && pit.nextStop >= pit.stopCount;
      if (noStopLeft || ReadPitInputs().penaltyState == 2) {
        aiMode_ = kModeIdle;
        return false;
      }
      ReportPitEntryFigures();
      if (driverOwner_ != nullptr && GetPitMan().MayEnterPits(*driverOwner_)) {
        LeavePitStall();
        return false;
      }
      pit.garageHoldTime = session == race::kRace ? now : now + kParkedHold;
      return false;
    }
    case kModeCautionPitIn: {
      if (WithdrawStopWhilePitsClosed()) break;
      headForPits();
      if (lines.lineState == kPitLineRight) ChangeLine(kRightLane, kLineRate, true);
      else if (track.currentBranch == 0 && lines.lineState != kLeftLane) ChangeLine(kLeftLane, kLineRate, true);
      // On its pit lane's way in the car has left the line-up: it keeps to the pit road's
      // speed and follows no car of the line. Following on, it ran the lead-in at up to the
      // pace speed (ahead of the car it had followed) to brake hard at the pit-in line, and
      // its target swung between that and a crawl as the car it followed braked for its own
      // stall.
      if (track.currentBranch != 0) {
        plan.speedCeiling = *steward.GetPitRoadSpeedLimit();
        SetSpeedLimit(kPitRoadLimitCode);
        break;
      }
      // Out of the line for its stop, the car does not close up: no faster than the pace
      // speed (a long gap to the car ahead would send it at the pit entry far faster), and at
      // the pace speed while ahead of the car it followed rather than dropping back for it.
      // Nor does it follow slower than the pit road's limit, to which it slows for the pit
      // entry anyway: behind a car braking for its own stall the follow target fell to a
      // crawl, the car braked hard on the track, and the line behind it, held to its floor of
      // 0.85 x the pace speed, ran into it.
      const float follow = CautionFollowSpeed(lineupTarget(), alongside());
      const float pace = steward.GetPaceSpeed();
      const float least = std::min(pace, *steward.GetPitRoadSpeedLimit());
      plan.speedCeiling = traffic.followGap < 0.0f ? pace : std::max(std::min(follow, pace), least);
      SetSpeedLimit(plan.speedCeiling);
      break;
    }
    case kModeAfterPitExit: {
      const bool toRight = pit.stallExitLateral <= 0.0f;
      if (toRight) lines.bounds[0] = std::min(lines.bounds[1], lines.bounds[0] + kBoundSlide);
      else lines.bounds[1] = std::max(lines.bounds[0], lines.bounds[1] - kBoundSlide);
      const Waypoint* w = track.lookAhead[0];
      const float lateral = w != nullptr ? MeasureLateral(*w) : 0.0f;
      if (std::fabs(lateral - pit.stallExitLateral) > kExitLateralPass) aiMode_ = kModeCautionOutside;
      break;
    }
    case kModeCrewService:
      LogCall("PitCrew::UpdateCar", own);
      break;
    case kModeLineUpInPit: {
      if (lines.lineState == kPitLaneLineup) {
        SetStartLine();
      } else if (track.currentBranch == 0 && (lines.lineState == kPitLineLeft || lines.lineState == kPitLineRight)) {
        ChangeLine(lines.lineState == kPitLineLeft ? kLeftLane : kRightLane, kLineRate, false);
      }
      plan.speedCeiling = CautionFollowSpeed(lineupTarget(), alongside());
      if (status_.phaseWord == kStatusReleased) aiMode_ = kModeRejoining;
      break;
    }
    case kModePaceFollow:
      SetSpeedLimit(plan.speedCeiling);
      plan.speedCeiling = steward.GetPaceSpeed();
      break;
    case kModePitExitRoad: {
      SetSpeedLimit(kPitRoadLimitCode);
      const Waypoint* w = track.lookAhead[0];
      if (pace) {
        // On its pit lane the pace car takes the pit lane's own line for it at once: the
        // track's lines lie beyond the pit lane's rooms there (line 5 across the pit wall), and
        // a car that far off the pit lane is put back on the main path behind the wall, where
        // it steered into the wall and could turn round. Its track line follows where the pit
        // lane meets the track.
        if (track.currentBranch == 0) ChangeLine(GetPaceCar().IsDeployed() ? kPaceCarOutLine : kPaceCarLine, kLineRate, false);
        else SetCurrentLine(kPaceCarPitLine);
        aiMode_ = kModePaceFollow;
        break;
      }
      if (w != nullptr) {
        lines.bounds[0] = std::max(lines.bounds[0], -w->widths[0] - w->racingLateral);
        lines.bounds[1] = std::min(lines.bounds[1], w->widths[1] - w->racingLateral);
      }
      if (track.currentBranch == 0) {
        ChangeLine(kInsideLine, kLineRate, false);
      } else {
        const int exitLine = db.pitLanePaths[db.leftHandedPits ? 0 : 1];
        const bool nearRight = w != nullptr && std::fabs(GetLineLateral(exitLine, w) - w->widths[1]) <= kPitExitLineReach;
        ChangeLine(nearRight ? kLeftLane : exitLine, kLineRate, false);
      }
      if (w != nullptr && std::fabs(AngleDifference(CarYaw(), w->heading)) < kExitRoadHeading) {
        aiMode_ = kModeOnPitRoad;
        lines.bounds[0] = -kOpenBound;
        lines.bounds[1] = kOpenBound;
      }
      break;
    }
    case kModeStartLine:
      SetStartLine();
      aiMode_ = kModeLineUpInPit;
      break;
    case kModeCautionOutside:
    case kModeCautionInside:
      DriveCaution();
      break;
    default:
      break;
  }
  // The step's speed limit (the pit road's, or a caution row's) holds the car just below it.
  if (plan.speedLimit < kFreeSpeed) SetSpeedCap(plan.speedLimit - kUnderLimit);
  return true;
}

bool Driver::UpdateIdle() {
  NoteStep("Driver::UpdateIdle");
  if (IsPaceCar() || vehicle_.GetControlMode() != kModeSimplified || aiMode_ == kModeRetired) return false;
  if (status_.finishState == VehicleStatus::kDisqualified) {
    Retire();
    if (driverOwner_ != nullptr) {
      driverOwner_->SetCollidable(false);
      driverOwner_->SetInputControl(false);
      driverOwner_->SetPhysicsActive(false);
    }
    return false;
  }
  control.throttle = 0.0f;
  // Mode 1 waits for its ignition, which no car of ours keeps (docs/ai-driver.md).
  const int phase = GetGame().GetSessionPhase();
  if (phase != control.sessionPhase) {
    // Only the green that starts the session moves a waiting car: the green after a caution
    // or a red flag (the session's phase back from 6 or 7) finds the race's cars parked in
    // their stalls for service, which must not drive off before the crew releases them.
    const bool start = control.sessionPhase < race::kPhaseGreen;
    control.sessionPhase = phase;
    if (phase == race::kPhaseGreen && start) {
      const int session = GetGame().GetSession();
      if (session == race::kRace) {
        ResumeRacing();
        aiMode_ = kModeStartLine;
      } else if (session == race::kQualifying) {
        // The car race control names as the first qualifier goes out, once.
        DynMan& dyn = GetDynMan();
        const int pick = GetSteward().GetQualifyingCar();
        if (driverOwner_ != nullptr && pick >= 0 && dyn.GetListEntry(pick) == driverOwner_ && status_.laps == 0)
          LeavePitStall();
      } else if (session != race::kDrivingSchool && aiMode_ != kModeIgnitionWait) {
        // Testing, practice and warm-up: every car waits in its garage for its run.
        aiMode_ = kModeParked;
      }
    }
  }
  // Through the pace lap the field drives behind the pace car toward its start lines. With
  // the formation-lap start the session opens in the same phase with the field standing on
  // its grid, which race control waits for before it gives the start lights: the pace lap
  // begins with the lights.
  const bool paceLap = GetSteward().GetStartLightsTime() < race::kNever;
  if (control.sessionPhase == race::kPhaseFormation && paceLap) {
    aiMode_ = kModeStartLine;
    plan.speedCeiling = GetSteward().GetPaceSpeed() + kPaceLapMargin;
    ResumeRacing();
  }
  control.brake = 1.0f;
  control.steer = 0.0f;
  return true;
}
