// Fuzzes received and replayed car states: the bytes are cut into 144-byte records, each
// applied to a networked car (slot 1) and to a replayed car (slot 2) with the record's own
// header. Whatever arrives, both cars' pose and motion must stay finite.
#include <cmath>
#include <cstdint>
#include <cstring>

#include "race/event_record.h"
#include "shell/trace_log.h"
#include "vehicles/dynman.h"
#include "vehicles/vehicle.h"
#include "vehicles/vehicle_slot.h"

namespace {

void Require(bool ok) {
  if (!ok) __builtin_trap();
}

void RequireFinite(const Vec3f& v) { Require(std::isfinite(v.x) && std::isfinite(v.y) && std::isfinite(v.z)); }

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  static bool once = [] {
    GetTraceLog().SetErrorStream(std::fopen("/dev/null", "w"));
    DynMan& dyn = GetDynMan();
    dyn.ResetSlots();
    dyn.GetSlotById(1)->GetVehicle().SetControlMode(kModeNetworked, 0);
    dyn.GetSlotById(2)->GetVehicle().SetControlMode(kModeReplay, 0);
    return true;
  }();
  (void)once;
  DynMan& dyn = GetDynMan();
  VehicleSlot* slots[2] = {dyn.GetSlotById(1), dyn.GetSlotById(2)};
  for (size_t at = 0; at + EventRecord::kSize <= size; at += EventRecord::kSize) {
    EventRecord r;
    std::memcpy(r.Bytes(), data + at, EventRecord::kSize);
    for (VehicleSlot* slot : slots) {
      slot->ApplyRemoteState(r);
      const Vehicle& car = slot->GetVehicle();
      RequireFinite(car.GetPosition());
      RequireFinite(car.GetVelocity());
      RequireFinite(car.GetAngularVelocity());
      Require(std::isfinite(car.GetSteering()) && car.GetSteering() >= -1.0f && car.GetSteering() <= 1.0f);
      for (int w = 0; w < 4; ++w) Require(std::isfinite(car.GetWheel(w).spinAngle));
    }
  }
  return 0;
}
