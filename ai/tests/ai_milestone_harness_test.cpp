// The computer drivers' milestone in the headless harness: ten computer cars start from the
// grid on the simplified model and race the demo oval without race control. It checks that
// every car finishes, none leaves the track, stops, breaks, retires or takes a recovery line,
// the lap times lie in the band the drivers' pace gives on the demo oval, and both lanes are
// used; it prints the contacts, the recovery lines taken, the spread of the lap times and the
// mean lap against the reference lap. Five laps keep the run short enough for the
// instrumented build (about 190 s of simulated time).
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <set>
#include <vector>

#include "ai/ai_db.h"
#include "ai/tests/milestone_figures.h"
#include "player/plrfile.h"
#include "shell/vidman.h"
#include "tests/harness/ai_race.h"
#include "vehicles/dynman.h"
#include "vehicles/vehicle_slot.h"

namespace {

using harness::AIStepFrames;
using harness::RaceHarness;

constexpr int kCars = 10;
constexpr int kLaps = 5;

TEST(AIMilestoneHarness, TenCarsRaceFiveLapsFromTheGrid) {
  RaceHarness h(AIStepFrames(17));
  ASSERT_TRUE(h.Start());
  // No failure schedule: a random brake or suspension failure is not the drivers' doing.
  GetPlayerFile().mechanicalFailures.failureRate[0].Set(0);
  // The drivers count the start crossing as a lap, and a car that has run the race's laps
  // comes in: the race is one lap longer than the laps checked here.
  GetPlayerFile().game.raceLaps[0].Set(kLaps + 1);
  ASSERT_TRUE(h.BeginSession(harness::GreenRace(kCars)));
  harness::StartRaceWithoutRaceControl();
  DynMan& dyn = GetDynMan();
  ASSERT_EQ(dyn.GetVehicleCount(), kCars);
  harness::LapCounter laps;
  std::vector<std::vector<double>> crossings(kCars);
  std::vector<std::vector<float>> fuelAtCrossings(kCars);
  std::vector<int> lastLaps(kCars, 0);
  std::vector<bool> underWay(kCars, false);
  // A car whose grid spot lies behind the line crosses it once at the start; that crossing
  // begins its first lap.
  std::vector<int> behind(kCars, 0);
  const float lapLength = GetAIDatabase().GetLapLength();
  for (int i = 0; i < kCars; ++i) {
    behind[size_t(i)] = dyn.GetSlot(i)->track.lapDistance > 0.5f * lapLength ? 1 : 0;
    lastLaps[size_t(i)] = -behind[size_t(i)];
  }
  milestone::Figures figures(kCars);
  int slow = 0;
  const double start = GetVidMan().GetGameTime();
  const auto watch = [&](RaceHarness&) {
    laps.Update();
    const double now = GetVidMan().GetGameTime();
    for (int i = 0; i < kCars; ++i) {
      const VehicleSlot& s = *dyn.GetSlot(i);
      const size_t k = size_t(i);
      const int n = laps.GetLaps(s.GetSlotId()) - behind[k];
      if (n != lastLaps[k]) {
        crossings[k].push_back(now);
        fuelAtCrossings[k].push_back(s.GetVehicle().GetFuel());
      }
      lastLaps[k] = n;
      if (n >= kLaps) continue;
      figures.Watch(i, s);
      // Under way once 200 m into its first lap.
      if (n >= 1 || (n == 0 && s.track.lapDistance > 200.0f && s.track.lapDistance < 1000.0f)) underWay[k] = true;
      if (underWay[k] && s.track.speed < 20.0f) ++slow;
    }
    return RaceHarness::kGoOn;
  };
  const auto done = [&] {
    for (int i = 0; i < kCars; ++i)
      if (lastLaps[size_t(i)] < kLaps) return false;
    return true;
  };
  while (!done() && GetVidMan().GetGameTime() - start < 50.0 * kLaps) h.RunFrames(400, watch);
  ASSERT_TRUE(done());
  // The reference lap is the full-pace plan; the drivers run at their own pace below it.
  const double reference = GetAIDatabase().GetPathTotal();
  for (int i = 0; i < kCars; ++i) {
    SCOPED_TRACE(i);
    const VehicleSlot& s = *dyn.GetSlot(i);
    const std::vector<double>& c = crossings[size_t(i)];
    ASSERT_GE(c.size(), size_t(kLaps));
    EXPECT_LT(c[0] - start, 50.0) << "lap 1 from the standing start";
    for (size_t l = 1; l < size_t(kLaps); ++l) figures.ExpectLapInBand(c[l] - c[l - 1], reference, int(l) + 1);
    const std::vector<float>& fuel = fuelAtCrossings[size_t(i)];
    milestone::ExpectCarWhole(s, std::vector<float>(fuel.begin(), fuel.begin() + kLaps));
  }
  figures.Print(reference);
  EXPECT_EQ(slow, 0);
  figures.ExpectClean();
  h.EndSession();
  h.Finish();
}

// Two laps of the same start: the lap-line crossing times of every car (frames since the
// green) and the order at the end.
struct Laps {
  std::vector<std::vector<int>> crossings;
  std::vector<int> order;
  bool operator==(const Laps&) const = default;
};

Laps RaceTwoLaps(RaceHarness& h, uint32_t seed) {
  constexpr int kRepeatLaps = 2;
  h.SetSeed(seed);
  Laps out;
  GetPlayerFile().mechanicalFailures.failureRate[0].Set(0);
  GetPlayerFile().game.raceLaps[0].Set(kRepeatLaps + 1);
  EXPECT_TRUE(h.BeginSession(harness::GreenRace(kCars)));
  harness::StartRaceWithoutRaceControl();
  DynMan& dyn = GetDynMan();
  harness::LapCounter laps;
  out.crossings.resize(kCars);
  std::vector<int> last(kCars, 0), behind(kCars, 0);
  const float lapLength = GetAIDatabase().GetLapLength();
  for (int i = 0; i < kCars; ++i) {
    behind[size_t(i)] = dyn.GetSlot(i)->track.lapDistance > 0.5f * lapLength ? 1 : 0;
    last[size_t(i)] = -behind[size_t(i)];
  }
  int frame = 0;
  const auto done = [&] {
    for (int n : last)
      if (n < kRepeatLaps) return false;
    return true;
  };
  while (!done() && frame < 40 * 50 * kRepeatLaps) {
    h.RunFrames(1, [&](RaceHarness&) {
      laps.Update();
      ++frame;
      for (int i = 0; i < kCars; ++i) {
        const int n = laps.GetLaps(dyn.GetSlot(i)->GetSlotId()) - behind[size_t(i)];
        if (n != last[size_t(i)]) out.crossings[size_t(i)].push_back(frame);
        last[size_t(i)] = n;
      }
      return RaceHarness::kGoOn;
    });
  }
  EXPECT_TRUE(done()) << "seed " << seed;
  for (int i = 0; i < kCars; ++i) out.order.push_back(i);
  std::stable_sort(out.order.begin(), out.order.end(), [&](int a, int b) {
    return out.crossings[size_t(a)].back() < out.crossings[size_t(b)].back();
  });
  h.EndSession();
  return out;
}

// One seed gives one race: the same crossing times and order in two sessions; another seed
// gives another race.
// Plain build only: races run again to compare them; TenCarsRaceFiveLapsFromTheGrid runs
// the same race under the sanitizers.
TEST(AIMilestoneHarness, OneSeedGivesOneRaceAndAnotherSeedAnother) {
  RaceHarness h(AIStepFrames(17));
  ASSERT_TRUE(h.Start());
  const Laps first = RaceTwoLaps(h, 17);
  const Laps again = RaceTwoLaps(h, 17);
  const Laps other = RaceTwoLaps(h, 18);
  ASSERT_EQ(first.crossings.size(), size_t(kCars));
  EXPECT_EQ(first, again);
  EXPECT_NE(first.crossings, other.crossings);
  h.Finish();
}

}  // namespace
