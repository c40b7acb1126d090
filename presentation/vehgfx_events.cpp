// VehicleGraphics: what the race events hand the car's graphics (impacts, the damage reset,
// pit repairs), noted under the car's slot.
#include <cstring>

#include "presentation/vehgfx.h"
#include "vehicles/vehicle_slot.h"

namespace {

float WordAsFloat(uint32_t word) {
  float f;
  std::memcpy(&f, &word, sizeof f);
  return f;
}

}  // namespace

int VehicleGraphics::OwnerId() const { return owner_ != nullptr ? owner_->GetSlotId() : -1; }

void VehicleGraphics::ApplyMotionValues(const float values[6], uint32_t word) {
  LogCall("VehicleGraphics::ApplyMotionValues", OwnerId());
  for (int i = 0; i < 6; ++i) motionValues_[i] = values[i];
  motionWord_ = word;
  AddImpact(WordAsFloat(word), Vec3f(values[0], values[1], values[2]), Vec3f(values[3], values[4], values[5]));
}

void VehicleGraphics::ApplyEventWord(uint32_t word) {
  LogCall("VehicleGraphics::ApplyEventWord", OwnerId());
  eventWord_ = word;
  AddRepairMark(WordAsFloat(word), 2);
}

void VehicleGraphics::ApplyRepair(uint32_t word) {
  LogCall("VehicleGraphics::ApplyRepair", OwnerId());
  repairWord_ = word;
  AddRepairMark(WordAsFloat(word), 1);
}
