// The engine core's profilers: entries of the timer table driven by a hand-moved clock.
#include <gtest/gtest.h>

#include "engine/core/engine_core.h"
#include "engine/timer/engine_timer.h"
#include "engine/timer/tests/fake_tick_clock.h"

namespace {

// Points the profilers at a clock for the length of a test, and back at the system clock.
struct ProfilerClock {
  FakeTickClock clock;
  ProfilerClock() {
    EngineCore::InitTimers();
    Use(clock);
  }
  ~ProfilerClock() { Use(SystemTickClock()); }
  static void Use(const TickClock& c) {
    for (int n = 0; n < kProfilerTimerCount; ++n) {
      EngineTimerAt(kFirstProfilerTimer + n).SetClock(c);
      EngineTimerAt(kFirstProfilerTimer + n).Init();
    }
  }
};

}  // namespace

TEST(EngineCoreProfilers, ALapReadsTheTimeSinceTheLastLapWhileTheTotalRunsOn) {
  ProfilerClock p;
  ASSERT_EQ(EngineCore::ProfilerCount(), 3);
  EngineCore::StartProfiler(1);
  p.clock.Advance(0.2);
  EXPECT_DOUBLE_EQ(EngineCore::ProfilerLap(1), 0.2);
  p.clock.Advance(0.1);
  EXPECT_DOUBLE_EQ(EngineCore::ProfilerLap(1), 0.1);
  EXPECT_DOUBLE_EQ(EngineCore::ProfilerLap(1), 0.0);  // the lap restarted
  p.clock.Advance(0.05);
  EXPECT_DOUBLE_EQ(EngineCore::ProfilerTotal(1), 0.35);
  EXPECT_DOUBLE_EQ(EngineCore::ProfilerTotal(1), 0.35);  // reading the total restarts nothing
  // Starting again starts both from now; the other profilers were never started.
  EngineCore::StartProfiler(1);
  p.clock.Advance(0.25);
  EXPECT_DOUBLE_EQ(EngineCore::ProfilerTotal(1), 0.25);
  EXPECT_DOUBLE_EQ(EngineCore::ProfilerLap(1), 0.25);
  EXPECT_DOUBLE_EQ(EngineCore::ProfilerTotal(0), 0.6);  // since InitTimers
}

TEST(EngineCoreProfilers, NumbersOutsideTheProfilersAreIgnored) {
  ProfilerClock p;
  EngineCore::StartProfiler(2);
  p.clock.Advance(0.5);
  for (int n : {-1, 3, 4, 100}) {
    EngineCore::StartProfiler(n);
    EXPECT_EQ(EngineCore::ProfilerLap(n), 0.0) << n;
    EXPECT_EQ(EngineCore::ProfilerTotal(n), 0.0) << n;
  }
  // Neither the neighbouring table entries nor profiler 2 were touched.
  EXPECT_DOUBLE_EQ(EngineCore::ProfilerTotal(2), 0.5);
  EXPECT_DOUBLE_EQ(EngineCore::ProfilerLap(2), 0.5);
}
