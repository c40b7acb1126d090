// Steward: race control (start, flags, cautions, restarts, results).
// Least form: the lifecycle calls with no work yet; the race-control subsystem puts the real
// Steward here.
#pragma once

#include "engine/math/math_types.h"

class VehicleSlot;

class Steward {
 public:
  void Setup();
  void Init();
  void Restart();
  void Update();
  void Post();

  // ===== Session changes (least form) =====
  // Resets the per-phase state (session phases 0, 2, 4 and 5).
  void ResetForPhase();
  // ===== End of session changes =====

  // ===== Start places (least form) =====
  // The car's start place, true when it is the car's pit stall: in a race during the
  // walkthrough, formation and countdown (phases 2 to 4) its grid spot; in qualifying grid
  // spot 1 for every car but the player's; otherwise its garage spot.
  bool GetStartPosition(const VehicleSlot& slot, Vec3f* position, Mat3f* orientation) const;
  // The AI database's grid spot of the car's starting place.
  void GetGridStartPosition(const VehicleSlot& slot, Vec3f* position, Mat3f* orientation) const;
  // The AI database's garage spot of the car's pit index and garage index.
  void GetGarageStartPosition(const VehicleSlot& slot, Vec3f* position, Mat3f* orientation) const;
  // ===== End of start places =====

  // ===== Pit road (least form) =====
  // Race control's pit-road speed limit in m/s (55 mph); permanent slow-car markers of the
  // AI waypoints read it through this address, so a change reaches them.
  const float* GetPitRoadSpeedLimit() const { return &pitRoadSpeedLimit_; }
  void SetPitRoadSpeedLimit(float limit) { pitRoadSpeedLimit_ = limit; }
  // ===== End of pit road =====

 private:
  float pitRoadSpeedLimit_ = 24.5872f;
};

Steward& GetSteward();
