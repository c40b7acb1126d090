// The pedal step: the AI step's speed cap and caution target turned into throttle and
// brake, from what speed planning set earlier in the step (docs/ai-driver.md).
#include <algorithm>
#include <cmath>

#include "ai/driver.h"
#include "race/caution_lineup.h"
#include "race/steward.h"
#include "vehicles/vehicle_slot.h"

namespace {
constexpr float kLiftLimit = 0.7f;
constexpr float kLiftShare = 0.5f;
constexpr float kLiftThreshold = 0.015f;
constexpr float kLiftSpeed = 20.0f;
constexpr float kOutsideCautionShare = 0.85f;
constexpr int kSlideCounterStuck = 20;
constexpr float kCautionBand = 5.0f;
constexpr float kCautionGain = 0.2f;
constexpr float kOverTargetBrake = 0.025f;
// Beyond the band over the caution target, a car of the line-up brakes at 0.05 a m/s, at
// most 0.3 (as the pedal bands do between 1 and 3 m/s over the cap).
constexpr float kLineUpBrakeGain = 0.05f;
constexpr float kLineUpMostBrake = 0.3f;
constexpr float kTroubleTraction = 0.75f;
constexpr float kTroubleSpeed = 10.0f;
constexpr int kMostWheelTrouble = 5;
constexpr float kPedalChangeHold = 1.0f;
constexpr float kLightBrakeShare = 0.9f;
constexpr float kFrontTroubleBrakeShare = 0.8f;
constexpr float kModeEighteenRise = 0.1f;
constexpr float kModeEighteenFall = 0.2f;
constexpr float kStandSpeed = 1.0f;
constexpr float kStopBrakeGain = 0.5f;
constexpr float kLeastStopBrake = 0.3f;
}  // namespace

