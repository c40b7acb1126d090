// Control modes and the car's state: the hand-over to and from the full model, the engine,
// the pit crew's settings, jacks and hold, received samples, and what the sounds, the
// commentary and the pit code read of the car.
#include <algorithm>
#include <cmath>

#include "dynamics/hdvehicle.h"
#include "dynamics/tire_manager.h"
#include "net/netcomm.h"
#include "race/event_record.h"
#include "shell/call_log.h"
#include "shell/game.h"
#include "shell/message_log.h"
#include "shell/random.h"
#include "vehicles/dynman.h"
#include "vehicles/vehicle.h"
#include "vehicles/vehicle_slot.h"

namespace {

constexpr int kStarterSound = 40;
constexpr int kLeaveFullModelLine = 18;
constexpr int kManualControlLevel = 3;
constexpr float kSuspensionFailureDamage = 0.025f;

Vec3d ToDouble(const Vec3f& v) { return Vec3d(v.x, v.y, v.z); }

}  // namespace

// Returns the mode the car had before the call, so a caller can restore it. The new mode is stored
// first and stays stored even when nothing is handed over, such as outside a frame phase or when
// the full model belongs to another car. Leaving the full model runs whatever the phase or
// inSession say.
int Vehicle::SetControlMode(int mode, int inSession) {
  const int old = controlMode_;
  controlMode_ = mode;
  const int id = OwnerId();
  if (inSession != 0 && GetGame().GetPhase() == kPhaseFrame && mode == kModeFullModel) {
    // Only the car the full model was built for hands it its motion.
    if (old == kModeFullModel || GetHDVehicle().GetOwner() != this) return old;
    // The full model takes over where the light car stands, as it moves, with its fuel.
    Vec3f point;
    EulerAngles angles;
    // The pose has to be read before Teleport, which is given that same point and those angles.
    LocalToWorld(&point, &angles);
    Teleport(point, angles);
    HDVehicle& model = GetHDVehicle();
    LogCall("HDVehicle::SetVelocity", id);
    model.SetVelocity(ToDouble(velocity_));
    model.SetFuel(fuel_);
  } else if (old == kModeFullModel && mode != kModeFullModel) {
    if (owner_ != nullptr) {
      LogCall("Driver::SetCurrentLine", id);
      owner_->SetCurrentLine(kLeaveFullModelLine);
      LogCall("Driver::ClearPitState", id);
      owner_->ClearPitState();
    }
    // Carries the full model's engine speed over, so the shown value continues from it. This
    // happens without a driver too, unlike the two calls above.
    shownEngineSpeed_ = static_cast<float>(GetHDVehicle().GetEngineSpeed());
  }
  return old;
}

// Without a driver there is no slot to ask the network for, and the car is left alone. When
// StepNetworkCar returns false the record is dropped and the last applied state stands.
void Vehicle::StepNetworked(double t) {
  if (owner_ == nullptr) return;
  EventRecord state;
  if (GetNetComm().StepNetworkCar(owner_->GetSlotId(), t, &state)) owner_->ApplyRemoteState(state);
}

void Vehicle::WarnManualControl() {
  if (owner_ == nullptr || !owner_->IsDrivenByPlayer() || GetHDVehicle().GetAutopitAid()) return;
  GetMessageLog().AddMessage("Prepare For Manual Control", kManualControlLevel,
                             MessageLog::LevelColour(kManualControlLevel));
}

// Marks the engine as running in every mode. With keepRunning false it acts as a start: starter
// sound and a shown speed scattered about idle. With keepRunning true it lifts a speed below idle
// up to idle and leaves a higher one alone.
void Vehicle::ResetEngineSpeed(bool keepRunning) {
  engineRunning_ = 1;
  Random& random = GetSimulationRandom();
  if (controlMode_ == kModeFullModel) {
    HDVehicle& model = GetHDVehicle();
    model.SetEngineRunning(true);
    if (!keepRunning) {
      // The full model's own speed is not written on a start, just the shown one, and that when
      // the model turns below idle. With an idle of 400, a spread of 20 and a draw of -0.5 it
      // shows 390.
      if (model.GetEngineSpeed() < idleSpeed_) shownEngineSpeed_ = idleSpeed_ + random.DrawSigned() * idleSpread_;
      sounds_.TriggerEvent(kStarterSound, 2, 1.0f, 1.0f);
    } else if (model.GetEngineSpeed() < idleSpeed_) {
      model.SetEngineSpeed(idleSpeed_);
    }
    return;
  }
  // A car in replay mode skips the start even when keepRunning is false, so it plays no sound and
  // draws no number from the simulation's generator. It still gets the lift to idle below.
  if (!keepRunning && controlMode_ != kModeReplay) {
    shownEngineSpeed_ = random.DrawSigned() * idleSpread_ + idleSpeed_;
    sounds_.TriggerEvent(kStarterSound, 2, 1.0f, 1.0f);
  } else if (engineSpeed_ < idleSpeed_) {
    engineSpeed_ = idleSpeed_;
  }
}

