// Wear, fuel and failures of the cars on the simplified model: the failure schedule drawn
// at the build, the brake temperatures every eighth of a second, and once a second the fuel,
// mass, tyre wear, grip, the model's refresh and the failures that come due.
#include <algorithm>
#include <cmath>

#include "player/plrfile.h"
#include "presentation/weather.h"
#include "race/steward.h"
#include "shell/call_log.h"
#include "shell/game.h"
#include "shell/random.h"
#include "vehicles/dynman.h"
#include "vehicles/vehicle.h"
#include "vehicles/vehicle_slot.h"

namespace {

constexpr float kNever = 3.4028235e38f;
constexpr float kFailNow = 1.1754944e-38f;  // the smallest normal float: due at once
constexpr float kEngineLoadSmoke = -789.0f;
constexpr float kWearFloor = Vehicle::kTyreWearFloor;
constexpr float kGlowStart = 1023.16f;
constexpr float kGlowPerKelvin = 0.004f;
constexpr float kCelsiusToKelvin = 273.16f;
constexpr double kRefreshInterval = 5.5;
constexpr int kRaceSession = 7;
constexpr int kQualifyingSession = 5;
constexpr int kOutEngine = 1, kOutGearbox = 2, kOutSuspension = 4, kOutBrakes = 5, kOutFuel = 8;
constexpr int kTyreFailureEvent = 17;

}  // namespace

void Vehicle::ScheduleFailures() {
  for (float& t : failureTimes_) t = kNever;
  const int option = GetMechanicalFailureOption();
  if (option != 1 && option != 2) return;
  Random& random = GetSimulationRandom();
  const double mean = engineLifetime_[0], spread = engineLifetime_[1];
  double divisor = 1.0;
  if (option == 2 && GetGame().GetSession() == kRaceSession) {
    const double fraction = GetSteward().GetRaceLengthFactor();
    if (fraction > 0.0) divisor = fraction;
  }
  for (float& t : failureTimes_) {
    const double g = random.DrawBell();
    const double value = 2.1 * (mean + g * spread) / divisor;
    t = value > static_cast<double>(kNever) ? kNever : static_cast<float>(value);
  }
}

void Vehicle::UpdateBrakeTemperatures(double interval) {
  const float dt = static_cast<float>(interval);
  const float ambient = GetWeather().GetAmbientTemperature() + kCelsiusToKelvin;
  const float speed = std::fabs(bodyVelocity_.z);
  for (int axle = 0; axle < 2; ++axle) {
    const SimpleWheel& a = wheels_[axle * 2];
    const SimpleWheel& b = wheels_[axle * 2 + 1];
    float& t = brakeTemperature_[axle];
    // The cooling factor over a step is limited to 1: a step never carries the brake past
    // the ambient, whatever the file's constants.
    const float cooling = std::min((speed * brakeHeat_[axle][2] + brakeHeat_[axle][1]) * dt, 1.0f);
    const float heating =
        (std::fabs(a.spin) * a.brakeTorque + std::fabs(b.spin) * b.brakeTorque) * brakeHeat_[axle][0] * 0.5f * dt;
    t += (ambient - t) * cooling + heating;
    const float glow = std::clamp((t - kGlowStart) * kGlowPerKelvin, 0.0f, 1.0f);
    graphics_.SetWheelGlow(axle * 2, glow);
    graphics_.SetWheelGlow(axle * 2 + 1, glow);
  }
}

float Vehicle::GetBrakeGlow(int wheel) const { return graphics_.GetWheelRecord(wheel & 3).glowLevel; }

void Vehicle::UpdateSmokeLevels() {
  const float r = revLimit_ > 0.0f ? engineSpeed_ / revLimit_ : 0.0f;
  const float load = r * r * r * throttle_ * 0.5f;
  VehicleGraphics::VisualState& visual = graphics_.GetVisualState();
  for (int i = 0; i < 3; ++i) {
    smokeLevels_[i] = smokeMarks_[i] == kEngineLoadSmoke ? load : smokeMarks_[i];
    visual.bodyValue[2 - i] = smokeLevels_[i];
  }
}

