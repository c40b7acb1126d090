// The AI drivers in the headless harness on the demo oval: ten computer cars spaced along
// the racing line, held at 30 m/s by the speed cap, drive three laps on the simplified car
// model; the drivers' ratings and the run repeat with the seed.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <vector>

#include "ai/ai_db.h"
#include "ai/running_order.h"
#include "tests/harness/ai_race.h"
#include "vehicles/dynman.h"
#include "vehicles/vehicle_slot.h"

namespace {

using harness::HarnessOptions;
using harness::RaceHarness;

constexpr float kCruise = 30.0f;
constexpr float kSpacing = 150.0f;

HarnessOptions FieldTickFrames(uint32_t seed) {
  HarnessOptions o;
  o.frameStep = 1.0 / 40.0;  // one AI step per frame
  o.seed = seed;
  return o;
}

// The field: every car on the racing line, `kSpacing` apart, racing at the cruise cap.
void SpaceTheField() {
  harness::StartRaceWithoutRaceControl();
  DynMan& dyn = GetDynMan();
  for (int i = 0; i < dyn.GetVehicleCount(); ++i) {
    VehicleSlot& slot = *dyn.GetSlot(i);
    harness::PlaceCar(slot, *harness::MainWaypointAt(20.0f + kSpacing * static_cast<float>(i)), 0.0f, kCruise);
    slot.plan.cruiseSpeed = kCruise;
  }
}

// Every node's lap distance is at most that of its larger-distance neighbour, except across
// the head.
bool RingIsSorted() {
  RunningOrder& order = GetRunningOrder();
  const int head = order.GetHead();
  if (head < 0) return false;
  order.StartIteration(head);
  float last = order.GetDistance(head), d = 0.0f;
  for (int k = 1; k < GetDynMan().GetVehicleCount(); ++k) {
    if (order.NextBehind(&d) < 0 || d > last) return false;
    last = d;
  }
  return true;
}

struct CarRecord {
  float lateral = 0.0f, speed = 0.0f;
  int gear = 0;
  Vec3f position;
  bool operator==(const CarRecord&) const = default;
};

std::vector<CarRecord> Record() {
  std::vector<CarRecord> out;
  DynMan& dyn = GetDynMan();
  for (int i = 0; i < dyn.GetVehicleCount(); ++i) {
    const VehicleSlot& s = *dyn.GetSlot(i);
    out.push_back({s.track.lateral, s.track.speed, s.GetVehicle().GetGear(), s.GetVehicle().GetPosition()});
  }
  return out;
}

TEST(AIRaceHarness, TenCarsHeldAtThirtyDriveThreeLapsOnTheRacingLine) {
  RaceHarness h(FieldTickFrames(7));
  ASSERT_TRUE(h.Start());
  ASSERT_TRUE(h.BeginSession(harness::GreenRace(10)));
  DynMan& dyn = GetDynMan();
  ASSERT_EQ(dyn.GetVehicleCount(), 10) << h.ReadSessionTrace();
  SpaceTheField();
  harness::LapCounter laps;
  double squared = 0.0;
  long samples = 0;
  int outside = 0, unsorted = 0, frames = 0;
  std::vector<int> topGear(10, 0), shiftsLate(10, 0), lastGear(10, 0);
  std::vector<CarRecord> at20;
  const auto watch = [&](RaceHarness&) {
    ++frames;
    laps.Update();
    // The callback runs before the frame's tick: from the third frame on, a sort has run
    // since the field was placed.
    if (frames > 2) unsorted += !RingIsSorted();
    for (int i = 0; i < 10; ++i) {
      const VehicleSlot& s = *dyn.GetSlot(i);
      const Waypoint* w = s.track.lookAhead[0];
      if (w == nullptr) {
        ++outside;
        continue;
      }
      // Within the racing surface's edges, measured from the waypoint's position.
      const float fromPosition = s.track.lateral + w->racingLateral;
      if (fromPosition < -w->widths[0] || fromPosition > w->widths[1]) ++outside;
      if (frames > 40 * 10) {  // settled after ten seconds
        squared += double(s.track.lateral) * s.track.lateral;
        ++samples;
      }
      const int gear = s.GetVehicle().GetGear();
      topGear[size_t(i)] = std::max(topGear[size_t(i)], gear);
      if (frames > 40 * 40 && gear != lastGear[size_t(i)]) ++shiftsLate[size_t(i)];
      lastGear[size_t(i)] = gear;
    }
    if (frames == 40 * 20) at20 = Record();
    return RaceHarness::kGoOn;
  };
  const auto done = [&] {
    for (int i = 0; i < 10; ++i)
      if (laps.GetLaps(dyn.GetSlot(i)->GetSlotId()) < 3) return false;
    return true;
  };
  while (!done() && frames < 40 * 240) h.RunFrames(400, watch);
  const double rms = std::sqrt(squared / double(std::max(samples, 1L)));
  std::printf("three laps in %.1f s, lateral error %.3f m RMS\n", frames / 40.0, rms);
  EXPECT_TRUE(done());
  EXPECT_LT(rms, 1.0);
  EXPECT_EQ(outside, 0);
  EXPECT_EQ(unsorted, 0);
  for (int i = 0; i < 10; ++i) {
    const VehicleSlot& s = *dyn.GetSlot(i);
    EXPECT_NEAR(s.track.speed, kCruise, 1.5f) << i;
    EXPECT_GE(topGear[size_t(i)], 2) << i;        // climbed out of first
    EXPECT_EQ(shiftsLate[size_t(i)], 0) << i;     // and holds its gear at the cruise speed
    EXPECT_EQ(s.GetVehicle().GetGear(), topGear[size_t(i)]) << i;
  }
  h.EndSession();

  // The same seed repeats the run exactly.
  h.SetSeed(7);
  ASSERT_TRUE(h.BeginSession(harness::GreenRace(10)));
  SpaceTheField();
  frames = 0;
  std::vector<CarRecord> again;
  h.RunFrames(40 * 20, [&](RaceHarness&) {
    if (++frames == 40 * 20) again = Record();
    return RaceHarness::kGoOn;
  });
  EXPECT_EQ(again, at20);
  h.EndSession();
  h.Finish();
}

// The drivers' ratings come from the simulation stream seeded by the harness: equal in two
// sessions with one seed, different with another.
TEST(AIRaceHarness, RatingsRepeatWithTheSeed) {
  RaceHarness h(FieldTickFrames(3));
  ASSERT_TRUE(h.Start());
  const auto ratings = [&](uint32_t seed) {
    h.SetSeed(seed);
    EXPECT_TRUE(h.BeginSession(harness::GreenRace(10)));
    std::vector<float> out;
    DynMan& dyn = GetDynMan();
    for (int i = 0; i < dyn.GetVehicleCount(); ++i) {
      const VehicleSlot& s = *dyn.GetSlot(i);
      for (float r : {s.speedRating, s.concentration, s.fitness, s.aggression, s.intimidation, s.status, s.courtesy})
        out.push_back(r);
      out.push_back(s.control.reaction[0]);
    }
    h.EndSession();
    return out;
  };
  const std::vector<float> first = ratings(3), second = ratings(3), other = ratings(4);
  ASSERT_EQ(first.size(), 80u);
  EXPECT_EQ(first, second);
  EXPECT_NE(first, other);
  h.Finish();
}

}  // namespace
