// The harness's scripted drivers over a whole field: the race-control races hand the cars
// to them at the green, each keeping the side of the track it stands on.
#pragma once

#include <vector>

#include "tests/harness/scripted_driver.h"

namespace harness {

class ScriptedField {
 public:
  // Takes the cars of slots 0 .. cars-1 from their own drivers (scripted control) and gives
  // each a scripted driver in the lane 3 m to the side of the centre line it stands on.
  ScriptedField(const track::TrackDescription& track, int cars);

  // One frame of driving for every car of the field.
  void Drive(double dt);

 private:
  std::vector<ScriptedDriver> drivers_;
};

}  // namespace harness
