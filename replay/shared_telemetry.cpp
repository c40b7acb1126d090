// SharedTelemetry: the player car's values in the shared telemetry page every frame.
// Collaborators: DynMan (the player slot, the car count), the full model (HDVehicle), the race
// status, race control's lap limit and clock, the Game's session stage, NetComm (whether this
// is a dedicated server).
#include "replay/shared_telemetry.h"

#include <cmath>
#include <cstdlib>
#include <cstring>

#include "dynamics/hdvehicle.h"
#include "net/netcomm.h"
#include "race/race_control.h"
#include "race/steward.h"
#include "race/vehicle_status.h"
#include "shell/game.h"
#include "shell/trace_log.h"
#include "vehicles/dynman.h"
#include "vehicles/vehicle.h"
#include "vehicles/vehicle_slot.h"

namespace tp = telemetry_page;

// Copies the player car's state into a named shared-memory page. Create claims the page; after
// that Fill gathers a TelemetryCar, turns it into a frame and hands it to Publish, through which
// Reset's unset frame goes too. Whether page_ holds an object decides if Publish, Reset, Fill and
// Destroy do anything. Publish alone advances the sequence counter, which stays even between
// calls.
SharedTelemetry& GetSharedTelemetry() {
  static SharedTelemetry manager;
  return manager;
}

SharedTelemetry::~SharedTelemetry() { Destroy(); }

std::string SharedTelemetry::PageName() {
  const char* name = std::getenv(tp::kNameVariable);
  // A variable that is set but empty counts as not set, so the default name is used.
  return os::SharedMemoryObjectName(name != nullptr && *name != '\0' ? name : tp::kDefaultName);
}

void SharedTelemetry::Create() {
  // Any page from an earlier Create goes first, so the object holds at most one, and the early
  // returns below leave it with none.
  Destroy();
  // A dedicated server drives no car of its own: it publishes no page, leaving the name to a
  // player's game on the same machine.
  if (GetNetComm().IsDedicatedServer()) {
    TRACE(2, "Telemetry page: none on a dedicated server");
    return;
  }
  const std::string base = PageName();
  const uint32_t user = os::SharedMemory::CurrentUser();
  // Names are tried in order from 1. A name that is refused moves the loop on to the next, while a
  // failed claim ends it.
  for (int n = 1; n <= tp::kMaxPages; ++n) {
    const std::string name = tp::NthPageName(base, n);
    const os::SharedMemory::Claim claim = page_.ClaimObject(name.c_str(), tp::kPageSize, tp::kMode, user);
    if (os::SharedMemory::Holds(claim)) {
      TRACE(2, "Telemetry page %s (%s)", name.c_str(), os::SharedMemory::ClaimName(claim));
      // Both must be set before Reset, whose Publish already counts: it writes 1, then the words,
      // then 2, so a newly claimed page shows 2.
      sequence_ = 0;
      writeFailed_ = false;
      Reset();
      return;
    }
    if (claim == os::SharedMemory::Claim::kFailed) {
      TRACE(1, "Telemetry page %s cannot be made (%s); the game runs without a page", name.c_str(),
            std::strerror(page_.GetError()));
      return;
    }
    // Another game of this user holding its page is the ordinary case of two games; only a
    // name taken by something else is worth the player's notice.
    if (claim == os::SharedMemory::Claim::kHeld) {
      TRACE(2, "Telemetry page %s %s: refused", name.c_str(), os::SharedMemory::ClaimName(claim));
    } else {
      TRACE(1, "Telemetry page %s %s: refused", name.c_str(), os::SharedMemory::ClaimName(claim));
    }
  }
  TRACE(1, "Telemetry page: %s and the %d names after it are all taken; the game runs without a page", base.c_str(),
        tp::kMaxPages - 1);
}

