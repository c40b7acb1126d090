// Counting what the effects manager emitted in a harness run.
#pragma once

#include "presentation/specialfx.h"

namespace harness {

// The live particles of every reaction of a kind born at or after `since`.
inline int BornSince(int kind, double since) {
  SpecialFX& fx = GetSpecialFX();
  int n = 0;
  for (int i = 0; i < fx.GetReactionCount(); ++i) {
    TerrainReaction* r = fx.GetReaction(i);
    if (r->kind != kind) continue;
    for (int k = 0; k < r->liveCount; ++k) n += r->LiveState(k).birth >= since ? 1 : 0;
  }
  return n;
}

}  // namespace harness
