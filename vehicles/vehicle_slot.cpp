// VehicleSlot, least form: garage indices from the place; no car to move yet.
#include "vehicles/vehicle_slot.h"

void VehicleSlot::MoveToStart(int /*flag*/) {}

void VehicleSlot::AssignGarageIndex() {
  garageIndex_ = status_.GetPlace() - 1;
  pitIndex_ = status_.GetPlace() - 1;
}
