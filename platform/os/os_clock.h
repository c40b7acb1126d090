// The monotonic clock, the processor's time-stamp counter and what the processor reports
// about itself (vendor, signature, model name).
#pragma once

#include <cstdint>
#include <string>

namespace os {

// Ticks per second of MonotonicTicks.
inline constexpr uint64_t kMonotonicFrequency = 1000000000;

// Nanoseconds on the monotonic clock from an arbitrary start. Never 0, so callers may use
// 0 as "no reading".
uint64_t MonotonicTicks();

// The processor's time-stamp counter where it has one (x86), else the monotonic clock.
uint64_t ReadTimeStampCounter();

// True on the x86 family, whose processors answer the identification instruction.
bool IsX86Processor();

struct CpuIdentity {
  bool available = false;  // the identification instruction answered
  uint32_t signature = 0;  // leaf 1: stepping, model, family, type bits
  uint32_t features = 0;   // leaf 1 feature word (bit 4: time-stamp counter)
  char vendor[13] = {};    // leaf 0: twelve characters in register order b, d, c
  std::string modelName;   // the processor's own name for itself; empty when it gives none
};

// Asks the processor (x86) or the system (elsewhere: /proc/cpuinfo's "model name").
CpuIdentity QueryCpuIdentity();

}  // namespace os
