// The recovery pass DynMan runs for every car eight times a second: a car on its side or
// roof is stood up, a car whose wheels left the ground goes back to where it last stood or is
// pulled back towards it, and a car that is stuck is put back on the track or taken out.
#include <algorithm>
#include <cmath>

#include "ai/ai_db.h"
#include "ai/waypoint.h"
#include "dynamics/hat_tree.h"
#include "dynamics/hdvehicle.h"
#include "frontend/toolkit/options.h"
#include "net/netcomm.h"
#include "player/plrfile.h"
#include "race/steward.h"
#include "shell/call_log.h"
#include "shell/game.h"
#include "vehicles/contact_list.h"
#include "vehicles/dynman.h"
#include "vehicles/vehicle.h"
#include "vehicles/vehicle_slot.h"

float Vehicle::stuckTime_ = 10.0f;

namespace {

constexpr float kUpright = 0.70710677f;
constexpr float kFlipTime = 5.0f, kFlipTimeAided = 3.0f;
constexpr float kSlowSq = 25.0f;
constexpr float kMovedSq = 4.0f;
constexpr float kNotRunningRestart = 15.0f;
constexpr int kDrivingSchool = 8;
constexpr float kEdgeInset = 1.0f;
constexpr float kAboveSurface = 0.1f;
constexpr float kOutBeyondEdge = 7.0f;
constexpr float kEmptyTank = 0.001f;  // litres: the drivers' own test of a dry tank
// Seconds a car may take to drive pit road to its stall, or out of it (the stop not counted).
constexpr float kLongestPitRoadDrive = 60.0f;
// Retirement reasons (VehicleStatus::GetRetirementReasonName).
constexpr int kReasonAccident = 6, kReasonStall = 7, kReasonFuel = 8;

// The reason a stuck car is retired for when nothing set one before: its dry tank, a wheel
// off or disabling damage, an engine that stopped; a car stuck with its engine running is
// caught somewhere off the racing line after an accident.
int StuckRetirementReason(bool dryTank, bool disabled, bool turning) {
  if (dryTank) return kReasonFuel;
  if (disabled) return kReasonAccident;
  return turning ? kReasonAccident : kReasonStall;
}

}  // namespace

void Vehicle::UpdateRecovery(double interval) {
  if (controlMode_ != kModeFullModel && controlMode_ != kModeSimplified) return;
  if (owner_ == nullptr || !owner_->IsPhysicsActive()) return;
  // A full model that is not built holds no wheels on any ground: nothing to recover.
  if (controlMode_ == kModeFullModel && !GetHDVehicle().IsBuilt()) return;
  const float dt = static_cast<float>(interval);
  if (GetPlayerFile().game.crashRecovery.Get()) {
    // Flip: stood up where it lies after a few seconds upside down at walking pace.
    if (orientation_(1, 1) >= kUpright) {
      flipTimer_ = 0.0f;
    } else {
      flipTimer_ += dt;
      float limit = kFlipTime;
      if (controlMode_ == kModeFullModel) {
        const HDVehicle& model = GetHDVehicle();
        if (model.GetAid(HDVehicle::kInvulnerability) != 0 || model.GetAid(HDVehicle::kSpinRecovery) != 0)
          limit = kFlipTimeAided;
      }
      if (LengthSquared(velocity_) < kSlowSq && flipTimer_ > limit) {
        Vec3f reference;
        LocalToWorld(&reference, nullptr);
        StopMotion();
        const float heading = std::atan2(orientation_(0, 2), orientation_(2, 2));
        Teleport(reference, EulerAngles{0.0f, heading, 0.0f});
        flipTimer_ = 0.0f;
        ++recoveries_;
      }
    }
    // Ground: where the car last stood on its wheels.
    int attached = 0, off = 0;
    for (int w = 0; w < kWheels; ++w) {
      if (wheelDetached_[w] != 0) continue;
      ++attached;
      if (wheels_[w].grounded == 0) ++off;
    }
    // Only back to a place where the car really stood: never to the origin of a car that has
    // not touched the ground since it was built.
    if (off == 0 && attached >= 3) {
      lastHeld_ = position_;
      hasHeld_ = 1;
    } else if (hasHeld_ != 0 && off == attached && airborne_ != 0) {
      StopMotion();
      Teleport(lastHeld_ + orientation_ * GetReferencePoint(), Euler());
      ++recoveries_;
    } else if (hasHeld_ != 0 && off >= 2 && airborne_ != 0) {
      Vec3f d = lastHeld_ - position_;
      d.y += 0.1f * std::sqrt(d.x * d.x + d.z * d.z);
      const float len = Length(d);
      d = len > 0.0f ? d * (1.0f / len) : Vec3f(0.0f, 1.0f, 0.0f);
      float vn = 0.0f;
      Vec3f vt;
      const float k = GetPointResponse(position_, d, &vn, &vt);
      ContactRecord pull;
      pull.kind = kContactRecovery;
      pull.normal = pull.impulseDirection = d;
      pull.impulse = k > 0.0f ? -std::min(vn, 0.0f) / k : 0.0f;
      pull.depth = 0.5f;
      pull.contactPoint = pull.hitPoint = position_;
      ApplyContactImpulse(pull, false);
      ApplyContactCorrection(pull);
      ++recoveries_;
    }
    airborne_ = off >= 2 ? 1 : 0;
  }
  if (GetGame().GetSession() != kDrivingSchool) CheckStuck(dt);
}

