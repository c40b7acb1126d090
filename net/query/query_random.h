// The query code's own random generator: the minimal standard generator
// x' = 16807 x mod (2^31 - 1). It keeps one stream for the whole query code (the machine
// identifier, the reporting instance keys) apart from the game's generators.
#pragma once

#include <cstdint>

namespace query {

class Random {
 public:
  // A seed of 0 becomes 1; any other is masked to 31 bits.
  static void Seed(uint32_t seed);
  // The next value, 1 .. 2^31 - 2.
  static uint32_t Next();
  // Next() mod (hi - lo) + lo; lo when hi <= lo.
  static int Range(int lo, int hi);
  // The generator's current value, so that a caller (a test) can put it back.
  static uint32_t Current();
  // One step of the generator, computed by 16-bit halves so that no product overflows.
  static uint32_t Step(uint32_t x);
};

}  // namespace query
