// OnScreen, least form: every call the lifecycle makes, with no work yet.
#include "presentation/onscreen.h"

#include "ai/ai_db.h"
#include "race/vehicle_status.h"
#include "vehicles/dynman.h"
#include "vehicles/vehicle_slot.h"

namespace {
// A car of the session by its slot id, or null.
VehicleSlot* SessionCar(int id) {
  DynMan& dyn = GetDynMan();
  for (int i = 0; i < dyn.GetVehicleCount(); ++i) {
    VehicleSlot* slot = dyn.GetListEntry(i);
    if (slot != nullptr && slot->GetSlotId() == id) return slot;
  }
  return nullptr;
}
}  // namespace

OnScreen& GetOnScreen() {
  static OnScreen manager;
  return manager;
}

void OnScreen::Enter() {}
void OnScreen::Setup() {}
void OnScreen::Init() {}
void OnScreen::Restart() {}
void OnScreen::Update() {}
void OnScreen::Post() {}
void OnScreen::Exit() {}

int OnScreen::GetGap(int carA, int carB, float* seconds, int* laps) const {
  *seconds = 0.0f;
  *laps = 0;
  VehicleSlot* a = SessionCar(carA);
  VehicleSlot* b = SessionCar(carB);
  if (a == nullptr || b == nullptr) return 1;
  const int lapsA = a->GetStatus().laps, lapsB = b->GetStatus().laps;
  if (lapsA < lapsB) return 1;
  const float positionA = lapPosition_ != nullptr ? lapPosition_(carA) : a->GetVehicle().GetPathReferenceValue();
  const float positionB = lapPosition_ != nullptr ? lapPosition_(carB) : b->GetVehicle().GetPathReferenceValue();
  const bool behindOnLap = positionA < positionB;
  if (lapsA == lapsB) {
    *seconds = positionA - positionB;
  } else if (lapsA == lapsB + 1 && behindOnLap) {
    *seconds = GetAIDatabase().GetPathTotal() - positionB + positionA;
  } else {
    *laps = lapsA - lapsB - (behindOnLap ? 1 : 0);
  }
  return 0;
}
