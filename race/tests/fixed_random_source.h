// Time readings for the random generators that depend on the seed alone, so a seeded stream
// repeats in a test: a fixed tick count and a counter that advances like a processor's.
#pragma once

#include <cstdint>

#include "shell/random.h"

class FixedRandomSource : public RandomSource {
 public:
  explicit FixedRandomSource(uint32_t seed) : seed_(seed), counter_(seed * 0xD1B54A32D192ED03ull) {}
  uint32_t TickCount() override { return seed_; }
  uint64_t TimeStampCounter() override { return counter_ += 0x9E3779B97F4A7C15ull; }

 private:
  uint32_t seed_;
  uint64_t counter_;
};
