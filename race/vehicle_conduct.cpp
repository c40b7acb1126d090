// VehicleStatus's conduct checks on track: riding the wall, cutting the track, ignoring blue
// flags and dangerous contact. Every car is checked; messages show for the local player's
// car only (Show, Warn). docs/race-status.md gives the measures.
#include <algorithm>
#include <cmath>

#include "ai/ai_db.h"
#include "ai/waypoint.h"
#include "player/plrfile.h"
#include "race/race_control.h"
#include "race/steward.h"
#include "race/vehicle_status.h"
#include "shell/game.h"
#include "vehicles/dynman.h"
#include "vehicles/vehicle_slot.h"

namespace {

using namespace race;

// Riding the wall: scene contacts at least this long at above this speed make one offence;
// shorter gaps do not end the episode.
constexpr float kWallRideTime = 2.0f;
constexpr float kWallRideSpeed = 15.0f;
constexpr float kWallEpisodeGap = 0.25f;
// Cutting: metres inside the inner edge that count, and the measures (s) of a warning and of
// a stop-and-go.
constexpr float kCutDepth = 2.0f;
constexpr float kCutWarning = 1.75f;
constexpr float kCutPenalty = 2.75f;
constexpr int kCutRepeat = 2;
// Blue flags: the gap behind (m) in a race and outside it, and the time allowed (s).
constexpr float kBlueGapRace = 25.0f;
constexpr float kBlueGapOther = 50.0f;
constexpr float kBlueTime = 30.0f;
// Contacts: repeats ignored, scoring paused after a contact and after an offence, and the
// delay before a score against a computer or network car is finished (s).
constexpr float kContactRepeat = 2.0f;
constexpr float kScorePause = 2.0f;
constexpr float kOffencePause = 9.0f;
constexpr float kScoreDelay = 1.5f;
constexpr float kClosingScale = 5.0f;
constexpr int kDangerousValue = 10;
constexpr int kDisqualifyAfter = 2;
constexpr int kCurrentMode = 0;

bool InRace() { return GetGame().GetSession() == kRace; }

float Sensitivity() { return GetPlayerFile().raceConditions.unsportsmanlikeSensitivitity[kCurrentMode].Get(); }

float Dot(const float a[3], const float b[3]) { return a[0] * b[0] + a[1] * b[1] + a[2] * b[2]; }

}  // namespace

void VehicleStatus::ResetConduct() {
  wallLast_ = -1.0f;
  wallFast_ = 0.0f;
  wallCounted_ = false;
  cutTime_ = 0.0f;
  blueTime_ = 0.0f;
  contact_ = ContactScoreState();
  lastContactTime_ = -1e9f;
}

void VehicleStatus::CheckConduct(double interval, float now) {
  if (finishState != kRunning) return;
  CheckCut(interval);
  if (FlagRules() < 1) return;
  CheckBlueFlags(interval);
  if (contact_.pending) FinishContactScore(now);
}

// ===== Riding the wall =====

void VehicleStatus::NoteWallContact(float now, float speed) {
  if (finishState != kRunning || ComputerDrivesPlayerCar()) return;
  if (wallLast_ < 0.0f || now - wallLast_ >= kWallEpisodeGap || now < wallLast_) {
    wallFast_ = 0.0f;
    wallCounted_ = false;
  } else if (speed > kWallRideSpeed) {
    wallFast_ += now - wallLast_;
  }
  wallLast_ = now;
  if (!wallCounted_ && wallFast_ >= kWallRideTime) {
    wallCounted_ = true;
    OnWallRidingOffence();
  }
}

void VehicleStatus::OnWallRidingOffence() {
  const int session = GetGame().GetSession();
  if (session == kQualifying) {
    // A timed lap is lost whatever the flag rules.
    if (timingState_ == kTiming) {
      timingState_ = kLapWillNotCount;
      Show("Lap Time Will Not Count:", "Riding Wall", 1);
    }
    return;
  }
  if (session != kRace || FlagRules() < 1) return;
  if (wallOffences_++ == 0) {
    Warn("Riding Wall");
  } else {
    Penalize("Riding Wall", kStopAndGo, 0);
  }
}

// ===== Cutting the track =====

void VehicleStatus::CheckCut(double interval) {
  if (owner_ == nullptr) return;
  const Vehicle& car = owner_->GetVehicle();
  const Waypoint* w = car.GetCachedWaypoint();
  if (w == nullptr || car.GetPitLaneFlag() != 0) return;
  // A car whose path has turned onto its pit lane drives the pit road's way in (or out),
  // which leaves the track on the inside before the pit-in line and after the pit-out line:
  // off the track there is no cut.
  const int branch = owner_->track.currentBranch;
  if (Vehicle::IsPitLaneWaypoint(*w) || (branch >= 1 && branch <= GetAIDatabase().pitLaneCount)) return;
  // The inner edge is the left one (widths[0]), the side the track turns to.
  const Vec3f d = car.GetPosition() - w->position;
  const float offset = d.x * w->perp.x + d.y * w->perp.y + d.z * w->perp.z;
  const float inside = -offset - w->widths[0];
  UpdateCut(inside, car.GetForwardAlignment() > 0.0f, interval);
}