void Vehicle::UpdateWear(double interval) {
  const float dt = static_cast<float>(interval);
  const int id = OwnerId();
  VehicleStatus* status = owner_ != nullptr ? &owner_->GetStatus() : nullptr;
  const auto out = [status](int reason) {
    if (status != nullptr && status->outReason == 0) status->outReason = reason;
  };
  // 1-2. Fuel and mass.
  if (fuel_ > 0.0f) {
    fuel_ -= engineSpeed_ * fuelUse_ * throttle_ * dt;
    if (fuel_ <= 0.0f) {
      fuel_ = 0.0f;
      out(kOutFuel);
    }
  }
  mass_ = MassWithFuel(emptyMass_, fuel_);
  inverseMass_ = mass_ > 0.0f ? 1.0f / mass_ : 0.0f;
  // 3. Tyre wear while moving.
  const float speedSq = LengthSquared(velocity_);
  if (speedSq > 1.0f) {
    float traction = 0.0f;
    for (const SimpleWheel& wheel : wheels_) traction += wheel.frictionScale;
    const PlayerFile& profile = GetPlayerFile();
    const float multiplier = static_cast<float>(profile.game.tireWearMultiplier[0].Get());
    for (SimpleWheel& wheel : wheels_) {
      if (!(wheel.load > 0.0f)) continue;
      const float loss = (1.0f - traction * 0.2325f) * wheel.load * wheel.wearRate * multiplier * dt;
      wheel.wear = std::max(wheel.wear - loss, kWearFloor);
    }
  }
  // 4. Effective grip from the wetness where the car runs (the weather's table by its
  // distance from the racing line), the wear, the scale and the track's grip.
  const Weather& weather = GetWeather();
  const float wet = WetnessAtCar();
  const float trackGrip = weather.GetDryGrip() + (weather.GetWetGrip() - weather.GetDryGrip()) * wet;
  for (SimpleWheel& wheel : wheels_) {
    wheel.grip = (wheel.dryGrip + (wheel.wetGrip - wheel.dryGrip) * wet) * wheel.wear * performanceScale_ * trackGrip;
  }
  // 5. The model refreshed now and then, at jittered times.
  Random& random = GetSimulationRandom();
  // The field tick's own time, never the frame's: frames of another length end between the
  // ticks elsewhere, and a refresh (with its draw from the simulation stream) that came a
  // second sooner or later at one frame rate parted the race from the same seed's at another.
  const double now = GetDynMan().GetFieldTime();
  if (std::fabs(now - static_cast<double>(lastRefresh_)) > kRefreshInterval) {
    lastRefresh_ = static_cast<float>(now + 2.0 * random.DrawSigned());
    ++modelRefreshes_;
    RefreshPlanningTables(0);
  }
  // 6. Failures.
  const Game& game = GetGame();
  if (game.GetSessionPhase() <= 4 || game.GetSession() == kQualifyingSession) return;
  // The car a player drives never fails; the player's slot of a field of computer cars does.
  if (owner_ != nullptr && owner_->IsDrivenByPlayer()) return;
  if (status != nullptr && status->IsPhaseTen() && speedSq < 900.0f) return;
  const int option = GetMechanicalFailureOption();
  const auto hook = [](int code) { LogCall("Commentary::OnVehicleEvent", code); };
  for (int i = 0; i < 5; ++i) {
    float& timer = failureTimes_[i];
    if (timer < 0.0f) continue;
    const float held = timer;
    timer -= dt;
    if (!(timer < 0.0f)) continue;
    switch (i) {
      case 0: {  // engine
        if (engineSpeed_ < revLimit_ * 0.5f) {
          timer = held == kFailNow ? kFailNow : 0.0f;
          break;
        }
        const bool clean = smokeMarks_[0] == 0.0f && smokeMarks_[1] == 0.0f && smokeMarks_[2] == 0.0f;
        const float p = clean ? random.DrawUniform() : 1.0f;
        if (clean && p < 0.5f) {
          ScaleTorque(0.9f);
          if (p < 0.3f) {
            smokeMarks_[0] = kEngineLoadSmoke;
            timer = p * 1000.0f;
          } else if (p < 0.4f) {
            smokeMarks_[1] = kEngineLoadSmoke;
            timer = (p - 0.3f) * 450.0f;
          } else {
            smokeMarks_[2] = kEngineLoadSmoke;
            timer = (p - 0.4f) * 50.0f;
          }
          if (option == 3) timer = std::min(timer, 60.0f);
          if (damageState_ == 0) damageState_ = 1;
          break;
        }
        KillEngine(held == kFailNow);
        out(kOutEngine);
        hook(0);
        break;
      }
      case 1:  // brakes
        if (brake_ == 0.0f || speedSq < 100.0f) {
          timer = 0.0f;
          break;
        }
        brakeCoefficient_[random.DrawSigned() <= 0.6f ? 0 : 1] *= 0.03125f;
        damageState_ = 2;
        out(kOutBrakes);
        hook(1);
        break;
      case 2:  // gearbox
        if (engineSpeed_ < revLimit_ * 0.5f) {
          timer = 0.0f;
          break;
        }
        gearboxStuck_ = 1;
        if (damageState_ == 0) damageState_ = 1;
        out(kOutGearbox);
        hook(2);
        break;
      case 3:  // suspension
        if (speedSq < 100.0f) {
          timer = 0.0f;
          break;
        }
        wheels_[random.Below(4)].suspensionOffset += 0.05f;
        suspensionFailed_ = 1;
        damageState_ = 2;
        out(kOutSuspension);
        hook(3);
        break;
      default: {  // tyre
        const int wheel = static_cast<int>(random.Below(4));
        // Half of any wear lies below the floor: the failed tyre ends on it, never under it
        // (the next wear step would otherwise lift it back up, or a standing car keep it).
        wheels_[wheel].wear = std::max(wheels_[wheel].wear * 0.5f, kWearFloor);
        if (owner_ != nullptr) {
          LogCall("Driver::HandleRaceEvent", id);
          owner_->HandleRaceEvent(kTyreFailureEvent, wheel);
        }
        hook(4);
        break;
      }
    }
  }
}

