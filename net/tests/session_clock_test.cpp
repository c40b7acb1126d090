// SessionClock: the lag cases, the sample ring, the time-stamp correction and clamp, the
// traffic meter and the resets.
#include "net/session_clock.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

#include "race/event_record.h"

namespace {

struct FakeInputs : SessionClockInputs {
  bool networked[SessionClock::kSlots] = {};
  double now = 100.0;
  double limit = 0.3;
  bool IsNetworkedCar(int slot) override { return slot >= 0 && slot < SessionClock::kSlots && networked[slot]; }
  double PreciseTime() override { return now; }
  double LagLimit() override { return limit; }
};

EventRecord CarRecord(int slot, float time, int payload = 40) {
  EventRecord r;
  r.SetHeaderWord(EventRecord::kClassState, 0, payload, slot, 0, 0);
  r.SetArgumentFloat(time);
  return r;
}

class SessionClockTest : public ::testing::Test {
 protected:
  void SetUp() override {
    inputs.networked[3] = true;
    clock.SetInputs(&inputs);
  }
  // One sample of `lagMs` into slot 3: half a second passes, then a record that old.
  void Sample(int lagMs) {
    clock.Advance(0.5);
    EventRecord r = CarRecord(3, static_cast<float>(inputs.now - lagMs * 0.001));
    clock.OnMessage(r, inputs.now);
  }
  FakeInputs inputs;
  SessionClock clock{&inputs};
};

TEST(SessionClockConversion, SecondsBecomeRoundedMillisecondsWithinI16) {
  struct Case {
    double seconds;
    int16_t ms;
  } cases[] = {
      {0.0, 0},     {0.15, 150},    {0.0005, 0},  // 0.49999997 + 0.5 stays below 1
      {0.0006, 1},   {1.0, 1000},
      {-0.05, -49},  // trunc(-49.99 + 0.5): toward zero
      {40.0, 32767}, {-40.0, -32766}, {std::numeric_limits<double>::quiet_NaN(), 0},
  };
  for (const Case& c : cases) EXPECT_EQ(SessionClock::SecondsToMs(c.seconds), c.ms) << c.seconds;
  EXPECT_DOUBLE_EQ(SessionClock::MsToSeconds(150), 0.15);
}

TEST_F(SessionClockTest, LagCases) {
  double lag = -1.0;
  // A car that is not networked: no lag, final.
  EXPECT_TRUE(clock.GetLag(2, &lag, true));
  EXPECT_EQ(lag, 0.0);
  // No samples yet.
  EXPECT_FALSE(clock.GetLag(3, &lag, false));
  EXPECT_EQ(lag, 10.0);
  // 15 samples: not enough when a full ring is needed, a trimmed mean otherwise.
  for (int i = 0; i < 15; ++i) Sample(100 + 10 * i);  // 100..240 ms
  ASSERT_EQ(clock.GetSampleCount(3), 15);
  EXPECT_FALSE(clock.GetLag(3, &lag, true));
  EXPECT_EQ(lag, 10.0);
  EXPECT_FALSE(clock.GetLag(3, &lag, false));
  // k = trunc(15 x 0.334) = 5 middle samples from index 5: 150..190 ms.
  EXPECT_NEAR(lag, 0.170, 1e-9);
  EXPECT_EQ(clock.GetEstimate(3), SessionClock::kNoEstimate);
  // The 16th sample: final, kept as the estimate; 0.3 s limit, so no correction.
  Sample(1000);
  EXPECT_TRUE(clock.GetLag(3, &lag, true));
  // Sorted 100..240, 1000: k = 5 from index 5: 150..190 ms again; the outlier is trimmed.
  EXPECT_NEAR(lag, 0.170, 1e-9);
  EXPECT_FLOAT_EQ(clock.GetEstimate(3), 0.170f);
  double correction = 1.0;
  EXPECT_FALSE(clock.GetCorrection(3, &correction));
  EXPECT_EQ(correction, 0.0);
  // With an estimate, later calls give it at once.
  EXPECT_TRUE(clock.GetLag(3, &lag, true));
  EXPECT_NEAR(lag, 0.170, 1e-6);
  EXPECT_EQ(clock.GetSampleCount(SessionClock::kSlots), 0);
  EXPECT_EQ(clock.GetSampleCount(-1), 0);
}

TEST_F(SessionClockTest, LagAboveTheLimitGivesTheCorrection) {
  inputs.limit = 0.1;
  for (int i = 0; i < 16; ++i) Sample(250);
  double lag = 0.0;
  ASSERT_TRUE(clock.GetLag(3, &lag, true));
  EXPECT_NEAR(lag, 0.25, 1e-9);
  double correction = 0.0;
  ASSERT_TRUE(clock.GetCorrection(3, &correction));
  // L - lag = -0.15 s, whose conversion rounds toward zero: -149 ms.
  EXPECT_NEAR(correction, -0.149, 1e-9);
  // Later records are moved by the correction: 0.2 s old becomes 0.051 s old.
  clock.Advance(0.1);
  EventRecord r = CarRecord(3, static_cast<float>(inputs.now - 0.2));
  clock.OnMessage(r, inputs.now);
  EXPECT_NEAR(r.GetArgumentFloat(), inputs.now - 0.051, 1e-4);
  // And still clamped into [T - L, T].
  r = CarRecord(3, static_cast<float>(inputs.now - 0.4));
  clock.OnMessage(r, inputs.now);
  EXPECT_NEAR(r.GetArgumentFloat(), inputs.now - 0.1, 1e-4);
}

TEST_F(SessionClockTest, ASampleEveryHalfSecondIntoARingThatWraps) {
  // Messages arriving before half a second has gathered take no sample.
  EventRecord r = CarRecord(3, static_cast<float>(inputs.now - 0.05));
  clock.OnMessage(r, inputs.now);
  EXPECT_EQ(clock.GetSampleCount(3), 0);
  clock.Advance(0.3);
  clock.OnMessage(r, inputs.now);
  EXPECT_EQ(clock.GetSampleCount(3), 0);
  clock.Advance(0.2);  // 0.5 s gathered
  r = CarRecord(3, static_cast<float>(inputs.now - 0.05));
  clock.OnMessage(r, inputs.now);
  EXPECT_EQ(clock.GetSampleCount(3), 1);
  EXPECT_EQ(clock.GetSampleAccumulator(3), 0.0f);
  EXPECT_EQ(clock.GetRingPosition(3), 1);
  for (int i = 1; i < 16; ++i) Sample(60 + i);
  EXPECT_EQ(clock.GetSampleCount(3), 16);
  EXPECT_EQ(clock.GetRingPosition(3), 0);
  Sample(77);
  EXPECT_EQ(clock.GetSampleCount(3), 16);
  EXPECT_EQ(clock.GetRingPosition(3), 1);
  EXPECT_EQ(clock.GetSample(3, 0), 77);
  EXPECT_EQ(clock.GetSample(3, 1), 61);
}

TEST_F(SessionClockTest, RecordTimesAreClampedIntoTheLagWindow) {
  struct Case {
    const char* name;
    int slot;
    double time;
    double expected;
  } cases[] = {
      {"within the window", 3, 99.8, 99.8},
      {"from the future", 3, 100.5, 100.0},
      {"older than the limit", 3, 98.0, 99.7},
      {"a record of no car is left as it is", EventRecord::kNoCar, 98.0, 98.0},
  };
  for (const Case& c : cases) {
    EventRecord r = CarRecord(c.slot, static_cast<float>(c.time));
    clock.OnMessage(r, inputs.now);
    EXPECT_NEAR(r.GetArgumentFloat(), c.expected, 1e-4) << c.name;
  }
}

TEST_F(SessionClockTest, ATimeThatIsNotANumberTakesNoSampleButIsCounted) {
  clock.Advance(0.6);
  EventRecord r = CarRecord(3, std::numeric_limits<float>::quiet_NaN(), 40);
  clock.OnMessage(r, inputs.now);
  EXPECT_EQ(clock.GetSampleCount(3), 0);
  EXPECT_FLOAT_EQ(r.GetArgumentFloat(), 100.0f);
  EXPECT_EQ(clock.GetTimeSinceMessage(3), 0.0f);
  // A later sound record still takes the sample the bad one could not.
  r = CarRecord(3, static_cast<float>(inputs.now - 0.08), 40);
  clock.OnMessage(r, inputs.now);
  EXPECT_EQ(clock.GetSampleCount(3), 1);
  clock.Advance(0.5);  // the meter's second is over
  EXPECT_NEAR(clock.GetMessagesPerSecond(), 2.0f / 1.1f, 1e-4);
  EXPECT_NEAR(clock.GetBytesPerSecond(), 96.0f / 1.1f, 1e-3);
}

TEST_F(SessionClockTest, MeterCountsBytesAndMessagesPerSecond) {
  for (int i = 0; i < 10; ++i) {
    EventRecord r = CarRecord(i % 2 == 0 ? 3 : EventRecord::kNoCar, static_cast<float>(inputs.now), 20);
    clock.OnMessage(r, inputs.now);
    clock.Advance(0.09);
  }
  // Not yet a second: nothing published.
  EXPECT_EQ(clock.GetMessagesPerSecond(), 0.0f);
  clock.Advance(0.35);
  EXPECT_NEAR(clock.GetMessagesPerSecond(), 10.0f / 1.25f, 1e-4);
  EXPECT_NEAR(clock.GetBytesPerSecond(), 280.0f / 1.25f, 1e-3);
  // The next second starts empty.
  clock.Advance(1.5);
  EXPECT_EQ(clock.GetMessagesPerSecond(), 0.0f);
}

TEST_F(SessionClockTest, ResetsClearSlotsAndWhatTheyAreAskedTo) {
  for (int i = 0; i < 16; ++i) Sample(200);
  inputs.limit = 0.1;
  double lag = 0.0;
  ASSERT_TRUE(clock.GetLag(3, &lag, true));
  clock.Advance(1.5);  // publishes the meter
  const float perSecond = clock.GetMessagesPerSecond();
  ASSERT_GT(perSecond, 0.0f);

  clock.ResetSlot(3);
  EXPECT_EQ(clock.GetSampleCount(3), 0);
  EXPECT_EQ(clock.GetRingPosition(3), 0);
  EXPECT_EQ(clock.GetSample(3, 0), 0);
  EXPECT_EQ(clock.GetTimeSinceMessage(3), 0.0f);
  EXPECT_EQ(clock.GetEstimate(3), SessionClock::kNoEstimate);
  EXPECT_FALSE(clock.GetCorrection(3, nullptr));
  clock.ResetSlot(42);  // outside: nothing

  for (int i = 0; i < 3; ++i) Sample(200);
  const float kept = clock.GetMessagesPerSecond();
  clock.Reset(false);
  EXPECT_EQ(clock.GetSampleCount(3), 0);
  EXPECT_EQ(clock.GetMessagesPerSecond(), kept);
  clock.Reset(true);
  EXPECT_EQ(clock.GetMessagesPerSecond(), 0.0f);
  EXPECT_EQ(clock.GetBytesPerSecond(), 0.0f);
}

}  // namespace
