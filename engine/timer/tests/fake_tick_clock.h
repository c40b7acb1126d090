// A clock for tests that moves only when told, in microsecond ticks.
#pragma once

#include <cstdint>

#include "engine/timer/tick_clock.h"

struct FakeTickClock : TickClock {
  uint64_t ticks = 100000000;  // 100 s: a real counter never reads 0
  uint64_t Frequency() const override { return 1000000; }
  uint64_t ReadCounter() const override { return ticks; }
  uint64_t ReadTimeStamp() const override { return ticks; }
  void Advance(double seconds) { ticks += uint64_t(seconds * 1e6 + 0.5); }
};

// A clock that moves on by a fixed step at every reading: a timer on it measures exactly one
// step between two readings, as a game frame of that length would.
struct SteppingTickClock : TickClock {
  explicit SteppingTickClock(double stepSeconds) : step(uint64_t(stepSeconds * 1e6 + 0.5)) {}
  uint64_t step;
  mutable uint64_t ticks = 100000000;
  uint64_t Frequency() const override { return 1000000; }
  uint64_t ReadCounter() const override { return ticks += step; }
  uint64_t ReadTimeStamp() const override { return ticks; }
};
