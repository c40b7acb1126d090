// Vehicle: construction, reset, build and the step by control mode.
#include "vehicles/vehicle.h"

#include <algorithm>
#include <cmath>
#include <iterator>

#include "ai/ai_db.h"
#include "dynamics/hdvehicle.h"
#include "engine/math/math_routines.h"
#include "player/plrfile.h"
#include "shell/call_log.h"
#include "shell/game.h"
#include "shell/trace_log.h"
#include "vehicles/car_emitters.h"
#include "vehicles/dynman.h"
#include "vehicles/vehicle_description.h"
#include "vehicles/vehicle_slot.h"

namespace {
// Game mode of the driving school, which plans no speeds.
constexpr int kDrivingSchoolMode = 6;
}  // namespace

float MassWithFuel(float emptyMass, float fuelLitres) { return emptyMass + fuelLitres * kFuelDensity; }

EulerAngles OrientationToEuler(const Mat3f& orientation) {
  EulerAngles angles;
  MatrixToEuler(orientation, angles);
  return angles;
}

Vehicle::Vehicle() {
  controlMode_ = kModeUnused;
  speedPlanning_.reset();
  Reset();
}

// Only the car's own state goes: at program end the full model may be gone already.
Vehicle::~Vehicle() {
  controlMode_ = kModeUnused;
  Reset();
}

void Vehicle::SetOwner(VehicleSlot* slot) {
  owner_ = slot;
  graphics_.SetOwner(slot);
  sounds_.SetOwner(slot);
  pitStop_.SetOwner(slot);
}

int Vehicle::OwnerId() const { return owner_ != nullptr ? owner_->GetSlotId() : -1; }

void Vehicle::Reset() {
  if (controlMode_ == kModeFullModel) {
    LogCall("HDVehicle::Reset", OwnerId());
    GetHDVehicle().Reset();
  }
  speedPlanning_.reset();
  torquePoints_ = 0;
  velocity_ = bodyVelocity_ = angularVelocity_ = Vec3f();
  acceleration_ = bodyAcceleration_ = Vec3f();
  throttle_ = steering_ = brake_ = 0.0f;
  draftVelocity_ = Vec3f();
  cachedWaypoint_ = nullptr;
  lastSearchAnswer_ = nullptr;
  lastSearchHint_ = nullptr;
  for (SimpleWheel& wheel : wheels_) wheel = SimpleWheel();
  engineSpeed_ = 0.0f;
  gear_ = 0;
  gearRatio_ = 0.0f;
  driveConstants_[0] = driveConstants_[1] = 0.0f;
  previousGear_ = kNoPreviousGear;
  probeShift_ = Vec3f();
  // The offset belongs to the model the car was built with; the next build sets it again.
  graphicsOffset_ = Vec3f();
  hasHeld_ = airborne_ = 0;
  flipTimer_ = stuckTimer_ = pitRoadDriveTime_ = 0.0f;
  pitRoadDriveState_ = 0;
  // Nothing of the last session's clock or places carries into the next one.
  stuckPosition_ = lastHeld_ = wallCheckPosition_ = soundVelocity_ = Vec3f();
  lastRefresh_ = -3.4028235e38f;
  lastDrawTime_ = -1.0;
  lastEffectsTime_ = -1e30;
  for (uint8_t& b : lastEffects_) b = 0;
  bodyRoll_ = 0.0f;
  drawCount_ = 0;
  for (int i = 0; i < 3; ++i) smokeLevels_[i] = 0.0f;
  for (int w = 0; w < kWheels; ++w) {
    wheelSmoke_[w] = wheelSpray_[w] = skidLevels_[w] = 0.0f;
    pendingWheelEffects_[w] = PendingWheelEffect();
  }
  emitterPending_ = 0;
  ResetCarEmitters(OwnerId());
}

void Vehicle::SetPassTiming(int minPasses, float rotationThreshold) {
  passesPerTick_ = std::clamp(minPasses, kMinPasses, kMaxPasses);
  rotationThresholdSq_ = rotationThreshold * rotationThreshold;
  normalPassLength_ = static_cast<float>(1.0 / (passesPerTick_ * kFieldTickRate));
  extendedPassLength_ = static_cast<float>(1.0 / ((passesPerTick_ * 5 + 5) * 8));
  passLength_ = normalPassLength_;
}

