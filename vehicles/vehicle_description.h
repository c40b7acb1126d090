// VehicleDescription and VehicleSetup: a car's physics description and garage setup as a
// car build reads them.
// Least form: only the simplified model's timing values, at defaults a test can change;
// the readers of the car files replace it.
#pragma once

class VehicleDescription {
 public:
  // What every new description starts with: "AIMinPassesPerTick" and
  // "AIRotationThreshold" (rad/s).
  struct Defaults {
    int aiMinPassesPerTick = 2;
    float aiRotationThreshold = 0.05f;
  };
  static Defaults& GetDefaults();

  VehicleDescription();

  // Reads a physics file, or with `setup` a setup file over it. Least form: nothing is
  // read; the defaults stand.
  bool Load(const char* path, bool setup);

  int aiMinPassesPerTick;
  float aiRotationThreshold;
};

class VehicleSetup {};
