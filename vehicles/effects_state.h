// The effects state of a car: what its wheels, brakes, engine and sparks show, packed by
// the car's graphics into 18 bytes (or their first 6 when there is no engine smoke and no
// spark) and sent to peers and the replay as race event class 2 type 2. This is the
// receiving side: the record decoded into levels.
#pragma once

#include <cstdint>

#include "engine/math/math_types.h"

struct EffectsState {
  static constexpr int kShortSize = 6;
  static constexpr int kFullSize = 18;
  static constexpr uint32_t kSparkMask = (1u << 17) - 1;  // emitters 0-16

  float skid[4] = {};    // 0..1 in sevenths
  float smoke[4] = {};   // 0..1 in sevenths
  int group[4] = {};     // surface-reaction group, taken x 8 (0, 8, 16, 24)
  float glow[4] = {};    // brake glow, 0..1 in fifteenths
  float engineSmoke[3] = {};  // emitter 0 in thirds, 1 and 2 in sevenths
  int sparkKind = 0, sparkVariant = 0;
  uint32_t sparkMask = 0;
  Vec3f sparkVelocity;  // m/s in sixty-fourths
};

// Decodes a 6- or 18-byte record. Any other size is refused with a level-1 trace (false,
// `out` untouched); spark-mask bits above emitter 16 are ignored.
bool DecodeEffectsState(const uint8_t* data, int size, EffectsState* out);
// The length a packed 18-byte record goes out with: 6 when byte 6 and bytes 8-11 are zero.
int EffectsStateLength(const uint8_t record[EffectsState::kFullSize]);