// With the full model the call is passed on and this object's engine fields keep their values. The
// light car also reloads its start countdown here.
void Vehicle::StopEngine() {
  if (controlMode_ == kModeFullModel) {
    GetHDVehicle().StopEngine();
    return;
  }
  engineSpeed_ = 0.0f;
  engineRunning_ = 0;
  startCountdown_ = starterTiming_;
}

// Wheel 0 stands for the whole car. The result points into the compound's own string, so it must
// not be kept beyond the life of that compound; a missing brand or compound gives an empty text,
// not null.
const char* Vehicle::GetTireCompoundName() const {
  if (brand_ == nullptr) return "";
  const TireCompound* compound = brand_->GetCompound(wheels_[0].compound);
  return compound != nullptr ? compound->name.c_str() : "";
}

void Vehicle::ApplySetting(int setting, double value) {
  if (controlMode_ == kModeFullModel) GetHDVehicle().ApplySetting(setting, value);
}

void Vehicle::SetWheelSetting(int kind, double value) {
  if (controlMode_ != kModeFullModel) return;
  for (int w = 0; w < kWheels; ++w) GetHDVehicle().SetWheelValue(w, kind, value);
}

// Switch 0 is the one that is known here; other numbers are ignored, as is the call outside the
// full model.
void Vehicle::SetSwitch(int which, bool on, bool quiet) {
  if (which != 0 || controlMode_ != kModeFullModel) return;
  GetHDVehicle().SetSwitch(on, quiet);
}

// The full model holds a state, 2 for held and 0 for free. The light car stores no hold: a call
// with true zeroes its velocities once, and a call with false changes nothing.
void Vehicle::SetHold(bool hold) {
  if (controlMode_ == kModeFullModel) {
    GetHDVehicle().SetHoldState(hold ? 2 : 0);
  } else if (hold) {
    velocity_ = bodyVelocity_ = Vec3f();
  }
}

void Vehicle::SetWheelLift(float h0, float h1, float h2, float h3) {
  if (controlMode_ == kModeFullModel) {
    GetHDVehicle().SetJackHeights(h0, h1, h2, h3);
    return;
  }
  const float h[kWheels] = {h0, h1, h2, h3};
  // An infinite or NaN height is stored as 0, so it cannot spread into later sums that use the
  // lift.
  for (int w = 0; w < kWheels; ++w) wheels_[w].lift = std::isfinite(h[w]) ? h[w] : 0.0f;
}

// The light car's fields are cleared in both modes, so no old motion is left in them when the full
// model is driving; the model is then stopped as well.
void Vehicle::StopMotion() {
  velocity_ = bodyVelocity_ = angularVelocity_ = Vec3f();
  acceleration_ = bodyAcceleration_ = Vec3f();
  for (SimpleWheel& wheel : wheels_) wheel.spin = 0.0f;
  if (controlMode_ == kModeFullModel) GetHDVehicle().StopMotion();
}

void Vehicle::SetState(const Vec3f& position, const EulerAngles& angles, const Mat3f& orientation,
                       const Vec3f& velocity, const Vec3f& angularVelocity, const Vec3f& acceleration, int gear) {
  position_ = position;
  SetEuler(angles);
  orientation_ = orientation;
  velocity_ = velocity;
  angularVelocity_ = angularVelocity;
  acceleration_ = acceleration;
  gear_ = gear;
  // The transpose of a rotation matrix is its inverse, so it turns world vectors into the car's
  // frame. It must be taken after orientation_ is set, or the body vectors would belong to the old
  // pose.
  const Mat3f toBody = orientation_.Transposed();
  bodyVelocity_ = toBody * velocity_;
  bodyAcceleration_ = toBody * acceleration_;
  // The remembered waypoint belonged to the old position, so it is dropped.
  cachedWaypoint_ = nullptr;
  UpdateContactCentre();
}

