// What the effects manager's emitters keep for each car slot: per wheel the surface
// reactions and the skid marks, the car's engine smoke and its body spray. The car's effects
// pass sets the strengths and hands the records to the emitters; a car built for a session
// starts afresh.
#pragma once

#include "presentation/effects_records.h"

class Vehicle;

struct CarEmitters {
  static constexpr int kSlots = 16;
  WheelEffects wheels[4];
  SkidEffects skids[4];
  SmokeEffects smoke;
  WheelEffects bodySpray;  // the body's spray (its spray strength only)
  long sparkBursts = 0;  // spark bursts handed to the spark reaction
  long bodySprays = 0;   // body-spray emissions handed to a material's reactions
};

// The records of car slot `slot`; null outside 0 .. kSlots - 1.
CarEmitters* GetCarEmitters(int slot);
void ResetCarEmitters(int slot);
// The effects pass's emissions of `car` handed to the effects manager's emitters.
void EmitCarEffects(Vehicle& car);
