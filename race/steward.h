// Steward: race control (start, flags, cautions, restarts, results).
// Least form: the lifecycle calls with no work yet; the race-control subsystem puts the real
// Steward here.
#pragma once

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
};

Steward& GetSteward();
