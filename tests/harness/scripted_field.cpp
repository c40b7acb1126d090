/*
 * Switches the cars to scripted control once, then drives them on every call; a driver's index in
 * the list is its car's slot id.
 */
#include "tests/harness/scripted_field.h"

#include "vehicles/dynman.h"
#include "vehicles/vehicle.h"
#include "vehicles/vehicle_slot.h"

namespace harness {

ScriptedField::ScriptedField(const track::TrackDescription& track, int cars) {
  DynMan& dyn = GetDynMan();
  for (int id = 0; id < cars; ++id) {
    VehicleSlot& slot = *dyn.GetSlotById(id);
    slot.SetScriptedControl(true);
    const Vec3f p = slot.GetVehicle().GetPosition();
    double s, t;
    track.Project(Vec3d(p.x, p.y, p.z), &s, &t);
    // A car exactly on the centre line (t = 0) gets lane -3; the driver keeps a reference to the
    // track, which must outlive the field.
    drivers_.emplace_back(track, t > 0 ? 3.0 : -3.0);
  }
}

void ScriptedField::Drive(double dt) {
  DynMan& dyn = GetDynMan();
  for (size_t id = 0; id < drivers_.size(); ++id) {
    drivers_[id].Drive(dyn.GetSlotById(static_cast<int>(id))->GetVehicle(), dt);
  }
}

}  // namespace harness
