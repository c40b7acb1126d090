// Field selection, least form: places from the grid order over DynMan's cars and the
// pace car's set-up.
#include "race/field_selector.h"

#include <algorithm>
#include <vector>

#include "net/netcomm.h"
#include "race/vehicle_status.h"
#include "replay/replay.h"
#include "vehicles/dynman.h"
#include "vehicles/vehicle_list.h"
#include "vehicles/vehicle_slot.h"

void AssignPlacesFromGrid() {
  DynMan& dyn = GetDynMan();
  std::vector<VehicleStatus*> cars;
  for (int i = 0; i < dyn.GetVehicleCount(); ++i) cars.push_back(&dyn.GetSlot(i)->GetStatus());
  std::stable_sort(cars.begin(), cars.end(), [](const VehicleStatus* a, const VehicleStatus* b) {
    return a->GetGridValue() < b->GetGridValue();
  });
  for (size_t i = 0; i < cars.size(); ++i) cars[i]->SetPlace(static_cast<int>(i) + 1);
}

void FieldSelector::SetupPaceCar() {
  VehicleSlot* paceCar = GetDynMan().GetSlotById(DynMan::kPaceCarSlot);
  const NetComm& net = GetNetComm();
  int mode = kModeSimplified;
  if (GetReplay().IsPlayingBack()) {
    mode = kModeReplay;
  } else if (net.IsNetworkGame() && !net.IsHost()) {
    mode = kModeNetworked;
  }
  paceCar->GetVehicle().SetControlMode(mode, 0);
  paceCar->SetSlotId(DynMan::kPaceCarSlot);
  // The pace car's entry is the definition described as "pace car".
  const int definition = GetVehicleList().FindByDescription("pace car");
  if (definition >= 0) paceCar->SetDefinition(definition);
}
