// VehicleStatus: the order under caution and on the pace lap. Each car follows the car ahead
// of it in its line of the caution line-up, or the pace car; the check tells the player whom
// to follow, and judges driving too slow, accelerating too early, passing the car to follow
// and drawing alongside it on the left. docs/race-status.md gives the rules.
#include <cmath>

#include "engine/math/math_types.h"
#include "ai/ai_db.h"
#include "audio/commentary.h"
#include "engine/util/safe_snprintf.h"
#include "race/caution_lineup.h"
#include "race/pace_car.h"
#include "race/race_control.h"
#include "race/steward.h"
#include "race/vehicle_status.h"
#include "shell/dictionary.h"
#include "shell/game.h"
#include "shell/message_log.h"
#include "vehicles/dynman.h"
#include "vehicles/vehicle_slot.h"

using namespace race;

namespace {

// Speeds against the formation speed.
constexpr float kTooSlowShare = 0.3f;
constexpr float kTooEarlyShare = 1.5f;
// Seconds of driving too slow before the car goes to the back of its line: under yellow, on
// the pace lap; a stop-and-go before the countdown sets the timer back.
constexpr float kSlowUnderYellow = 5.0f;
constexpr float kSlowOnPaceLap = 9.5f;
constexpr float kSlowTimerAfterPenalty = -5.0f;
// Seconds of dropping back after which the car no longer holds its position.
constexpr float kDropBackLimit = 4.5f;
constexpr float kTooEarlyLimit = 5.0f;
// A car this close behind the car it follows is held up by it, not driving too slow (m).
constexpr float kHeldUpGap = 30.0f;
// Passing: more than this far ahead of the car to follow along the track (m).
constexpr float kPassMargin = 2.0f;
// The reach within which the order check tells a car ahead of the car it follows from one
// behind it (metres along the lap).
constexpr float kPassReach = 100.0f;
// Alongside on the left: within this distance along the car's axis and more than the
// second inside it (m).
constexpr float kAlongsideLength = 2.5f;
constexpr float kAlongsideInside = 1.5f;
// A pass this long before the car enters the pit lane was made to reach pit road (s).
constexpr float kPitEntryWindow = 10.0f;
// The commentary repeats the follow instruction at most this often (s).
constexpr float kSpeechRepeat = 10.0f;
constexpr float kNone = -1e9f;

constexpr const char* kStopAndGoLabel = "Stop/Go Penalty:";

// `d` taken into [-L/2, L/2).
float WrapGap(float d) {
  const float lap = GetAIDatabase().GetLapLength();
  if (!(lap > 0.0f)) return d;
  d = std::fmod(d, lap);
  if (d < -0.5f * lap) d += lap;
  if (d >= 0.5f * lap) d -= lap;
  return d;
}

}  // namespace

// A follow target's position: its unwrapped lap distance, laps and pose, and whether it
// keeps the order itself (a car counting caution laps or on the pace lap; the pace car until
// it is asked in).
struct VehicleStatus::OrderTarget {
  float unwrapped = 0.0f;
  int laps = 0;
  bool isCar = false;
  bool inOrder = false;
  // Its lap distance measured on the main path (not kept from before it took the pit lane).
  bool measured = true;
  const Vehicle* car = nullptr;
};

bool VehicleStatus::FindOrderTarget(int follow, OrderTarget* out) {
  if (follow >= 0) {
    const VehicleSlot* slot = GetDynMan().GetSlotById(follow);
    if (slot == nullptr) return false;
    const VehicleStatus& s = slot->GetStatus();
    out->unwrapped = UnwrapLapDistance(s.GetLapDistance(), s.GetLineState());
    out->laps = s.laps;
    out->isCar = true;
    const int word = s.GetStatusWord();
    out->inOrder = s.IsCountingCaution() || word == kPhaseFormation || word == VehicleStatus::kWaitingForGreen;
    out->car = &slot->GetVehicle();
    out->measured = s.IsLapDistanceMeasured();
    return true;
  }
  const PaceCar& pace = GetPaceCar();
  const VehicleSlot* slot = GetDynMan().GetPaceCar(0);
  if (follow != -1 || slot == nullptr || !pace.IsDeployed()) return false;
  out->unwrapped = pace.GetUnwrappedLapDistance(pace.GetLineState());
  out->inOrder = !pace.IsPitRequested();
  out->measured = slot->GetStatus().IsLapDistanceMeasured();
  out->car = &slot->GetVehicle();
  return true;
}

