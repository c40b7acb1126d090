// Field selection, least form: places from the grid order over DynMan's cars.
#include "race/field_selector.h"

#include <algorithm>
#include <vector>

#include "race/vehicle_status.h"
#include "vehicles/dynman.h"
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
