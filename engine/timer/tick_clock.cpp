// The system tick clock over the platform's monotonic clock and time-stamp counter.
#include "engine/timer/tick_clock.h"

#include "platform/os/os_clock.h"

namespace {

class SystemClock final : public TickClock {
 public:
  uint64_t Frequency() const override { return os::kMonotonicFrequency; }
  uint64_t ReadCounter() const override { return os::MonotonicTicks(); }
  uint64_t ReadTimeStamp() const override { return os::ReadTimeStampCounter(); }
};

}  // namespace

const TickClock& SystemTickClock() {
  // Built at the first call, so timers constructed during static initialisation already get a live
  // clock; the reference stays valid for them to keep.
  static const SystemClock clock;
  return clock;
}

double HighWordFactor(uint32_t frequency) {
  return frequency ? 4294967296.0 / frequency : 0.0;
}

// For 2^32 + 650 ticks at frequency 1000, the low half gives 0.65 and the high half 1 x
// 4294967.296, together 4294967.946 seconds.
double TicksToSeconds(uint64_t ticks, uint32_t frequency, double highWordFactor) {
  if (frequency == 0) return 0.0;
  const uint32_t low = static_cast<uint32_t>(ticks);
  const uint32_t high = static_cast<uint32_t>(ticks >> 32);
  return static_cast<double>(low) / frequency + high * highWordFactor;
}
