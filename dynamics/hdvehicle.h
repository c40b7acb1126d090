// HDVehicle: the one full physical car model, driven by the car in control mode 0.
// Least form: the reset, build and step calls and what they were given; the dynamics
// subsystem puts the real model here.
#pragma once

class VehicleSlot;

class HDVehicle {
 public:
  void Reset() {
    built_ = nullptr;
    ++resets_;
  }
  void Build(VehicleSlot& slot) { built_ = &slot; }
  void Step(double t) {
    lastStep_ = t;
    ++steps_;
  }
  // The slot built for, null after a reset.
  VehicleSlot* GetBuiltFor() const { return built_; }
  long GetStepCount() const { return steps_; }
  int GetResetCount() const { return resets_; }

 private:
  VehicleSlot* built_ = nullptr;
  double lastStep_ = 0.0;
  long steps_ = 0;
  int resets_ = 0;
};

HDVehicle& GetHDVehicle();
