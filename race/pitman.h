// PitMan: pit road, pit stalls and pit crews.
// Least form: the lifecycle calls with no work yet; the race-control subsystem puts the real
// PitMan here.
#pragma once

class PitMan {
 public:
  void Init();
  void Restart();
  void Update();
  void Post();

  // ===== Session changes (least form) =====
  // Binds the pit stalls to the cars by place.
  void AssignPitStalls(int flag);
  // ===== End of session changes =====
};

PitMan& GetPitMan();
