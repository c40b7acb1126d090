// The dynamic-object manager, least form: the car rule of its update.
#include "vehicles/dyn_object_manager.h"

#include <algorithm>

#include "shell/call_log.h"
#include "vehicles/vehicle_slot.h"

DynObjectManager& GetDynObjectManager() {
  static DynObjectManager manager;
  return manager;
}

void DynObjectManager::RegisterCar(VehicleSlot* slot) {
  if (std::find(cars_.begin(), cars_.end(), slot) == cars_.end()) cars_.push_back(slot);
}

void DynObjectManager::UnregisterCar(VehicleSlot* slot) {
  cars_.erase(std::remove(cars_.begin(), cars_.end(), slot), cars_.end());
}

void DynObjectManager::Update(double t) {
  for (VehicleSlot* slot : cars_) {
    Vehicle& car = slot->GetVehicle();
    if (slot->IsPhysicsActive() || car.GetControlMode() == kModeNetworked) {
      LogCall("DynObjectManager:Vehicle::Step", slot->GetSlotId());
      car.Step(t);
    }
  }
}

void DynObjectManager::UpdateFrame(float gameClock) {
  ++frames_;
  for (VehicleSlot* slot : cars_) slot->GetVehicle().UpdateDrawing(gameClock);
}

void DynObjectManager::ApplyEvent(int /*kind*/, int slot, const uint8_t* /*state*/) {
  LogCall("DynObjectManager::ApplyEvent", slot);
}
