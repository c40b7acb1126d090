// The steps of the AI step that traffic, recovery, pit strategy and the pit and caution
// modes fill in. The mode step's racing rows, its disabled-car test and the line blend are
// whole; the others are least forms, each the place where its real step goes. Every
// step notes itself in the driver's step log so the order of the AI step can be checked.
#include <algorithm>
#include <cfloat>

#include "ai/driver.h"
#include "shell/game.h"
#include "vehicles/vehicle_slot.h"

namespace {
constexpr int kDamageDisabled = 2;
constexpr float kEmptyTank = 0.001f;
constexpr int kStatusRacing = 5;
}  // namespace

// The mode step. A disabled car (damage state 2 or an empty tank) goes to mode 4 unless
// retired; modes 5 and 6 race free; modes 18 and 19 line up behind the car ahead; the
// pit-road and stall rows are least forms that let the step go on.
bool Driver::DriveByMode() {
  if ((vehicle_.GetDamageState() == kDamageDisabled || vehicle_.GetFuel() <= kEmptyTank) && aiMode_ != kModeRetired)
    aiMode_ = kModeDisabled;
  UpdateLineBlend();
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
    case kModeCautionOutside:
    case kModeCautionInside:
      DriveCaution();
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
