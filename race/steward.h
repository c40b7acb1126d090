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
  // The car's start place: the AI database's grid spot of its starting place. True when
  // the place is the car's pit stall, which the least form never gives.
  bool GetStartPosition(const VehicleSlot& slot, Vec3f* position, Mat3f* orientation) const;
  // ===== End of start places =====
};

Steward& GetSteward();
