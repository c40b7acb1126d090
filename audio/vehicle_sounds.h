// VehicleSounds: a car's engine, tyre and event sounds.
// Least form: the set-up, stop and release calls the car services make; the audio
// subsystem puts the real car sounds here.
#pragma once

class VehicleSlot;

class VehicleSounds {
 public:
  void SetOwner(VehicleSlot* owner) { owner_ = owner; }
  void Init() { ready_ = true; }
  // Silences every sound of the car (it stopped being driven during the frame loop).
  void Stop() { ++stops_; }
  void Release() { ready_ = false; }
  bool IsReady() const { return ready_; }
  int GetStopCount() const { return stops_; }

 private:
  VehicleSlot* owner_ = nullptr;
  bool ready_ = false;
  int stops_ = 0;
};
