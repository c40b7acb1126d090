// The AI driver part, least form.
#include "ai/driver.h"

#include <cfloat>

#include "vehicles/vehicle_slot.h"

void Driver::SetOwner(VehicleSlot* slot) {
  driverOwner_ = slot;
  vehicle_.SetOwner(slot);
  status_.SetOwner(slot);
}

void Driver::SetSlotId(int id) { status_.SetSlotId(id); }

void Driver::ForgetVehicle(VehicleSlot* slot) {
  if (target_ == slot) target_ = nullptr;
}

void Driver::FindPitSpotWaypoint() {
  pitSpotWaypoint_ = nullptr;
  pitLaneBranch_ = 1;
  AIDatabase& db = GetAIDatabase();
  if (driverOwner_ == nullptr || db.GetWaypointCount() == 0) return;
  if (driverOwner_->GetPitSpotIndex() < 0) driverOwner_->AssignGarageIndex();
  const int pitIndex = driverOwner_->GetPitSpotIndex();
  const int branch = db.GetFirstPitSpotBranch() + pitIndex;
  if (pitIndex < 0 || branch >= db.branchEnd) return;
  Vec3f spot, orientation;
  if (!db.GetPitSpot(pitIndex, &spot, &orientation)) return;
  float best = FLT_MAX;
  for (int i = 0; i < db.GetWaypointCount(); ++i) {
    const Waypoint* w = db.GetWaypoint(i);
    if (w == nullptr || w->branchId != branch) continue;
    const float d = DistanceSquared(w->position, spot);
    if (d < best) {
      best = d;
      pitSpotWaypoint_ = w;
    }
  }
  if (pitSpotWaypoint_ != nullptr) pitLaneBranch_ = pitSpotWaypoint_->pitLane;
}
