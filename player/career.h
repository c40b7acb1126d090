// The career, least form: the vehicle file of the car the player drives in the career
// (empty outside a career) and the current car's six multipliers of the full car model
// (grip, drag, downforce, air stream, torque shape, rev range), which the least career does
// not supply. The career subsystem keeps the real one here.
#pragma once

const char* GetCareerVehicleFile();
void SetCareerVehicleFile(const char* path);

class Career {
 public:
  static constexpr int kCarMultipliers = 6;
  // Copies the current car's multipliers into `out`; false (nothing written) when the
  // career supplies none.
  bool GetCarMultipliers(float out[kCarMultipliers]) const;
  // The multipliers the career supplies from now on; null: none (tests and tools).
  void SetCarMultipliers(const float* values);

 private:
  bool supplied_ = false;
  float values_[kCarMultipliers] = {};
};

Career& GetCareer();
