// DynMan's cars as the replay recorder sees them: the in-use cars, then the pace car.
#include <cstring>

#include "presentation/vehgfx.h"
#include "replay/recorded_car.h"
#include "vehicles/dynman.h"
#include "vehicles/vehicle.h"
#include "vehicles/vehicle_definition.h"
#include "vehicles/vehicle_iterator.h"
#include "vehicles/vehicle_list.h"
#include "vehicles/vehicle_slot.h"

// Presents the occupied vehicle slots to the replay recorder through the RecordedCar interface.
// Gather walks the vehicle iterator and points the adapter kept for each slot id at its slot; the
// adapter then answers from that slot or from its graphics and definition. The adapters live in
// one static object, so the pointers handed out outlast the call, though a later Gather may
// repoint them.
std::string PathFileName(const std::string& path) {
  const size_t cut = path.find_last_of("\\/");
  return cut == std::string::npos ? path : path.substr(cut + 1);
}

namespace {

class SlotCar : public RecordedCar {
 public:
  const VehicleSlot* slot = nullptr;

  int GetSlotId() const override { return slot->GetSlotId(); }
  bool IsPlayer() const override { return slot->IsPlayer(); }
  void CaptureSample(float time, EventRecord& out) const override { slot->CaptureSample(time, out); }
  std::string GetDriverName() const override { return slot->GetDriverName(); }
  std::string GetVehicleFile() const override { return slot->GetVehicleFile(); }
  bool GetGraphicsEntry(std::string* name) const override {
    const VehicleDefinition* def = GetVehicleList().GetDefinition(slot->GetDefinitionIndex());
    if (def == nullptr) return false;
    char path[VehicleSlot::kPathSize * 2] = {};
    // On failure *name is left as it was, so the caller must go by the return value.
    if (!def->GetPaintSchemePath(slot->GetVehicle().GetGraphics().GetSchemeIndex(), path, sizeof path)) return false;
    *name = PathFileName(path);
    return true;
  }
  const PartSet* GetAppearance() const override {
    const VehicleGraphics& gfx = slot->GetVehicle().GetGraphics();
    return gfx.HasPartSet() ? &gfx.GetPartSet() : nullptr;
  }
};

class DynManCars : public RecordedCars {
 public:
  int Gather(const RecordedCar* out[kMaxCars]) override {
    int n = 0;
    VehicleIterator it;
    for (int id = it.First(); !it.AtEnd() && n < kMaxCars; id = it.Next()) {
      const VehicleSlot* slot = GetDynMan().GetSlotById(id);
      // The id also indexes cars_, so it must lie in 0 to kMaxCars - 1. A skipped id leaves no gap
      // in out, because n grows with stored cars alone.
      if (slot == nullptr || id < 0 || id >= kMaxCars) continue;
      cars_[id].slot = slot;
      out[n++] = &cars_[id];
    }
    return n;
  }

 private:
  SlotCar cars_[kMaxCars];
};

}  // namespace

RecordedCars& GetSessionCars() {
  static DynManCars cars;
  return cars;
}
