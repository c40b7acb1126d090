// The tick sources behind the engine's stopwatches, and their conversion to seconds.
// Timers hold a TickClock so that tests can drive them with a fake one.
#pragma once

#include <cstdint>

class TickClock {
 public:
  virtual ~TickClock() = default;
  // Ticks per second of ReadCounter; 0 when there is no counter.
  virtual uint64_t Frequency() const = 0;
  // The high-resolution counter (monotonic; a real one never reads 0).
  virtual uint64_t ReadCounter() const = 0;
  // The processor's time-stamp counter.
  virtual uint64_t ReadTimeStamp() const = 0;
};

// The monotonic clock in nanoseconds and the processor's time-stamp counter.
const TickClock& SystemTickClock();

// High-word factor of a 32-bit frequency: 2^32 / frequency, seconds per unit of a tick
// count's upper half (0 without a frequency).
double HighWordFactor(uint32_t frequency);

// A tick count in seconds, taken in its two 32-bit halves: low / frequency + high x factor.
// 0 without a frequency.
double TicksToSeconds(uint64_t ticks, uint32_t frequency, double highWordFactor);
