// What a car keeps for the effects emitters: per wheel the contact record (strengths of the
// surface reactions and when each kind was last emitted) and the skid record (the last mark
// point, the half width, the mark strengths and the colours drawn last), per car the engine
// smoke record. The car's simulation sets the strengths; the emitters keep the memory.
#pragma once

#include <cstdint>

#include "engine/math/math_types.h"

// When and where one kind was emitted last for a wheel or a car.
struct EmissionMemory {
  double time = -1.0e30;
  Vec3f point;
};

// A wheel's contact with the ground as the surface emitters read it (strengths 0..1).
struct WheelEffects {
  float tireSmoke = 0.0f;
  float dust = 0.0f;
  float spray = 0.0f;
  EmissionMemory dustMemory;
  EmissionMemory tireSmokeMemory;
};

// A wheel's skid marks: strengths 0..1 of SKID, SOFTSKID and WETSKID marks, the wheel's
// half width and what the last segment ended with.
struct SkidEffects {
  static constexpr uint32_t kInvisible = 0xFFFFFF;  // alpha 0 white

  float skid = 0.0f;
  float softSkid = 0.0f;
  float wetSkid = 0.0f;
  float halfWidth = 0.1f;
  bool hasMark = false;  // lastPoint holds a mark point
  Vec3f lastPoint;
  bool hasCorners = false;  // lastCorners hold the end of the last segment
  Vec3f lastCorners[2];
  // A segment that drew nothing leaves its end's corners unworked: they are worked out from
  // its travel, normal and half width (the same sums) when a later segment starts from them.
  bool cornersPending = false;
  Vec3f pendingTravel, pendingNormal;
  float pendingHalfWidth = 0.0f;
  uint32_t lastColour[3] = {kInvisible, kInvisible, kInvisible};  // SKID, SOFTSKID, WETSKID
};

// A car's engine smoke (strengths 0..1) and when each kind was emitted last.
struct SmokeEffects {
  float whiteSmoke = 0.0f;
  float blackSmoke = 0.0f;
  float flames = 0.0f;
  EmissionMemory whiteMemory;
  EmissionMemory blackMemory;
  EmissionMemory flamesMemory;
};

// True when any of a smoke record's three strengths is not zero.
bool HasEffectStrength(float whiteSmoke, float blackSmoke, float flames);
inline bool HasEffectStrength(const SmokeEffects& s) { return HasEffectStrength(s.whiteSmoke, s.blackSmoke, s.flames); }
