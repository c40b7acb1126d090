// The engine's pausable stopwatch and its timer table.
#include "engine/timer/engine_timer.h"

#include <array>
#include <cstddef>

// Measures time as tick differences that are turned into seconds only when read. Running time is
// the sum of finished spans in accumulated_ plus the open span since runningSince_, while the lap
// and start marks run on through pauses. Init has to come first, because a zero frequency makes
// the other timing calls return early.
void EngineTimer::Init(int /*unused*/) {
  frequency_ = static_cast<uint32_t>(clock_->Frequency());
  factor_ = HighWordFactor(frequency_);
  source_ = kSourceCounter;
  if (frequency_ != 0) start_ = Now();
  lap_ = runningSince_ = start_;
  accumulated_ = 0;
  offset_ = 0.0;
}

uint64_t EngineTimer::Now() const {
  const uint64_t t = source_ & kSourceCounter ? clock_->ReadCounter() : clock_->ReadTimeStamp();
  return t != 0 ? t : 1;
}

void EngineTimer::Reset(bool run) {
  if (frequency_ == 0) return;
  const uint64_t now = Now();
  start_ = lap_ = now;
  accumulated_ = 0;
  offset_ = 0.0;
  runningSince_ = run ? now : 0;
}

void EngineTimer::Resume() {
  // Returning while already running keeps the old mark; moving it would lose the ticks of the open
  // span.
  if (frequency_ == 0 || runningSince_ != 0) return;
  runningSince_ = Now();
}

void EngineTimer::Pause() {
  if (frequency_ == 0 || runningSince_ == 0) return;
  accumulated_ += Now() - runningSince_;
  runningSince_ = 0;
}

uint64_t EngineTimer::ReadCounter() const {
  if (frequency_ == 0 || !(source_ & (kSourceCounter | kSourceTimeStamp))) return 0;
  return Now();
}

double EngineTimer::Lap() {
  if (frequency_ == 0) return 0.0;
  const uint64_t now = Now();
  const uint64_t d = now - lap_;
  lap_ = now;
  return Seconds(d);
}

double EngineTimer::Elapsed() const {
  if (frequency_ == 0) return 0.0;
  uint64_t ticks = accumulated_;
  // The open span is added to a local copy, so reading a running timer changes nothing and can be
  // repeated.
  if (runningSince_ != 0) ticks += Now() - runningSince_;
  return Seconds(ticks) + offset_;
}

double EngineTimer::SinceStart() const {
  if (frequency_ == 0) return 0.0;
  return Seconds(Now() - start_);
}

namespace {

std::array<EngineTimer, kEngineTimerCount>& Table() {
  static std::array<EngineTimer, kEngineTimerCount> table;
  return table;
}

}  // namespace

// A negative index becomes a huge size_t, so at() throws std::out_of_range for it just as for one
// past the end.
EngineTimer& EngineTimerAt(int index) { return Table().at(static_cast<size_t>(index)); }
