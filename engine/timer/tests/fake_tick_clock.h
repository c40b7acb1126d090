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
