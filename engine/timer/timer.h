// Timer: the engine library's high-resolution stopwatch, reporting seconds as doubles.
#pragma once

#include <cstdint>

#include "engine/timer/tick_clock.h"

class Timer {
 public:
  static constexpr int kModeCounter = 1;  // mode bit 0: the counter is read

  // All counts zero and no frequency: until Init(1) every reading is 0.0.
  Timer() : Timer(SystemTickClock()) {}
  explicit Timer(const TickClock& clock) : clock_(&clock) {}

  // With mode 1 and a counter present: frequency (its low 32 bits) and start read from the
  // clock; last = start; totals and offset 0. The mode is stored either way.
  void Init(int mode);
  // start = last = now; totals and offset 0.
  void Reset();
  // The current count in two halves; nothing is written without a frequency or mode bit 0.
  void ReadCounter(uint32_t* high, uint32_t* low) const;
  // Seconds since the previous Delta (or Init or Reset); 0.0 before Init(1).
  double Delta();
  // Seconds since the start, less the paused total, plus the offset; 0.0 before Init(1).
  double Elapsed() const;

  uint32_t Frequency() const { return frequency_; }

 private:
  bool Reading() const { return frequency_ != 0 && (mode_ & kModeCounter); }

  const TickClock* clock_;
  uint32_t frequency_ = 0;
  double factor_ = 0.0;
  double offset_ = 0.0;
  uint64_t start_ = 0;
  uint64_t last_ = 0;
  uint64_t pausedTotal_ = 0;
  uint64_t otherTotal_ = 0;
  int mode_ = 0;
};
