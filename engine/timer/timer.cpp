// The engine library's stopwatch.
#include "engine/timer/timer.h"

void Timer::Init(int mode) {
  mode_ = mode;
  if (!(mode & kModeCounter)) return;
  frequency_ = static_cast<uint32_t>(clock_->Frequency());
  // A zero frequency makes Reading() false, so later readings give 0.0 instead of dividing by
  // zero.
  if (frequency_ == 0) return;
  factor_ = HighWordFactor(frequency_);
  // One reading serves both marks, so the first Delta and Elapsed count from the same tick.
  start_ = last_ = clock_->ReadCounter();
  pausedTotal_ = otherTotal_ = 0;
  offset_ = 0.0;
}

void Timer::Reset() {
  if (!Reading()) return;
  start_ = last_ = clock_->ReadCounter();
  pausedTotal_ = otherTotal_ = 0;
  offset_ = 0.0;
}

void Timer::ReadCounter(uint32_t* high, uint32_t* low) const {
  if (!Reading()) return;
  const uint64_t now = clock_->ReadCounter();
  if (high) *high = static_cast<uint32_t>(now >> 32);
  if (low) *low = static_cast<uint32_t>(now);
}

double Timer::Delta() {
  if (!Reading()) return 0.0;
  // The clock is read once for both the difference and the new mark; a second reading would lose
  // the ticks between them from the sum of deltas.
  const uint64_t now = clock_->ReadCounter();
  const uint64_t d = now - last_;
  last_ = now;
  return TicksToSeconds(d, frequency_, factor_);
}

double Timer::Elapsed() const {
  if (!Reading()) return 0.0;
  const uint64_t d = clock_->ReadCounter() - start_ - pausedTotal_;
  return TicksToSeconds(d, frequency_, factor_) + offset_;
}