bool SharedTelemetry::Publish(const tp::Frame& frame) {
  if (!page_.HasObject()) return false;
  uint8_t bytes[tp::kPageSize];
  frame.ToBytes(bytes);
  // Three writes in this order, each its own system call: a reader never takes the words of a
  // write in progress for a whole frame (docs/telemetry-page.md).
  const auto counter = [](uint32_t value, uint8_t out[4]) {
    // Lowest byte first, whatever the machine's own byte order: 258 becomes 2, 1, 0, 0.
    for (int b = 0; b < 4; ++b) out[b] = static_cast<uint8_t>(value >> (8 * b));
  };
  uint8_t odd[4], even[4];
  counter(sequence_ + 1, odd);
  counter(sequence_ + 2, even);
  // With sequence_ at 6 this writes 7, the words from byte 4 on, then 8. The frame's own counter
  // word is skipped by the + 4. The && keeps the order and stops at the first write that fails.
  const bool ok = page_.Write(0, odd, 4) && page_.Write(4, bytes + 4, tp::kPageSize - 4) && page_.Write(0, even, 4);
  // Advances after a failure too, so sequence_ stays even and the next write again begins with an
  // odd number. Unsigned wrap-around keeps that parity.
  sequence_ += 2;
  // Fill runs every frame, so a lasting failure is logged once; a write that succeeds clears the
  // flag and the next failure is logged again.
  if (!ok && !writeFailed_) {
    TRACE(1, "Telemetry page %s cannot be written (%s)", page_.GetName().c_str(), std::strerror(page_.GetError()));
  }
  writeFailed_ = !ok;
  return ok;
}

void SharedTelemetry::Reset() {
  if (!page_.HasObject()) return;
  Publish(tp::UnsetFrame());
}

void SharedTelemetry::Fill() {
  // Publish makes the same test, but testing here spares the gathering when there is no page.
  if (!page_.HasObject()) return;
  const TelemetryCar car = GatherPlayerCar();
  Publish(car.present ? BuildFrame(car) : tp::UnsetFrame());
}

void SharedTelemetry::Destroy() {
  if (!page_.HasObject()) return;
  page_.RemoveAndClose();
}

namespace {

// A value that is available never reads exactly -1.0 on the page, which means "not available".
void SetAvailable(tp::Frame& f, int offset, float v) {
  // Water at 272.16 K comes to -1.0 degrees Celsius, which a reader would take for a missing
  // value; the replacement bits avoid that.
  if (v == -1.0f) {
    f.SetBits(offset, tp::kNotMinusOneBits);
  } else {
    f.SetFloat(offset, v);
  }
}

float Celsius(double kelvin) { return static_cast<float>(kelvin - SharedTelemetry::kKelvinOffset); }

}  // namespace

tp::Frame SharedTelemetry::BuildFrame(const TelemetryCar& car) {
  // Starting from the unset frame means a field not written below, such as the engine temperatures
  // of a car without the full model, reads as not available.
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
  // All five conditions must hold for the running lap time to show. A timed car 12.5 s into its
  // lap at stage 4 shows 12.5; the same car in the pit lane shows -1.
  const bool lapClock = car.timingState == VehicleStatus::kTiming && car.sinceLapStart >= 0.0f && !car.finished &&
                        !car.inPitLane && car.sessionPhase >= kLapClockStage;
  f.SetFloat(tp::kCurrentLap, lapClock ? car.sinceLapStart : -1.0f);
  f.SetInt(tp::kPlace, car.place);
  f.SetInt(tp::kCarCount, car.carCount);
  f.SetFloat(tp::kGear, static_cast<float>(car.gear));
  for (int i = 0; i < 3; ++i) {
    // Offsets are in bytes and each float takes 4, so the third component sits 8 bytes after the
    // first. The position goes to two places on the page.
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
      // Three floats per wheel, wheel after wheel: the centre value of wheel 2 is number 3 * 2 + 1
      // = 7, 28 bytes into the block.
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
  // An empty player slot or an unused vehicle returns the defaults, with present false, which Fill
  // turns into an unset frame.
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
  // Laps are numbered from 0: after 3 completed laps the last is number 2. The test keeps -1 from
  // being passed as a lap number before the first is done.
  car.lastLap = status.laps >= 1 ? status.GetLapTime(status.laps - 1) : -1.0f;
  car.timingState = status.GetTimingState();
  // Negative while the lap start still lies ahead of the clock; BuildFrame then shows no running
  // time.
  car.sinceLapStart = race::Now() - status.GetLapStart();
  car.finished = status.finishState != VehicleStatus::kRunning;
  car.inPitLane = v.GetPitLaneFlag() != 0;
  car.sessionPhase = GetGame().GetSessionPhase();
  car.place = status.GetPlace();
  car.carCount = dyn.GetVehicleCount();
  car.gear = v.GetGear();
  const HDVehicle& model = GetHDVehicle();
  // The model must have been built for this very slot, otherwise its pressures and temperatures
  // would be those of another car.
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
