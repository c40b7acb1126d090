// VehicleGraphics: the slot the car's race events are noted under.
#include "presentation/vehgfx.h"
#include "vehicles/vehicle_slot.h"

int VehicleGraphics::OwnerId() const { return owner_ != nullptr ? owner_->GetSlotId() : -1; }