void Vehicle::ScaleTorque(float factor) {
  if (!speedPlanning_) return;
  float* t = speedPlanning_.get();
  for (int i = 0; i < torquePoints_ * 2; ++i) t[i] *= factor;
}

void Vehicle::KillEngine(bool collision) {
  Random& random = GetSimulationRandom();
  const bool loadSmoke = smokeMarks_[0] == kEngineLoadSmoke || smokeMarks_[1] == kEngineLoadSmoke ||
                         smokeMarks_[2] == kEngineLoadSmoke;
  if (!loadSmoke && (!collision || random.DrawSigned() > 0.3f)) {
    const float q = random.DrawUniform();
    if (q < 0.4f) {
      smokeMarks_[0] = kEngineLoadSmoke;
    } else if (q < 0.65f) {
      smokeMarks_[1] = kEngineLoadSmoke;
    } else if (q < 0.9f) {
      smokeMarks_[2] = kEngineLoadSmoke;
    }
  }
  // The smoke that followed the load settles at a fixed level.
  if (smokeMarks_[0] == kEngineLoadSmoke) {
    smokeMarks_[0] = 1.0f - 0.3f * random.DrawUniform();
    const float v = random.DrawUniform();
    if (v < 0.2f) smokeMarks_[1] = v + 0.1f;
  } else if (smokeMarks_[1] == kEngineLoadSmoke) {
    smokeMarks_[1] = 1.0f - 0.3f * random.DrawUniform();
    const float v = random.DrawUniform();
    if (v < 0.2f) {
      smokeMarks_[0] = v + 0.1f;
    } else if (v < 0.8f) {
      smokeMarks_[2] = 1.0f - 0.3f * random.DrawUniform();
    }
  } else if (smokeMarks_[2] == kEngineLoadSmoke) {
    smokeMarks_[2] = 1.0f - 0.3f * random.DrawUniform();
    smokeMarks_[1] = 1.0f - 0.3f * random.DrawUniform();
  }
  ScaleTorque(0.0f);
  damageState_ = 2;
}
