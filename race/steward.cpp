// Steward, least form: every call the lifecycle makes, with no work yet.
#include "race/steward.h"

#include "ai/ai_db.h"
#include "vehicles/vehicle_slot.h"

Steward& GetSteward() {
  static Steward manager;
  return manager;
}

void Steward::Setup() {}
void Steward::Init() {}
void Steward::Restart() {}
void Steward::Update() {}
void Steward::Post() {}

// ===== Session changes =====
void Steward::ResetForPhase() {}
// ===== End of session changes =====

// ===== Start places =====
bool Steward::GetStartPosition(const VehicleSlot& slot, Vec3f* position, Mat3f* orientation) const {
  const TrackSpot spot = GetAIDatabase().GetGridSpot(slot.GetStatus().GetStartPlace());
  *position = spot.position;
  *orientation = spot.orientation;
  return false;
}
// ===== End of start places =====