// The fuel arrives as a share of the tank: 0.25 with a capacity of 80 stores 20. The share is not
// clamped, so the caller has to keep it between 0 and 1.
void Vehicle::SetEngineState(float engineSpeed, float throttle, float fuelFraction) {
  engineSpeed_ = engineSpeed;
  throttle_ = throttle;
  fuel_ = fuelFraction * tankCapacity_;
}

void Vehicle::SetOrientation(const Mat3f& orientation, const Vec3f& acceleration) {
  Euler();  // the angles stay those of the pose before (this sets the matrix alone)
  orientation_ = orientation;
  acceleration_ = acceleration;
  bodyAcceleration_ = orientation_.Transposed() * acceleration_;
}

// The player's car asks the full model and needs both ignition and a running engine. A car without
// a driver goes by its own flag. Other cars must also be in one of three driver states, read from
// the low byte of the state word, and count as off while nearly still at their grid spot.
bool Vehicle::IsEngineOn() const {
  if (owner_ != nullptr && owner_ == GetDynMan().GetPlayerSlot()) {
    const HDVehicle& model = GetHDVehicle();
    return model.IsIgnitionOn() && model.IsEngineRunning();
  }
  if (owner_ == nullptr) return engineRunning_ != 0;
  const uint32_t state = owner_->GetStateWord() & 0xFFu;
  if (state != Driver::kStateDriving && state != Driver::kStateRecovering && state != Driver::kStateDisabled)
    return false;
  if (LengthSquared(velocity_) < 1.0f && IsNearGridSpot()) return false;
  return engineRunning_ != 0;
}

float Vehicle::GetSlipRatio() const {
  // Surface speed of the driven wheels against the car's speed along its nose, both positive
  // forwards: the wheels spin negative rolling forwards, and the nose points along -z.
  const int first = driveLayout_ == VehicleDescription::kRearDrive ? 2 : 0;
  // Rear drive averages wheels 2 and 3, four-wheel drive averages 0 to 3, and other layouts
  // average 0 and 1.
  const int count = driveLayout_ == VehicleDescription::kFourDrive ? 4 : 2;
  float surface = 0.0f;
  for (int w = first; w < first + count; ++w) surface += -wheels_[w].spin * wheels_[w].radius;
  surface /= static_cast<float>(count);
  const float ground = -bodyVelocity_.z;
  const float larger = std::max(std::fabs(surface), std::fabs(ground));
  // With wheels and car both at rest there is nothing to divide by, and the slip is 0.
  if (!(larger > 0.0f)) return 0.0f;
  // Dividing by the larger speed covers wheelspin and locking alike. A spin of -100 on a 0.33
  // radius gives 33; against a ground speed of 30 that is 3 / 33, about 0.09. Locked wheels at 30
  // give 1. Wheels turning against the motion would exceed 1, hence the clamp.
  const float ratio = std::fabs((surface - ground) / larger);
  return std::clamp(ratio, 0.0f, 1.0f);
}

float Vehicle::GetAeroDamage() const {
  if (controlMode_ == kModeFullModel) return static_cast<float>(GetHDVehicle().GetAeroDamage());
  // The light car adds two losses: lift loss above its base value, and the part of the wing's
  // coefficient that is gone.
  return (liftLoss_ - liftLossBase_) + (downforce_[1] - wingCoefficient_);
}

float Vehicle::GetWheelDamage() const {
  if (controlMode_ == kModeFullModel) return static_cast<float>(GetHDVehicle().GetWheelDamage());
  return suspensionFailed_ != 0 ? kSuspensionFailureDamage : 0.0f;
}

// Order matters: the coefficients are set first and RefreshAero then works from them.
void Vehicle::RepairBodyDamage() {
  const int id = OwnerId();
  LogCall("Vehicle::RepairBodyDamage", id);
  graphics_.SetPartDetached(kPartFrontWing, false);
  graphics_.SetPartDetached(kPartRearWing, false);
  LogCall("PitStop::ClearPitRequest", id);
  if (damageState_ == 1) damageState_ = 0;
  // Half of the extra loss is taken away per repair. With a base of 0.2 and a loss of 0.6 the
  // first repair leaves 0.4 and the second 0.3.
  liftLoss_ = liftLossBase_ + (liftLoss_ - liftLossBase_) * 0.5f;
  // A rear wing the car carries but lost stays off: the car keeps its wingless value.
  wingCoefficient_ = rearWingAttached_ ? downforce_[1] : bodyLift_;
  RefreshAero();
  if (controlMode_ == kModeFullModel) GetHDVehicle().RepairAeroDamage();
}
