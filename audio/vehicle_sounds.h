// VehicleSounds: a car's engine, tyre and event sounds.
// Least form: the set-up, stop and release calls the car services make; the audio
// subsystem puts the real car sounds here.
#pragma once

#include "engine/math/math_types.h"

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
  // The engine's speed range (rad/s) the engine sounds are pitched over.
  void UpdateEngineRange(float maximum, float minimum) {
    engineMax_ = maximum;
    engineMin_ = minimum;
  }
  float GetEngineMax() const { return engineMax_; }
  float GetEngineMin() const { return engineMin_; }
  // Where the exhaust sits in the car (body frame).
  void SetExhaustPoint(const Vec3f& point) { exhaust_ = point; }
  const Vec3f& GetExhaustPoint() const { return exhaust_; }
  // The gear-change sound of a car without the full model.
  void PlayShiftSound(bool up) { ++(up ? upshifts_ : downshifts_); }
  int GetShiftSoundCount(bool up) const { return up ? upshifts_ : downshifts_; }
  // The car's sounds start afresh (a race event); least form: counted.
  void Reset() { ++resets_; }
  int GetResetCount() const { return resets_; }

 private:
  VehicleSlot* owner_ = nullptr;
  bool ready_ = false;
  int stops_ = 0;
  float engineMax_ = 0.0f, engineMin_ = 0.0f;
  Vec3f exhaust_;
  int upshifts_ = 0, downshifts_ = 0;
  int resets_ = 0;
};
