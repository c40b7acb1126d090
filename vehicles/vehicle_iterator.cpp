// The cursor over the session's cars.
#include "vehicles/vehicle_iterator.h"

#include "vehicles/dynman.h"

int VehicleIterator::First() {
  DynMan& dyn = GetDynMan();
  if (dyn.GetVehicleCount() > 0) {
    cursor_ = 0;
    return dyn.GetListEntry(0)->GetSlotId();
  }
  cursor_ = dyn.GetPaceCarCount() > 0 ? DynMan::kPaceCarSlot : kEnd;
  return cursor_;
}

int VehicleIterator::Next() {
  DynMan& dyn = GetDynMan();
  ++cursor_;
  // The cursor counts list positions, not slot ids: with 3 cars it steps 0, 1, 2, and the step to
  // 3 jumps to the pace car's slot.
  if (cursor_ >= dyn.GetVehicleCount() && cursor_ < DynMan::kPaceCarSlot) {
    cursor_ = DynMan::kPaceCarSlot;
    return cursor_;
  }
  // Holding the cursor at kEnd keeps AtEnd() true however often Next is called again.
  if (cursor_ >= kEnd) {
    cursor_ = kEnd;
    return kEnd;
  }
  if (cursor_ == DynMan::kPaceCarSlot) return cursor_;
  return dyn.GetListEntry(cursor_)->GetSlotId();
}