// ===== Order under caution =====

void VehicleStatus::ResetOrderCheck() {
  MessageLog& log = GetMessageLog();
  for (const std::string& text : order_.shown) log.RemoveMessage(text.c_str());
  const int follow = order_.follow;
  order_ = OrderCheck();
  order_.follow = follow;
  SetHoldingPositionIfListed();
}

void VehicleStatus::SetHoldingPositionIfListed() {
  if (GetCautionLineup().Contains(slotId_) && !IsNetworkDriven()) holdingPosition_ = true;
}

bool VehicleStatus::IsNetworkDriven() const {
  return owner_ != nullptr && owner_->GetVehicle().GetControlMode() == kModeNetworked;
}

void VehicleStatus::ShowOrderMessage(const char* label, const char* reason) {
  if (!IsLocalPlayer()) return;
  char text[2 * Dictionary::kSharedSize + 2];
  FormatShown(label, reason, text, sizeof text);
  GetMessageLog().AddMessage(text, 1);
  order_.shown.emplace_back(text);
}

void VehicleStatus::OrderWarning(const char* reason) {
  if (ComputerDrivesPlayerCar()) return;
  ShowOrderMessage("Warning:", reason);
  if (IsLocalPlayer()) GetCommentary().OnWarning(reason);
}

void VehicleStatus::OrderPenalty(const char* reason) {
  if (ComputerDrivesPlayerCar()) return;
  ShowOrderMessage(kStopAndGoLabel, reason);
  PostPenalty(kStopAndGo, 0);
}

void VehicleStatus::StartOrderCheck() {
  const int ahead = GetCautionLineup().GetCarAhead(slotId_);
  const int follow = ahead >= 0 ? ahead : (GetPaceCar().IsDeployed() ? -1 : -2);
  if (follow == order_.follow) return;
  order_.follow = follow;
  ResetOrderCheck();
  UpdateFollowInstruction();
  order_.spokenAt = Now();
}

int VehicleStatus::RoadLapsAhead(const OrderTarget& target, float gap) const {
  const float lap = GetAIDatabase().GetLapLength();
  const float own = UnwrapLapDistance(lapDistance_, sector);
  const int wrap = lap > 0.0f ? static_cast<int>(std::lround((own - target.unwrapped - gap) / lap)) : 0;
  return laps - target.laps + wrap;
}

