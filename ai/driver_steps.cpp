// The steps of the AI step that speed planning, the lateral lines, traffic, pit strategy and
// the pit and caution modes fill in. The mode step's racing rows and its disabled-car test
// are whole; the others are least forms, each the place where its real step goes. Every
// step notes itself in the driver's step log so the order of the AI step can be checked.
#include <algorithm>
#include <cfloat>

#include "ai/driver.h"
#include "vehicles/vehicle_slot.h"

namespace {
constexpr int kDamageDisabled = 2;
constexpr float kEmptyTank = 0.001f;
constexpr int kStatusRacing = 5;
constexpr float kPitCheckPeriod = 10.0f;
}  // namespace

// Pit strategy: least form, until the pit plan is built.
void Driver::PlanPitStrategy() {
  NoteStep("Driver::PlanPitStrategy");
  ++pit.strategyPlans;
}

// Periodic pit checks: least form, a 10-second clock of session time.
void Driver::UpdatePitChecks() {
  NoteStep("Driver::UpdatePitChecks");
  pit.pitCheckClock += kStepTime;
  if (pit.pitCheckClock >= kPitCheckPeriod) pit.pitCheckClock -= kPitCheckPeriod;
}

// The mode step. A disabled car (damage state 2 or an empty tank) goes to mode 4 unless
// retired; modes 5 and 6 race free; the pit-road, stall and caution rows are least forms
// that let the step go on.
bool Driver::DriveByMode() {
  if ((vehicle_.GetDamageState() == kDamageDisabled || vehicle_.GetFuel() <= kEmptyTank) && aiMode_ != kModeRetired)
    aiMode_ = kModeDisabled;
  switch (aiMode_) {
    case kModeRacing:
      SetSpeedLimit(kFreeSpeed);
      plan.speedCeiling = kFreeSpeed;
      break;
    case kModeRejoining:
      SetSpeedLimit(kFreeSpeed);
      plan.speedCeiling = kFreeSpeed;
      if (status_.phaseWord == kStatusRacing) aiMode_ = kModeRacing;
      break;
    case kModeParked:
      // The step ends here (the rest of the row, the garage hold and leaving the stall,
      // comes with the pit modes): the held pedals do not reach the car.
      control.throttle = 0.0f;
      control.brake = 1.0f;
      return false;
    default:
      break;
  }
  return true;
}

// Neighbours: least form, none are found.
void Driver::FindNeighbours() { NoteStep("Driver::FindNeighbours"); }

// Speed planning: least form. No slow-car speed, full throttle, and the cruising speed a
// harness sets as this step's cap.
void Driver::PlanSpeed() {
  NoteStep("Driver::PlanSpeed");
  plan.lowestSpeedCap = FLT_MAX;
  control.throttle = 1.0f;
  control.brake = 0.0f;
  if (plan.cruiseSpeed >= 0.0f) SetSpeedCap(plan.cruiseSpeed);
}

// Lateral bounds: least form, the bounds of the track position stand.
void Driver::SetupLateralBounds() { NoteStep("Driver::SetupLateralBounds"); }

// Traffic: least form, no car near; the slipstream push leaves the throttle free.
void Driver::UpdateTraffic() {
  NoteStep("Driver::UpdateTraffic");
  plan.draftPush = 1.0f;
}

// Lateral target: least form, the current line's lateral.
void Driver::ResolveLateralTarget() {
  NoteStep("Driver::ResolveLateralTarget");
  lines.lateralResponse = 1.0f;
  lines.targetLateral = GetLineLateral(lines.lineState, track.lookAhead[track.lookAheadIndex]);
}

// Line choice: least form, the line stays.
void Driver::ChooseLine() { NoteStep("Driver::ChooseLine"); }

// Line change: least form, the line is taken at once.
bool Driver::ChangeLine(int line, float rate, bool /*immediate*/) {
  lines.previousLine = lines.lineState;
  lines.lineState = line;
  lines.changeRate = rate;
  return true;
}

// Line laterals: least form, every line is the racing line (line 11, lane 2, is the racing
// line itself).
float Driver::GetLineLateral(int /*line*/, const Waypoint* /*w*/) const { return 0.0f; }

// The idle step: least form. A retired car is left alone; parked cars hold the brake with
// the wheels straight.
bool Driver::UpdateIdle() {
  NoteStep("Driver::UpdateIdle");
  if (aiMode_ == kModeRetired) return false;
  control.throttle = 0.0f;
  control.brake = 1.0f;
  control.steer = 0.0f;
  return true;
}