void Driver::UpdatePedals() {
  NoteStep("Driver::UpdatePedals");
  const float v = track.speed;
  const float now = track.lastUpdateTime;
  float& throttle = control.throttle;
  float& brake = control.brake;
  const Vehicle& car = vehicle_;
  const float pace = GetSteward().GetPaceSpeed();
  // 1: less throttle while steering hard at speed.
  const float s = std::min(kLiftLimit, std::fabs(control.steer));
  if (s * kLiftShare > kLiftThreshold && v > kLiftSpeed) throttle *= 1.0f - s * kLiftShare;
  // 2: the wheel values a contact lowered come back when the restore timer runs out.
  if (plan.restoreTimer >= 0.0f) {
    plan.restoreTimer -= kStepTime;
    if (plan.restoreTimer < 0.0f) {
      for (int w = 0; w < Vehicle::kWheels; ++w)
        if ((plan.restoreMask & (1 << w)) != 0) vehicle_.SetWheelValue(plan.restoreValue, w);
    }
  }
  plan.wheelTrouble = 0;
  // 3: the caution lines' floors (no car is listed in the outside line without a line-up).
  if (aiMode_ == kModeCautionOutside) {
    plan.speedCap = std::max(plan.speedCap, kOutsideCautionShare * pace);
    plan.speedCeiling = std::max(plan.speedCeiling, kOutsideCautionShare * pace);
    if (plan.slideCounter == kSlideCounterStuck && v < kTroubleSpeed) brake = plan.brakeStrength;
  } else if (aiMode_ == kModeCautionInside) {
    // A car in the inside-line mode while the line-up still lists it in the outside line (the
    // caution step keeps it in that mode while its target is at the pace speed or above) may
    // run up to the pace speed: the cap alone is raised, its caution target stays its own.
    const VehicleSlot* own = Owner();
    if (own != nullptr && GetCautionLineup().IsInOutsideLine(own->GetSlotId())) plan.speedCap = std::max(plan.speedCap, pace);
  }
  // 4: the race events' cap.
  SetSpeedCap(plan.eventSpeedCap);
  // 5: toward the caution target.
  const float target = plan.speedCeiling;
  const float steady = car.GetSteadyThrottle();
  if (std::fabs(v - target) < kCautionBand && steady <= throttle) {
    const float e = (target - v) * kCautionGain;
    throttle = e <= 0.0f ? (e + 1.0f) * steady : e + (1.0f - e) * steady;
  }
  // 6: the speed bands against the cap.
  const float cap = plan.speedCap;
  const float base = car.GetBaseThrottle();
  const float fullBrake = car.GetGripLimit() * plan.brakeStrength;
  bool changed = true;
  if (v > cap + 10.0f) {
    throttle = 0.0f;
    brake = fullBrake;
  } else if (v > cap + 3.0f) {
    throttle = base;
    brake = std::max(brake, fullBrake * (v - cap) * 0.065f);
  } else if (v > cap + 1.0f) {
    throttle = base;
    if (brake == 0.0f) brake = std::clamp((v - cap) * 0.05f, 0.0f, 0.3f);
  } else if (v > cap) {
    if (brake == 0.0f) throttle = base;
  } else if (v > cap - 1.0f) {
    if (brake == 0.0f) throttle = (cap - v + 1.0f) * steady;
  } else {
    changed = false;
  }
  if (changed) plan.pedalChangeTime = now + kPedalChangeHold;
  // 6b: short of a car standing in the path the car brakes harder the farther over its
  // stopping speed it runs, and stands once that speed is a crawl.
  if (v > plan.stoppingSpeed || plan.stoppingSpeed < kStandSpeed) {
    throttle = 0.0f;
    brake = std::max(brake, fullBrake * std::clamp((v - plan.stoppingSpeed) * kStopBrakeGain, kLeastStopBrake, 1.0f));
    plan.pedalChangeTime = now + kPedalChangeHold;
  }
  // 7: over the caution target. In the line-up modes a car more than the band over its
  // target brakes harder the farther over it is: the light touch alone took a car at racing
  // speed when the yellow came out several seconds to come down, and one running close
  // behind another (whose target sat at the line's floor while the car ahead's was higher)
  // ran up beside it and past as the car ahead braked for the next turn.
  if (v > target) {
    brake = std::max(brake, kOverTargetBrake);
    if (aiMode_ == kModeCautionOutside || aiMode_ == kModeCautionInside)
      brake = std::max(brake, std::min(kLineUpMostBrake, (v - target - kCautionBand) * kLineUpBrakeGain));
    throttle = 0.1f;
  }
  // 8, 9: a rear wheel or a front wheel sliding.
  const bool rearTrouble = car.GetTractionValue(2) < kTroubleTraction || car.GetTractionValue(3) < kTroubleTraction;
  if (rearTrouble && (v > kTroubleSpeed || plan.slideCounter != 0)) {
    plan.wheelTrouble = std::min(plan.wheelTrouble + 1, kMostWheelTrouble);
    plan.edgeTouch = true;
    throttle = base;
    brake = std::max(brake, 0.1f);
    throttle = std::max(throttle, 0.2f);
  } else {
    plan.wheelTrouble = 0;
  }
  const bool frontTrouble = car.GetTractionValue(0) < kTroubleTraction || car.GetTractionValue(1) < kTroubleTraction;
  if (frontTrouble && v > kTroubleSpeed) {
    throttle = std::min(throttle, steady);
    plan.traction = true;
    brake *= kFrontTroubleBrakeShare;
  }
  // 10: light braking for a while.
  if (now < plan.lightBrakingUntil) brake *= kLightBrakeShare;
  // 11: under caution on the outside line the throttle moves slowly.
  if (aiMode_ == kModeCautionOutside) {
    throttle = std::clamp(throttle, plan.previousThrottle - kModeEighteenFall, plan.previousThrottle + kModeEighteenRise);
    throttle = std::clamp(throttle, 0.0f, 1.0f);
  }
  // 12: the slipstream push caps the throttle.
  throttle = std::min(throttle, plan.draftPush);
  // 13: a car that cannot go on (damage, a dry tank, a wheel off) drives no further: the
  // light model's starter brings a stopped engine back by itself, so without this the car
  // lapped on at speed with its pit checks off. It rolls on toward the edge its line chose
  // and stops there, where race control counts it out (or, outside the race, its crew
  // serves it).
  if (aiMode_ == kModeDisabled) throttle = 0.0f;
  plan.previousThrottle = throttle;
}
