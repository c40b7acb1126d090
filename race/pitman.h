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

  // ===== Cars on pit road (least form: the calls are counted and noted) =====
  // A car entered pit lane 1 from the main path (entering true) or left it.
  void SetVehicleSlot(int slotId, bool entering) {
    ++slotCalls_;
    lastSlot_ = slotId;
    lastEntering_ = entering;
  }
  int GetSlotCallCount() const { return slotCalls_; }
  int GetLastSlot() const { return lastSlot_; }
  bool GetLastEntering() const { return lastEntering_; }

 private:
  int slotCalls_ = 0;
  int lastSlot_ = -1;
  bool lastEntering_ = false;
  // ===== End of cars on pit road =====
};

PitMan& GetPitMan();