void VehicleStatus::UpdateCut(float inside, bool forward, double interval) {
  // A car race control lists as disabled coasts to the nearer edge (over the apron on the
  // inside) and stops where it can: it measures nothing, and an excursion under way when it
  // failed is dropped rather than judged once it is back on the track.
  // Where the computer drives the player's car (the pace lap, the pit lane), nothing it does
  // is the player's to answer for.
  if ((owner_ != nullptr && GetSteward().IsDisabledCar(owner_->GetSlotId())) || ComputerDrivesPlayerCar()) {
    cutTime_ = 0.0f;
    return;
  }
  if (inside > kCutDepth) {
    if (forward) cutTime_ += static_cast<float>(interval);
    return;
  }
  if (inside > 0.0f || cutTime_ <= 0.0f) return;
  // Back on the track: the excursion is judged.
  const float measure = cutTime_;
  cutTime_ = 0.0f;
  JudgeCut(measure);
}

void VehicleStatus::JudgeCut(float measure) {
  if (measure < kCutWarning) return;
  const bool race = InRace();
  // Outside a race the lap is lost whatever the flag rules.
  if (!race && timingState_ == kTiming) {
    timingState_ = kLapWillNotCount;
    Show("Lap Will Not Count", "", 1);
  }
  if (FlagRules() < 1) return;
  const bool stopAndGo = cutOffences_ < kCutRepeat ? measure >= kCutPenalty : race;
  ++cutOffences_;
  if (stopAndGo) {
    Penalize("Cut Track", kStopAndGo, 0);
  } else {
    Warn("Cut Track");
  }
}

// ===== Blue flags =====

void VehicleStatus::CheckBlueFlags(double interval) {
  const float lap = GetAIDatabase().GetLapLength();
  const bool pitLane = owner_ != nullptr && owner_->GetVehicle().GetPitLaneFlag() != 0;
  bool held = false;
  if (GetGame().GetSessionPhase() == kPhaseGreen && !pitLane && lap > 0.0f) {
    const float gap = InRace() ? kBlueGapRace : kBlueGapOther;
    // Lap distances unwrapped as the running order has them: on a grid astride the line a
    // car short of its first crossing is just behind the cars past it, not a lap ahead.
    const float own = static_cast<float>(laps) + UnwrapLapDistance(lapDistance_, sector) / lap;
    DynMan& dyn = GetDynMan();
    for (int i = 0; i < DynMan::kListSize && !held; ++i) {
      const VehicleSlot* other = dyn.GetSlotById(i);
      if (other == nullptr || other == owner_ || other->GetVehicle().GetControlMode() == kModeUnused) continue;
      const VehicleStatus& s = other->GetStatus();
      if (s.finishState != kRunning) continue;
      // A lap ahead and right behind on the road.
      const float ahead = static_cast<float>(s.laps) + UnwrapLapDistance(s.lapDistance_, s.sector) / lap - own;
      held = ahead >= 1.0f - gap / lap && ahead < 1.0f;
    }
  }
  if (!held) {
    blueTime_ = 0.0f;
    return;
  }
  blueTime_ += static_cast<float>(interval);
  if (blueTime_ >= kBlueTime) {
    blueTime_ = 0.0f;
    Penalize("Ignored Blue Flags", kStopAndGo, 0);
  }
}

// ===== Dangerous contact =====

void VehicleStatus::RecordContact(int other, float now, const float closing[3], const float line[3], float ownMass,
                                  float otherMass) {
  // Race control hears the touches of the car driven on this machine.
  if (owner_ == nullptr || owner_->GetVehicle().GetControlMode() != kModeFullModel) return;
  if (now - lastContactTime_ < kContactRepeat && now >= lastContactTime_) return;
  const float speed = std::sqrt(Dot(closing, closing));
  const float along = Dot(closing, line);
  const float masses = ownMass + otherMass;
  if (!std::isfinite(speed) || !std::isfinite(along) || !(masses > 0.0f)) return;
  const float closingValue = std::max(along, 0.0f) * (2.0f * otherMass / masses) / kClosingScale;
  // The squared sine of the angle between the closing velocity and the line.
  const float cosine = speed > 0.0f ? std::clamp(along / speed, -1.0f, 1.0f) : 1.0f;
  const float factor = 1.0f - cosine * cosine;
  ScoreContact(other, now, closingValue, factor);
  lastContactTime_ = now;
}

void VehicleStatus::ScoreContact(int other, float now, float closingValue, float factor) {
  if (FlagRules() < 1 || finishState != kRunning || ComputerDrivesPlayerCar()) return;
  if (now - lastContactTime_ < kScorePause && now >= lastContactTime_) return;
  if (now - lastOffenceTime_ < kOffencePause && now >= lastOffenceTime_) return;
  contact_.other = other;
  contact_.time = now;
  contact_.base = 0.0f;
  contact_.closing = closingValue;
  contact_.factor = std::clamp(factor, 0.0f, 1.0f);
  contact_.pending = true;
}

void VehicleStatus::FinishContactScore(float now) {
  if (now - contact_.time < kScoreDelay) return;
  contact_.pending = false;
  const VehicleSlot* other = GetDynMan().GetSlotById(contact_.other);
  const int mode = other != nullptr ? other->GetVehicle().GetControlMode() : kModeUnused;
  // A touch of another player's car is that player's to answer for as much as ours.
  if (mode != kModeSimplified && mode != kModeNetworked) return;
  const float score = contact_.closing * (1.0f - std::sqrt(contact_.factor)) + contact_.base;
  const float threshold = Sensitivity();
  if (!(score >= threshold)) return;
  if (dangerOffences_ >= kDisqualifyAfter) {
    Disqualify("Dangerous Driving");
  } else if (InRace() && (score >= 2.0f * threshold || dangerOffences_ >= 1)) {
    Penalize("Dangerous Driving", kStopAndGo, kDangerousValue);
  } else {
    Warn("Dangerous Driving");
  }
  ++dangerOffences_;
  lastOffenceTime_ = now;
}
