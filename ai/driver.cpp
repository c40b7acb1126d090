// The AI driver part, least form.
#include "ai/driver.h"

void Driver::SetOwner(VehicleSlot* slot) {
  driverOwner_ = slot;
  vehicle_.SetOwner(slot);
  status_.SetOwner(slot);
}

void Driver::SetSlotId(int id) { status_.SetSlotId(id); }

void Driver::ForgetVehicle(VehicleSlot* slot) {
  if (target_ == slot) target_ = nullptr;
}