// Whether a car on pit road waits there: in its stall for the crew, parked or lined up in
// it, or held at the pit exit for its place in a caution's line-up. Every other car on pit
// road drives to its stall or out of it.
bool Vehicle::WaitsOnPitRoad() const {
  if (pitStop_.GetState() == PitStop::kInStall) return true;
  const int mode = owner_->GetAIMode();
  return mode == Driver::kModeIdle || mode == Driver::kModeParked || mode == Driver::kModeCrewService ||
         mode == Driver::kModeLineUpInPit || owner_->pit.exitHoldSince >= 0.0f;
}

void Vehicle::CheckStuck(float dt) {
  if (owner_ == nullptr) return;
  float t = stuckTimer_;
  stuckTimer_ = 0.0f;
  VehicleStatus& status = owner_->GetStatus();
  if (status.finishState != VehicleStatus::kRunning) return;
  const bool onPitRoad = pitStop_.IsOnPitRoad() || pitStop_.GetState() >= PitStop::kOnPitRoad;
  // Under a caution the cars on pit road queue for their places in the line-up; under green
  // a car on pit road drives to its stall or out of it, or waits in it. (The pit state alone
  // does not say the car is there: a car put on the track without race control keeps the
  // state it was placed with, so the car's own track position must lie on a pit lane too.)
  const bool drivesPitRoad = onPitRoad && owner_->track.currentBranch != 0 && GetSteward().GetCautionPhase() == 0 &&
                             !WaitsOnPitRoad();
  // One drive (to the stall, or from it to the pit exit) takes a fraction of this at the pit
  // road's limit: a car still at it crawls (a gear it cannot leave) or stands against
  // something, and is stuck however far it moved.
  if (!drivesPitRoad || pitStop_.GetState() != pitRoadDriveState_) pitRoadDriveTime_ = 0.0f;
  pitRoadDriveState_ = pitStop_.GetState();
  if (drivesPitRoad) pitRoadDriveTime_ += dt;
  const bool overdue = pitRoadDriveTime_ > kLongestPitRoadDrive;
  if (!overdue && DistanceSquared(position_, stuckPosition_) > kMovedSq) {
    stuckPosition_ = position_;
    return;
  }
  if (status.GetStatusWord() == VehicleStatus::kOutOfSession) {
    // A car out of the session: its smoke clears now and then.
    t += dt;
    if (t > kNotRunningRestart) {
      t = 0.0f;
      for (float& mark : smokeMarks_) mark = 0.0f;
    }
    stuckTimer_ = t;
    return;
  }
  bool allWheels = true;
  for (uint8_t off : wheelDetached_) allWheels = allWheels && off == 0;
  const bool turning = std::fabs(engineSpeed_) > 0.1f;
  if (controlMode_ == kModeFullModel && (GetNetComm().IsNetworkGame() || (allWheels && turning))) return;
  const int phase = GetGame().GetSessionPhase();
  if (!((phase >= 5 && phase <= 8) || damageState_ == kDamageDisabled)) return;
  if ((owner_->GetStateWord() & 0xFFu) == Driver::kStateRecovering || IsNearGridSpot()) return;
  // A car waiting on pit road (above) is not stuck, unless it cannot drive on (a dry tank, a
  // wheel off, damage state 2) and does not stand in its stall for the crew: stranded on pit
  // road it would hold the race from ending. A car driving pit road is judged as on the track.
  const bool disabled = fuel_ <= kEmptyTank || damageState_ == kDamageDisabled || !allWheels;
  if (onPitRoad && !drivesPitRoad && (!disabled || pitStop_.GetState() == PitStop::kInStall)) return;
  t += dt;
  stuckTimer_ = t;
  if (!(t > stuckTime_) && !overdue) return;
  // The player's car stays the player's while a player drives it, also handed to the computer
  // for a while: put back on the track, or out of the race to the front end. The player's slot
  // of a field of computer cars is retired like every computer car.
  const bool player = owner_->IsDrivenByPlayer();
  if (player && controlMode_ == kModeSimplified && allWheels && turning) {
    stuckTimer_ = 0.0f;
    const Waypoint* w = GetNearestWaypoint();
    if (w == nullptr) return;
    // Back on the track 1 m inside the edge of its wider side, heading along the waypoint.
    const float lateral = w->widths[0] <= w->widths[1] ? w->widths[1] - kEdgeInset : kEdgeInset - w->widths[0];
    Vec3f point = w->position + w->perp * lateral;
    HatQuery q;
    q.x = point.x;
    q.y = point.y;
    q.z = point.z;
    q.limit = 2.0;
    point.y = (GetHatTree().FindPoly(q) != nullptr ? static_cast<float>(q.height) : w->position.y) + kAboveSurface;
    const float heading = std::atan2(-w->direction.x, -w->direction.z);
    StopMotion();
    Teleport(point, EulerAngles{0.0f, heading, 0.0f});
    ++recoveries_;
    return;
  }
  for (float& mark : smokeMarks_) mark = 0.0f;
  cachedWaypoint_ = nullptr;
  const Waypoint* w = GetNearestWaypoint();
  // Race control hears that the car is out (in the race this posts its retirement, which
  // scores it as out, takes it out of the line-up and lets the race end without it).
  LogCall("VehicleStatus::PostRetirement", OwnerId());
  const int reason =
      status.outReason != 0 ? status.outReason : StuckRetirementReason(fuel_ <= kEmptyTank, disabled, turning);
  status.PostRetirement(true, reason, false);
  if (player) {
    LogCall("Options::ScheduleLeaveRealtime", OwnerId());
    GetOptions().ScheduleLeaveRealtime(false, -1.0f);
    return;
  }
  bool nearTrack = true;
  if (w != nullptr) {
    const float o = Dot(position_ - w->position, w->perp);
    const int side = o >= 0.0f ? 1 : 0;
    const float beyond = std::fabs(o) - w->widths[side];
    nearTrack = beyond < kOutBeyondEdge || w->sideWidths[side] <= w->widths[side];
  }
  if (!nearTrack) return;
  Teleport(owner_->gridSpot.position, owner_->gridSpot.orientation);
  owner_->SetCollidable(false);
  owner_->SetInputControl(false);
  owner_->SetPhysicsActive(false);
  LogCall("Driver::Retire", OwnerId());
  owner_->Retire();
  ++recoveries_;
}
