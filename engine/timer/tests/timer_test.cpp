#include "engine/timer/timer.h"

#include <gtest/gtest.h>

#include "engine/timer/engine_timer.h"

namespace {

// A clock that moves only when told to; it starts well above 0 like a real one.
class FakeClock final : public TickClock {
 public:
  explicit FakeClock(uint64_t frequency, uint64_t start = 1000) : frequency_(frequency), now_(start) {}
  uint64_t Frequency() const override { return frequency_; }
  uint64_t ReadCounter() const override { return now_; }
  uint64_t ReadTimeStamp() const override { return now_ * 3; }
  void Advance(uint64_t ticks) { now_ += ticks; }

 private:
  uint64_t frequency_;
  uint64_t now_;
};

constexpr uint64_t kTwo32 = 1ull << 32;

}  // namespace

TEST(Timer, ReadsZeroUntilInitialisedWithACounter) {
  FakeClock clock(1000);
  Timer t(clock);
  clock.Advance(500);
  EXPECT_EQ(t.Delta(), 0.0);
  EXPECT_EQ(t.Elapsed(), 0.0);
  uint32_t hi = 7, lo = 7;
  t.ReadCounter(&hi, &lo);
  EXPECT_EQ(hi, 7u);  // nothing written
  t.Init(0);          // mode without the counter bit
  EXPECT_EQ(t.Elapsed(), 0.0);

  FakeClock none(0);
  Timer z(none);
  z.Init(Timer::kModeCounter);
  none.Advance(100);
  EXPECT_EQ(z.Delta(), 0.0);
  EXPECT_EQ(z.Elapsed(), 0.0);
}

TEST(Timer, DeltaElapsedAndLongRuns) {
  FakeClock clock(1000, 5000);
  Timer t(clock);
  t.Init(Timer::kModeCounter);
  clock.Advance(250);
  EXPECT_DOUBLE_EQ(t.Delta(), 0.25);
  clock.Advance(100);
  EXPECT_DOUBLE_EQ(t.Delta(), 0.1);
  EXPECT_EQ(t.Delta(), 0.0);
  // Delta does not move the start, so Elapsed still counts from Init.
  EXPECT_DOUBLE_EQ(t.Elapsed(), 0.35);
  // Past 2^32 ticks the high half carries the time.
  clock.Advance(kTwo32 + 650);
  EXPECT_DOUBLE_EQ(t.Elapsed(), (kTwo32 + 1000) / 1000.0);
  EXPECT_DOUBLE_EQ(t.Delta(), (kTwo32 + 650) / 1000.0);
  uint32_t hi = 0, lo = 0;
  t.ReadCounter(&hi, &lo);
  EXPECT_EQ((uint64_t(hi) << 32) | lo, 5000 + 350 + kTwo32 + 650);

  t.Reset();
  EXPECT_EQ(t.Elapsed(), 0.0);
  clock.Advance(10);
  EXPECT_DOUBLE_EQ(t.Delta(), 0.01);
}

TEST(Timer, RealClockMovesForward) {
  Timer t;
  t.Init(Timer::kModeCounter);
  EXPECT_NE(t.Frequency(), 0u);
  t.Delta();
  const double e1 = t.Elapsed();
  const double d = t.Delta();
  EXPECT_GE(d, 0.0);
  EXPECT_GE(t.Elapsed(), e1);
}

TEST(EngineTimer, PauseResumeAndReset) {
  FakeClock clock(100, 700);
  EngineTimer t(clock);
  t.Init();
  EXPECT_TRUE(t.IsRunning());
  EXPECT_EQ(t.Source(), EngineTimer::kSourceCounter);
  clock.Advance(50);
  t.Pause();
  clock.Advance(20);
  t.Pause();  // second pause adds nothing
  EXPECT_DOUBLE_EQ(t.Elapsed(), 0.5);
  t.Resume();
  clock.Advance(30);
  t.Resume();  // already running: the running-since mark stays
  clock.Advance(10);
  EXPECT_DOUBLE_EQ(t.Elapsed(), 0.9);
  EXPECT_DOUBLE_EQ(t.SinceStart(), 1.1);

  t.Reset(false);
  EXPECT_FALSE(t.IsRunning());
  clock.Advance(500);
  EXPECT_EQ(t.Elapsed(), 0.0);
  t.Resume();
  clock.Advance(25);
  EXPECT_DOUBLE_EQ(t.Elapsed(), 0.25);

  // Running time past 2^32 ticks, accumulated across a pause.
  t.Reset(true);
  clock.Advance(kTwo32);
  t.Pause();
  t.Resume();
  clock.Advance(100);
  EXPECT_DOUBLE_EQ(t.Elapsed(), (kTwo32 + 100) / 100.0);
}

TEST(EngineTimer, LapsSumToTheTimeSinceTheFirstMark) {
  FakeClock clock(1000);
  EngineTimer t(clock);
  t.Init();
  double sum = 0;
  for (uint64_t step : {3u, 40u, 500u, 7u}) {
    clock.Advance(step);
    sum += t.Lap();
  }
  EXPECT_DOUBLE_EQ(sum, 0.55);
  EXPECT_DOUBLE_EQ(t.SinceStart(), 0.55);
  EXPECT_EQ(t.Lap(), 0.0);

  // The time-stamp source reads the other counter (three times as fast here).
  t.SetSource(EngineTimer::kSourceTimeStamp);
  t.Reset(true);
  clock.Advance(100);
  EXPECT_DOUBLE_EQ(t.Elapsed(), 0.3);
}

TEST(EngineTimer, WithoutFrequencyEverythingReadsZero) {
  FakeClock clock(0);
  EngineTimer t(clock);
  t.Init();
  t.Reset(true);
  clock.Advance(1000);
  t.Pause();
  t.Resume();
  EXPECT_EQ(t.Elapsed(), 0.0);
  EXPECT_EQ(t.Lap(), 0.0);
  EXPECT_EQ(t.SinceStart(), 0.0);
  EXPECT_EQ(t.ReadCounter(), 0u);

  EngineTimer never;  // not initialised at all
  EXPECT_EQ(never.Elapsed(), 0.0);
  EXPECT_EQ(never.Lap(), 0.0);
}
