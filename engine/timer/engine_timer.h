// EngineTimer: the 3D engine's pausable stopwatch, and the engine's table of timers.
#pragma once

#include <cstdint>

#include "engine/timer/tick_clock.h"

class EngineTimer {
 public:
  static constexpr uint32_t kSourceCounter = 0x1;
  static constexpr uint32_t kSourceTimeStamp = 0x2;

  // Not initialised: frequency 0, and every operation but Init does nothing and reads 0.0.
  EngineTimer() : EngineTimer(SystemTickClock()) {}
  explicit EngineTimer(const TickClock& clock) : clock_(&clock) {}

  // Reads the frequency and, when there is a counter, starts running from now: the lap and
  // running-since marks take the start mark, accumulated time and offset are 0, and the
  // source becomes the counter. The argument is not used.
  void Init(int unused = 0);
  // Start and lap mark = now; accumulated time and offset 0; running when `run` is set,
  // else paused.
  void Reset(bool run);
  // When paused: runs again from now.
  void Resume();
  // When running: adds the time since it last started running and pauses.
  void Pause();
  // The current tick count of the selected source (0 for no source or no frequency).
  uint64_t ReadCounter() const;
  // Seconds since the lap mark; the lap mark becomes now.
  double Lap();
  // Seconds of running time (paused spans left out), plus the offset.
  double Elapsed() const;
  // Seconds since the start mark, paused or not, without the offset.
  double SinceStart() const;

  bool IsRunning() const { return runningSince_ != 0; }
  uint32_t Frequency() const { return frequency_; }
  uint32_t Source() const { return source_; }
  // Selects the tick source (kSourceCounter or kSourceTimeStamp) for later readings.
  void SetSource(uint32_t source) { source_ = source; }
  // Replaces the clock (tests drive table entries with a fake one); call Init afterwards.
  void SetClock(const TickClock& clock) { clock_ = &clock; }

 private:
  // The counter for source kSourceCounter, the time-stamp counter otherwise; never 0,
  // because a running-since mark of 0 means paused.
  uint64_t Now() const;
  double Seconds(uint64_t ticks) const { return TicksToSeconds(ticks, frequency_, factor_); }

  const TickClock* clock_;
  uint32_t frequency_ = 0;
  double factor_ = 0.0;
  double offset_ = 0.0;
  uint64_t start_ = 0;
  uint64_t lap_ = 0;
  uint64_t accumulated_ = 0;
  uint64_t runningSince_ = 0;  // 0 = paused
  uint32_t source_ = 0;
};

// The engine's table of timers, built on first use. Entries 32 to 34 are the profilers
// (EngineCore::StartProfiler and its neighbours); entries 35 to 41 are spare.
inline constexpr int kEngineTimerCount = 42;
inline constexpr int kFirstProfilerTimer = 32;
inline constexpr int kProfilerTimerCount = 3;
EngineTimer& EngineTimerAt(int index);  // index 0 to kEngineTimerCount - 1
