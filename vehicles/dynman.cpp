// DynMan, least form: every call the lifecycle makes, with no work yet.
#include "vehicles/dynman.h"

#include <algorithm>

#include "shell/force_feedback.h"

DynMan& GetDynMan() {
  static DynMan manager;
  return manager;
}

void DynMan::Enter() {}
void DynMan::Setup() {}
void DynMan::Init() {}
void DynMan::Restart() {}
void DynMan::Update() {
  // ===== Force feedback: felt once per frame while it runs =====
  ForceFeedback& ffb = GetForceFeedback();
  if (ffb.IsRunning()) ffb.Update();
  // ===== End of force feedback =====
}
void DynMan::Post() {}
void DynMan::Exit() {}

// ===== Car values felt through force feedback =====
bool DynMan::HasPlayer() const { return false; }
void DynMan::GetFeltCarValues(FeltCarValues* out) const { *out = FeltCarValues(); }
// ===== End of felt car values =====

// ===== Vehicle slots ==============================================================
VehicleSlot* DynMan::GetSlot(int index) {
  if (index < 0 || index >= vehicleSlots.count) return nullptr;
  return &vehicleSlots.slot[index];
}

VehicleSlot* DynMan::GetPlayerSlot() {
  for (int i = 0; i < vehicleSlots.count; ++i) {
    if (vehicleSlots.slot[i].IsPlayer()) return &vehicleSlots.slot[i];
  }
  return nullptr;
}

void DynMan::SetVehicleCount(int count) { vehicleSlots.count = std::clamp(count, 0, kMaxSlots); }
// ===== End of vehicle slots =====
