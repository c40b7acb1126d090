// SharedTelemetry: the player car's values in the shared telemetry page every frame.
// Collaborators: DynMan (the player slot, the car count), the full model (HDVehicle), the race
// status, race control's lap limit and clock, the Game's session stage.
#include "replay/shared_telemetry.h"

#include <cmath>
#include <cstdlib>

#include "dynamics/hdvehicle.h"
#include "race/race_control.h"
#include "race/steward.h"
#include "race/vehicle_status.h"
#include "shell/game.h"
#include "shell/trace_log.h"
#include "vehicles/dynman.h"
#include "vehicles/vehicle.h"
#include "vehicles/vehicle_slot.h"

namespace tp = telemetry_page;

SharedTelemetry& GetSharedTelemetry() {
  static SharedTelemetry manager;
  return manager;
}

SharedTelemetry::~SharedTelemetry() { Destroy(); }

std::string SharedTelemetry::PageName() {
  const char* name = std::getenv(tp::kNameVariable);
  return os::SharedMemoryObjectName(name != nullptr && *name != '\0' ? name : tp::kDefaultName);
}

void SharedTelemetry::Create() {
  Destroy();
  const std::string name = PageName();
  if (!page_.Create(name.c_str(), tp::kPageSize, tp::kMode)) {
    TRACE(1, "Telemetry page %s cannot be created; the game runs without it", name.c_str());
    return;
  }
  objectName_ = name;
  // A page left by a game that was killed may stand in the middle of a write.
  tp::SetSequence(page_.GetView(), 0);
  Reset();
}

void SharedTelemetry::Reset() {
  if (!page_.HasView()) return;
  tp::Publish(page_.GetView(), tp::UnsetFrame());
}

void SharedTelemetry::Fill() {
  if (!page_.HasView()) return;
  const TelemetryCar car = GatherPlayerCar();
  tp::Publish(page_.GetView(), car.present ? BuildFrame(car) : tp::UnsetFrame());
}

void SharedTelemetry::Destroy() {
  if (!page_.HasView()) return;
  page_.Close();
  os::SharedMemory::Unlink(objectName_.c_str());
  objectName_.clear();
}

namespace {

// A value that is available never reads exactly -1.0 on the page, which means "not available".
void SetAvailable(tp::Frame& f, int offset, float v) {
  if (v == -1.0f) {
    f.SetBits(offset, tp::kNotMinusOneBits);
  } else {
    f.SetFloat(offset, v);
  }
}

float Celsius(double kelvin) { return static_cast<float>(kelvin - SharedTelemetry::kKelvinOffset); }

}  // namespace

tp::Frame SharedTelemetry::BuildFrame(const TelemetryCar& car) {
  tp::Frame f = tp::UnsetFrame();
  f.SetFloat(tp::kEngineSpeed, car.engineSpeed);
  f.SetFloat(tp::kMaxEngineSpeed, car.maxEngineSpeed);
  f.SetFloat(tp::kFuel, car.fuel);
  f.SetFloat(tp::kTankCapacity, car.tankCapacity);
  const double vx = car.velocity[0], vy = car.velocity[1], vz = car.velocity[2];
  f.SetFloat(tp::kSpeed, static_cast<float>(std::sqrt(vx * vx + vy * vy + vz * vz)));
  f.SetInt(tp::kSessionLaps, car.sessionLaps == race::kNoLapLimit ? -1 : car.sessionLaps);
  f.SetInt(tp::kLapsCompleted, car.lapsCompleted);
  f.SetFloat(tp::kBestLap, car.bestLap);
  f.SetFloat(tp::kLastLap, car.lapsCompleted >= 1 ? car.lastLap : -1.0f);
  const bool lapClock = car.timingState == VehicleStatus::kTiming && car.sinceLapStart >= 0.0f && !car.finished &&
                        !car.inPitLane && car.sessionPhase >= kLapClockStage;
  f.SetFloat(tp::kCurrentLap, lapClock ? car.sinceLapStart : -1.0f);
  f.SetInt(tp::kPlace, car.place);
  f.SetInt(tp::kCarCount, car.carCount);
  f.SetFloat(tp::kGear, static_cast<float>(car.gear));
  for (int i = 0; i < 3; ++i) {
    f.SetFloat(tp::kPosition + 4 * i, car.position[i]);
    f.SetFloat(tp::kPositionAgain + 4 * i, car.position[i]);
    f.SetFloat(tp::kVelocity + 4 * i, car.velocity[i]);
  }
  if (car.isPlayer) {
    SetAvailable(f, tp::kFuelPressure, static_cast<float>(car.fuelPressure));
    SetAvailable(f, tp::kWaterTemperature, Celsius(car.waterKelvin));
    SetAvailable(f, tp::kOilTemperature, Celsius(car.oilKelvin));
    SetAvailable(f, tp::kOilPressure, static_cast<float>(car.oilPressure));
    for (int w = 0; w < 4; ++w) {
      for (int k = 0; k < 3; ++k) f.SetFloat(tp::kTyreTemperatures + 4 * (3 * w + k), Celsius(car.tyreKelvin[w][k]));
    }
    f.SetInt(tp::kStatus, car.status);
  }
  return f;
}

TelemetryCar SharedTelemetry::GatherPlayerCar() {
  TelemetryCar car;
  DynMan& dyn = GetDynMan();
  VehicleSlot* slot = dyn.GetListEntry(dyn.GetPlayerIndex());
  if (slot == nullptr || slot->GetVehicle().GetControlMode() == kModeUnused) return car;
  car.present = true;
  const Vehicle& v = slot->GetVehicle();
  const VehicleStatus& status = slot->GetStatus();
  car.engineSpeed = v.GetEngineSpeed();
  car.maxEngineSpeed = v.GetRevLimit();
  car.fuel = v.GetFuel();
  car.tankCapacity = v.GetTankCapacity();
  const Vec3f& p = v.GetPosition();
  const Vec3f& u = v.GetVelocity();
  car.position[0] = p.x, car.position[1] = p.y, car.position[2] = p.z;
  car.velocity[0] = u.x, car.velocity[1] = u.y, car.velocity[2] = u.z;
  car.sessionLaps = GetSteward().GetLapLimit();
  car.lapsCompleted = status.laps;
  car.bestLap = status.bestLap;
  car.lastLap = status.laps >= 1 ? status.GetLapTime(status.laps - 1) : -1.0f;
  car.timingState = status.GetTimingState();
  car.sinceLapStart = race::Now() - status.GetLapStart();
  car.finished = status.finishState != VehicleStatus::kRunning;
  car.inPitLane = v.GetPitLaneFlag() != 0;
  car.sessionPhase = GetGame().GetSessionPhase();
  car.place = status.GetPlace();
  car.carCount = dyn.GetVehicleCount();
  car.gear = v.GetGear();
  const HDVehicle& model = GetHDVehicle();
  car.isPlayer = slot->IsPlayer() && model.IsBuilt() && model.GetBuiltFor() == slot;
  if (car.isPlayer) {
    car.status = status.GetStatusWord();
    car.fuelPressure = model.GetFuelPressure();
    const HDVehicle::Powertrain& power = model.GetPowertrain();
    car.oilPressure = power.oilPressure;
    car.waterKelvin = power.water;
    car.oilKelvin = power.oil;
    for (int w = 0; w < 4; ++w) {
      for (int k = 0; k < 3; ++k) car.tyreKelvin[w][k] = model.GetWheel(w).treadTemps[k];
    }
  }
  return car;
}