void Vehicle::Build() {
  const int id = OwnerId();
  Reset();
  autoControl_ = owner_ != nullptr && owner_->IsPlayer() ? 0 : kAutoControlComputer;
  if (controlMode_ == kModeFullModel) {
    LogCall("HDVehicle::Build", id);
    // A refused build leaves the model cleared: the car stays in mode 0 without moving.
    if (owner_ != nullptr && !GetHDVehicle().Build(*this)) TRACE(1, "Could not build the full car model for car %d", id);
  } else if (controlMode_ < kModeSimplified || controlMode_ > kModeReplay) {
    return;
  }
  // The physics file, then the setup over it: the setup's values override the defaults.
  VehicleDescription description;
  VehicleSetup setup;
  LogCall("VehicleDescription::Load", id);
  description.Load(owner_ != nullptr ? owner_->GetPhysicsFile() : "", setup, VehicleDescription::kVehicleFile);
  LogCall("VehicleDescription::Load(setup)", id);
  description.Load(owner_ != nullptr ? owner_->GetSetupFile() : "", setup, VehicleDescription::kSetupFile);
  LogCall("VehicleGraphics::TakeDescription", id);
  SetupFrom(description, setup);
}

void Vehicle::SetupFrom(const VehicleDescription& description, const VehicleSetup& setup) {
  const int id = OwnerId();
  SetPassTiming(description.aiMinPassesPerTick, static_cast<float>(description.aiRotationThreshold));
  lastStepTime_ = GetDynMan().GetGameClock();
  LogCall("Vehicle::SetupSimplifiedModel", id);
  SetupSimplifiedModel(description, setup);
  LogCall("Vehicle::RefreshPlanningTables(0)", id);
  RefreshPlanningTables(0);
}

void Vehicle::RunSimplifiedPass() {
  const int id = OwnerId();
  LogCall("SimpleModel::Drivetrain", id);
  StepDrivetrain();
  LogCall("SimpleModel::BodyForces", id);
  ApplyBodyForces();
  LogCall("SimpleModel::EngineAndBrakes", id);
  ApplyEngineAndBrakes();
  LogCall("SimpleModel::WheelsAndTyres", id);
  StepWheelsAndTyres();
  LogCall("SimpleModel::Integrate", id);
  IntegrateBody();
}

void Vehicle::Step(double t) {
  const int id = OwnerId();
  switch (controlMode_) {
    case kModeFullModel:
      ++stepCount_;
      LogCall("PitStop::Step", id);
      pitStop_.Step(t);
      LogCall("HDVehicle::Step", id);
      GetHDVehicle().Step(t);
      PostStep();
      lastStepTime_ = t;
      break;
    case kModeSimplified: {
      ++stepCount_;
      LogCall("PitStop::Step", id);
      pitStop_.Step(t);
      // A spinning car runs one pass more, so the passes always cover one field tick.
      int passes = passesPerTick_;
      const Vec3f& w = angularVelocity_;
      if (w.x * w.x + w.y * w.y + w.z * w.z > rotationThresholdSq_) {
        passLength_ = extendedPassLength_;
        ++passes;
      } else {
        passLength_ = normalPassLength_;
      }
      for (SimpleWheel& wheel : wheels_) wheel.passLength = passLength_;
      for (int i = 0; i < passes; ++i) RunSimplifiedPass();
      lastStepTime_ = t;
      break;
    }
    case kModeNetworked: {
      ++stepCount_;
      // A networked car stands where the field's light cars stand: at the end of the field
      // step that starts with the tick ending at t (their passes cover the whole step), the
      // time a sender's frame stamps its states with. At t it would trail them by seven ticks.
      const double reached = t + (DynMan::kFieldTickInterval - 1) * DynMan::kTickLength;
      lastStepTime_ = reached;
      LogCall("Vehicle::StepNetworked", id);
      StepNetworked(reached);
      break;
    }
    default:
      break;
  }
}

void Vehicle::ComputeSpeedProfile() {
  if (GetPlayerFile().game.settingsType.Get() == kDrivingSchoolMode) return;
  const int id = OwnerId();
  LogCall("Vehicle::RefreshPlanningTables(1)", id);
  RefreshPlanningTables(1);
  LogCall("AIDatabase::ComputeSpeedProfile", id);
  GetAIDatabase().ComputeSpeedProfile(*this);
  LogCall("Vehicle::RefreshPlanningTables(0)", id);
  RefreshPlanningTables(0);
}