void VehicleStatus::CheckCautionOrder(int mode, double interval) {
  // A network-driven car is judged on the machine that drives it.
  if (finishState != kRunning || owner_ == nullptr || IsNetworkDriven()) return;
  Steward& steward = GetSteward();
  // A car race control knows to be disabled coasts or stands where it can: it holds no place
  // in the order and is judged for none of it.
  if (steward.IsDisabledCar(owner_->GetSlotId())) return;
  const int session = GetGame().GetSessionPhase();
  const int caution = steward.GetCautionPhase();
  const float now = Now();
  const float dt = static_cast<float>(interval);
  // A new car to follow starts the check over; the player is told whom to follow.
  StartOrderCheck();
  // The computer drives the player's car: its order is the computer's, nothing is judged.
  if (ComputerDrivesPlayerCar()) {
    order_.slowTime = 0.0f;
    order_.earlyTime = 0.0f;
    return;
  }
  const int follow = order_.follow;
  OrderTarget target;
  const bool hasTarget = FindOrderTarget(follow, &target);
  const float own = UnwrapLapDistance(lapDistance_, sector);
  // The road gap, the nearer way round the lap; on the same lap as the car it follows the lap
  // distances themselves say which is ahead (a car more than half a lap behind a car on its lap
  // has not passed it, whatever the nearer way round says).
  float gap = hasTarget ? WrapGap(own - target.unwrapped) : 0.0f;
  if (hasTarget && target.isCar && laps == target.laps) gap = own - target.unwrapped;
  // Where either car's lap distance is the one it kept from before it took the pit lane, the
  // gap says nothing of where the two are on the road.
  const bool measured = hasTarget && lapDistanceMeasured_ && target.measured;
  if (measured && order_.roadLaps == OrderCheck::kNoLaps && target.isCar) {
    order_.roadLaps = RoadLapsAhead(target, gap);
  }

  const Vehicle& car = owner_->GetVehicle();
  const float speed = Length(car.GetVelocity());
  const float reference = steward.GetFormationSpeed();
  const bool paceLap = session <= kPhaseFormation;
  const bool underYellow = session == kPhaseYellow;
  const bool inPits = car.GetPitLaneFlag() != 0;

  // Driving too slow (not while held up close behind the car it follows). Before the
  // countdown of a formation-lap start the field stands on its grid until race control sees
  // it settled: a car standing on its own spot then is where it must be, not too slow.
  const bool countdownScheduled = steward.GetStartLightsTime() < kNever;
  const bool waitingOnGrid = paceLap && !countdownScheduled && IsOnGridSpot(false);
  if (mode == kOrderEachFrame && (paceLap || underYellow) && !inPits) {
    const bool heldUp = hasTarget && gap < 0.0f && gap > -kHeldUpGap;
    if (speed < kTooSlowShare * reference && !heldUp && !waitingOnGrid) {
      const float before = order_.slowTime;
      order_.slowTime += dt;
      if (before <= 0.0f && order_.slowTime > 0.0f) {
        OrderWarning(paceLap ? "Driving Too Slow" : "Driving Too Slow Under Yellow");
      }
      if (order_.slowTime > kDropBackLimit && !IsNetworkDriven()) holdingPosition_ = false;
      const float limit = paceLap ? kSlowOnPaceLap : kSlowUnderYellow;
      if (order_.slowTime > limit) {
        if (paceLap && !countdownScheduled) {
          OrderPenalty("Driving Too Slow");
          order_.slowTime = kSlowTimerAfterPenalty;
        } else {
          // A new place in the line: the check starts over behind the new car to follow, and
          // the message belongs to it.
          GetCautionLineup().MoveToBack(slotId_);
          StartOrderCheck();
          ShowOrderMessage("Driving Too Slow: Moved To End Of Line", "");
          return;
        }
      }
    } else {
      if (order_.slowTime > 0.0f) order_.slowTime = 0.0f;
      SetHoldingPositionIfListed();
    }
  }

  // Accelerating too early: on the pace lap and while the restart is prepared.
  if (mode == kOrderEachFrame && (paceLap || caution == Steward::kCautionRestart) && !inPits) {
    if (speed > kTooEarlyShare * reference) {
      if (order_.earlyTime <= 0.0f) OrderWarning("Accelerating Too Early");
      order_.earlyTime += dt;
      if (order_.earlyTime > kTooEarlyLimit && !order_.earlyJudged) {
        order_.earlyJudged = true;
        OrderPenalty("Accelerated Too Early");
      }
    } else {
      order_.earlyTime = 0.0f;
    }
  }

  if (!hasTarget) return;
  // Passing the car to follow. From the withheld green on a pass on the outside is racing.
  // A car on pit road has left its place in the line-up (it joins again at the pit exit): the
  // car it is then told to follow (often the pace car, anywhere on the lap) says nothing of a
  // pass, and judging one would punish every stop under caution as a pass before the entrance.
  // Ahead or behind is taken where it means something: within reach of the car to follow. A
  // car far from it (the line-up put it behind a car half a lap away, or it came out of the
  // pits far from it) has passed no one, whichever way round the lap the gap is read; it
  // keeps the standing it last had within reach, so a car that passed and drew away stays
  // ahead. A pass is a crossing seen within reach: a car to follow that comes into reach
  // from farther away already behind the car (the pace car, a lap ahead, coming round to a
  // car slowing for pit road) has not been passed, and a car that passed and drew away keeps
  // its standing when the other comes into reach ahead of it again. A car on or just off the
  // pit lane (the pace car pulling out of its garage spot, a car leaving its stall) is out of
  // reach until its lap distance is measured on the main path again: the distance it kept
  // from the pit entrance put it metres ahead of a car that left pit road before it.
  const bool inReach = measured && std::fabs(gap) < kPassReach;
  const bool side = gap > kPassMargin;
  if (inReach && order_.inReach && side != order_.side) order_.ahead = side;
  if (inReach) order_.side = side;
  order_.inReach = inReach;
  const bool passed = order_.ahead && target.inOrder && !inPits;
  if (passed) order_.lastAhead = now;
  const bool racingAgain = caution == Steward::kCautionWithheld && mode == kOrderEachFrame;
  if (passed && !order_.passJudged && !racingAgain) {
    const int gained =
        order_.roadLaps == OrderCheck::kNoLaps || !target.isCar || !measured ? 0 : RoadLapsAhead(target, gap) - order_.roadLaps;
    if (gained > 0 && underYellow) {
      order_.passJudged = true;
      if (++lappedField_ >= 2) {
        Disqualify("Lapped Field Multiple Times");
        return;
      }
      OrderPenalty("Lapped Field Under Yellow");
      char text[Dictionary::kSharedSize];
      if (gained == 1) {
        SafeSnprintf(text, sizeof text - 1, "%s", "1 Lap Also Deducted");
      } else {
        SafeSnprintf(text, sizeof text - 1, "%d Laps Also Deducted", gained);
      }
      ShowOrderMessage(text, "");
      laps -= gained;
      if (laps < 0) laps = 0;
    } else if (mode == kOrderPhaseChange && caution == Steward::kCautionWithheld) {
      order_.passJudged = true;
      OrderPenalty("Illegally Passed Before Green");
    } else if (mode == kOrderFinish) {
      order_.passJudged = true;
      OrderPenalty("Illegally Passed Before Finish");
    } else if (pitEntryTime_ > kNone && now - pitEntryTime_ <= kPitEntryWindow) {
      order_.passJudged = true;
      OrderPenalty("Illegally Passed Before Pit Entrance");
    } else if (!order_.aheadWarned) {
      order_.aheadWarned = true;
      OrderWarning("You Are Ahead Of The Car You Should Be Following");
    }
  }
  if (passed && mode == kOrderEachFrame && order_.aheadWarned && now - order_.spokenAt >= kSpeechRepeat &&
      IsLocalPlayer()) {
    order_.spokenAt = now;
    GetCommentary().OnFollowInstruction(slotId_, follow);
  }

  // Drawing alongside on the left of the car to follow at the restart (ovals only).
  if (steward.IsRoadCourse() || order_.leftJudged || target.car == nullptr) return;
  if (!(caution == Steward::kCautionWithheld || (paceLap && GetPaceCar().IsDeployed()))) return;
  const Vec3f offset = car.GetPosition() - target.car->GetPosition();
  const Mat3f& axes = target.car->GetOrientation();
  const float along = -Dot(offset, axes.Column(2));  // cars look down their -z axis
  const float left = -Dot(offset, axes.Column(0));
  if (std::fabs(along) <= kAlongsideLength && left > kAlongsideInside) {
    order_.leftJudged = true;
    OrderPenalty(laps >= 1 ? "Passed On Left During Restart" : "Illegally Passed On Left");
  }
}

void VehicleStatus::NotePitEntry(float time) {
  pitEntryTime_ = time;
  // A pass shortly before reaching pit road under caution was made to get there first.
  if (IsCountingCaution() && !order_.passJudged && order_.lastAhead > kNone &&
      time - order_.lastAhead <= kPitEntryWindow) {
    order_.passJudged = true;
    OrderPenalty("Illegally Passed Before Pit Entrance");
  }
}
