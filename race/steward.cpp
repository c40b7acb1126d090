// Steward, least form: every call the lifecycle makes, with no work yet.
#include "race/steward.h"

#include "ai/ai_db.h"
#include "shell/game.h"
#include "vehicles/vehicle_slot.h"

namespace {
constexpr int kQualifySession = 5;
constexpr int kRaceSession = 7;
constexpr int kWalkthroughPhase = 2;
constexpr int kCountdownPhase = 4;
}  // namespace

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
  const Game& game = GetGame();
  const int session = game.GetSession(), phase = game.GetSessionPhase();
  if (session == kQualifySession && !slot.IsPlayer()) {
    const TrackSpot spot = GetAIDatabase().GetGridSpot(1);
    *position = spot.position;
    *orientation = spot.orientation;
    return false;
  }
  if (session == kRaceSession && phase >= kWalkthroughPhase && phase <= kCountdownPhase) {
    GetGridStartPosition(slot, position, orientation);
    return false;
  }
  GetGarageStartPosition(slot, position, orientation);
  return true;
}

void Steward::GetGridStartPosition(const VehicleSlot& slot, Vec3f* position, Mat3f* orientation) const {
  const TrackSpot spot = GetAIDatabase().GetGridSpot(slot.GetStatus().GetStartPlace());
  *position = spot.position;
  *orientation = spot.orientation;
}

void Steward::GetGarageStartPosition(const VehicleSlot& slot, Vec3f* position, Mat3f* orientation) const {
  VehicleSlot& car = const_cast<VehicleSlot&>(slot);
  if (car.GetPitSpotIndex() < 0) car.AssignGarageIndex();  // a car without a pit index gets one first
  const TrackSpot spot = GetAIDatabase().GetGarageSpot(car.GetPitSpotIndex());
  *position = spot.position;
  *orientation = spot.orientation;
}
// ===== End of start places =====