uint32_t Vehicle::SetAutoControl(bool take, uint32_t reason) {
  // Only the player's car a player drives is taken and given back: the player's slot of a
  // field of computer cars stays with the computer (given back, it would be put on a full
  // model never built for it).
  if (owner_ == nullptr || !owner_->IsDrivenByPlayer()) return autoControl_;
  const bool player = GetDynMan().HasPlayer();
  if (!take) {
    if (controlMode_ != kModeSimplified) return autoControl_;
    if (reason == kAutoControlReleaseAll) {
      autoControl_ = 0;
    } else if ((autoControl_ & reason) != 0) {
      autoControl_ &= ~reason;
    } else {
      return autoControl_;
    }
    if (autoControl_ == 0 && player) {
      LogCall("Vehicle::SetAutoControl(release)", OwnerId());
      SetControlMode(kModeFullModel, 1);
    }
    return autoControl_;
  }
  if (reason == kAutoControlReleaseAll || (autoControl_ & reason) != 0) return autoControl_;
  HDVehicle& model = GetHDVehicle();
  if (reason == kAutoControlRaceControl) {
    const Game& game = GetGame();
    constexpr int kRaceSession = 7, kGreenPhase = 5, kPaceLapPhase = 3;
    if (game.GetSession() != kRaceSession) return autoControl_;
    if (!owner_->GetStatus().IsCountingCaution() && game.GetSessionPhase() >= kGreenPhase) return autoControl_;
    if (model.GetAid(HDVehicle::kAutoPaceLap) == 0) return autoControl_;
    if (autoControl_ == 0) {
      LogCall("Vehicle::SetAutoControl(take)", OwnerId());
      SetControlMode(kModeSimplified, 1);
      if (game.GetSessionPhase() == kPaceLapPhase && engineSpeed_ <= 0.0f) ResetEngineSpeed(true);
    }
  } else {
    if (!model.GetAutopitAid()) return autoControl_;
    if (autoControl_ == 0) {
      LogCall("Vehicle::SetAutoControl(take)", OwnerId());
      SetControlMode(kModeSimplified, 1);
    }
  }
  autoControl_ |= reason;
  return autoControl_;
}

void Vehicle::SetFuel(float litres) {
  fuel_ = litres;
  mass_ = MassWithFuel(emptyMass_, fuel_);
  inverseMass_ = mass_ > 0.0f ? 1.0f / mass_ : 0.0f;
  if (controlMode_ == kModeFullModel) GetHDVehicle().SetFuel(litres);
}

void Vehicle::SetEmptyMass(float kg) {
  emptyMass_ = kg;
  mass_ = MassWithFuel(emptyMass_, fuel_);
  inverseMass_ = mass_ > 0.0f ? 1.0f / mass_ : 0.0f;
}

// --- Services of later stages -----------------------------------------------------------
// Least forms: the contact pass, the effects, wear, recovery and the network step belong
// to the issues that build them.


float Vehicle::GetSuspensionTravelSum() const {
  float sum = 0.0f;
  for (const SimpleWheel& wheel : wheels_) {
    if (wheel.grounded != 0 && wheel.penetration > 0.0f) sum += wheel.penetration;
  }
  return sum;
}

float Vehicle::GetSkidFactor() const { return *std::max_element(std::begin(skidLevels_), std::end(skidLevels_)); }

void Vehicle::SetSkidLevel(int wheel, float level) {
  if (wheel < 0 || wheel >= 4) return;
  skidLevels_[wheel] = std::isfinite(level) ? std::clamp(level, 0.0f, 1.0f) : 0.0f;
}

Vec3f Vehicle::GetReferencePoint() const {
  float front = 0.0f;
  for (int w = 0; w < 2; ++w) front += (wheels_[w].restHeight - wheels_[w].radius) * 0.5f;
  float minZ = 0.0f;
  for (const Vec3f& p : probes_) minZ = std::min(minZ, p.z);
  return Vec3f(0.0f, front, minZ);
}

void Vehicle::SetMotion(const Vec3f& position, const Mat3f& orientation, const Vec3f& velocity) {
  position_ = position;
  orientation_ = orientation;
  SetEuler(OrientationToEuler(orientation));
  UpdateContactCentre();
  velocity_ = velocity;
  bodyVelocity_ = orientation_.Transposed() * velocity_;
}

void Vehicle::UpdateContactCentre() { contactCentre_ = orientation_ * probeStart_ + position_; }

void Vehicle::UpdateGraphicsPose() { graphics_.SetPose(position_, Euler(), orientation_); }


