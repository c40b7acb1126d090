// One seed gives one race at any frame rate: the computer field under race control, from the
// start lights through the pace car's deployment and the skip to the green into the race,
// run at frames of 1/40, 1/60, 1/144 and 1/20 s (two field ticks a frame), puts every car
// (and the pace car) on the same spot at equal physics ticks, in the same phase and the
// same running order. The long forms run a minute of racing, and a hundred-lap race with
// the mechanical failures on over its first 800 s: cautions, failures and the first stops.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <map>
#include <vector>

#include "player/plrfile.h"
#include "race/race_control.h"
#include "race/steward.h"
#include "shell/game.h"
#include "tests/harness/ai_race.h"
#include "tests/harness/race_harness.h"
#include "vehicles/dynman.h"
#include "vehicles/vehicle_slot.h"

namespace {

using harness::RaceHarness;

// Ticks every frame step of the table starts a frame on: 1/40 s frames start on every 8th
// tick, 1/60 s and 1/20 s frames on every 16th, 1/144 s frames on every 20th (while the
// harness's clock, which counts 1/144 s as a whole number of its ticks, has drifted by less
// than a tick).
constexpr int kCommonTicks = 80;
// The race is read until 12 s of session time: the lights, the green after 4 to 6 s, the
// pace car out, the skip to the green, then some 6 s of racing. The long form runs a minute.
constexpr int kEndTick = 12 * DynMan::kTicksPerSecond;
constexpr int kLongEndTick = 70 * DynMan::kTicksPerSecond;
constexpr int kStopsEndTick = 800 * DynMan::kTicksPerSecond;
constexpr double kFrameSteps[] = {1.0 / 40.0, 1.0 / 60.0, 1.0 / 144.0, 1.0 / 20.0};
constexpr float kSameSpot = 0.001f;  // metres

// The race as a frame sees it at its start.
struct Sample {
  std::vector<Vec3f> positions;  // the in-use cars in list order, then the pace car
  int phase = -1;
  std::vector<int> runningOrder;  // slot ids, first place first
  std::vector<int> places;        // by slot id
};

struct RaceRecord {
  std::map<int, Sample> samples;  // by physics tick
  int greenTick = -1;             // the first common tick seen in the green
};

Sample TakeSample() {
  Sample sample;
  DynMan& dyn = GetDynMan();
  for (int i = 0; i < dyn.GetVehicleCount(); ++i) sample.positions.push_back(dyn.GetSlot(i)->GetVehicle().GetPosition());
  sample.positions.push_back(dyn.GetSlotById(DynMan::kPaceCarSlot)->GetVehicle().GetPosition());
  sample.phase = GetGame().GetSessionPhase();
  for (int place = 0; place < dyn.GetVehicleCount(); ++place) {
    sample.runningOrder.push_back(GetSteward().GetRunningOrderEntry(place));
  }
  for (int id = 0; id < DynMan::kListSize; ++id) sample.places.push_back(dyn.GetSlotById(id)->GetStatus().GetPlace());
  return sample;
}

// The race: the twenty-lap race under race control as the profile has it, or a hundred laps
// with the mechanical failures on ("Failure Rate" 2).
struct RacePlan {
  int laps = 0;  // 0: the plan's own
  bool failures = false;
};

RaceRecord RunRace(uint32_t seed, double frameStep, int endTick, const RacePlan& race = {}) {
  harness::HarnessOptions options;
  options.frameStep = frameStep;
  options.seed = seed;
  options.virtualController = false;
  RaceHarness h(options);
  RaceRecord record;
  harness::SessionPlan plan = harness::RaceUnderRaceControl();
  if (race.laps > 0) {
    plan.beforeInit = [base = plan.beforeInit, race] {
      base();
      GetPlayerFile().game.raceLaps[0].Set(race.laps);
      if (race.failures) GetPlayerFile().mechanicalFailures.failureRate[0].Set(2);
    };
  }
  if (!h.Start() || !h.BeginSession(plan)) return record;
  bool skipped = false;
  DynMan& dyn = GetDynMan();
  while (h.IsRunning() && record.samples.upper_bound(endTick - 1) == record.samples.end()) {
    h.RunFrames(1, [&](RaceHarness&) {
      const int tick = dyn.GetPhysicsTick();
      const Sample& sample = record.samples[tick] = TakeSample();
      if (tick % kCommonTicks != 0) return RaceHarness::kGoOn;
      if (sample.phase == race::kPhaseGreen && record.greenTick < 0) record.greenTick = tick;
      // The skip, asked for at a common tick, is taken by the field tick that starts the
      // frame at every frame step. (The skip key itself is the player's input: a frame reads
      // it, so a longer frame hands it to a later tick.)
      if (sample.phase == race::kPhaseFormation && !skipped) {
        GetSteward().RequestSkip();
        skipped = true;
      }
      return RaceHarness::kGoOn;
    });
  }
  h.EndSession();
  h.Finish();
  return record;
}

// The reference got to the green and raced: the comparison is of a moving field.
void ExpectRaced(const RaceRecord& reference, int endTick) {
  ASSERT_GE(reference.greenTick, 0);
  ASSERT_LT(reference.greenTick, endTick - 3 * DynMan::kTicksPerSecond);
  ASSERT_EQ(reference.samples.count(endTick), 1u);
  const Sample& atGreen = reference.samples.at(reference.greenTick);
  const Sample& atEnd = reference.samples.at(endTick);
  ASSERT_EQ(atGreen.positions.size(), 11u);
  // Within the first minute every car has left its place at the green behind; later a car
  // may stand anywhere, also back where it stood (a lap on, or in its stall).
  for (size_t car = 0; car + 1 < atGreen.positions.size() && endTick <= kLongEndTick; ++car) {
    EXPECT_GT(Length(atEnd.positions[car] - atGreen.positions[car]), 100.0f) << car;
  }
  ASSERT_EQ(atEnd.runningOrder.size(), 10u);
  EXPECT_EQ(std::count(atEnd.runningOrder.begin(), atEnd.runningOrder.end(), -1), 0);
}

// At every tick both runs started a frame on: the same phase, running order and places,
// every car within a millimetre.
void ExpectSameRace(const RaceRecord& reference, const RaceRecord& run, int endTick) {
  EXPECT_EQ(run.greenTick, reference.greenTick);
  int common = 0, lastCommon = -1, worstTick = -1;
  float worst = 0.0f;
  for (const auto& [tick, expected] : reference.samples) {
    const auto other = run.samples.find(tick);
    if (other == run.samples.end()) continue;
    const Sample& sample = other->second;
    ++common;
    lastCommon = tick;
    ASSERT_EQ(sample.phase, expected.phase) << "tick " << tick;
    ASSERT_EQ(sample.runningOrder, expected.runningOrder) << "tick " << tick;
    ASSERT_EQ(sample.places, expected.places) << "tick " << tick;
    ASSERT_EQ(sample.positions.size(), expected.positions.size()) << "tick " << tick;
    for (size_t car = 0; car < expected.positions.size(); ++car) {
      const float apart = Length(sample.positions[car] - expected.positions[car]);
      if (apart > worst) {
        worst = apart;
        worstTick = tick;
      }
    }
  }
  EXPECT_LE(worst, kSameSpot) << "worst at tick " << worstTick;
  EXPECT_GE(common, endTick / kCommonTicks);
  EXPECT_GE(lastCommon, endTick - kCommonTicks);
}

void RaceAtEveryFrameStep(uint32_t seed, int endTick, const RacePlan& race = {}) {
  const RaceRecord reference = RunRace(seed, kFrameSteps[0], endTick, race);
  ExpectRaced(reference, endTick);
  if (testing::Test::HasFatalFailure()) return;
  for (double step : {kFrameSteps[1], kFrameSteps[2], kFrameSteps[3]}) {
    SCOPED_TRACE(testing::Message() << "seed " << seed << ", frames of 1/" << std::lround(1.0 / step) << " s");
    ExpectSameRace(reference, RunRace(seed, step, endTick, race), endTick);
  }
}

class HarnessFrameRate : public testing::TestWithParam<uint32_t> {};

// Plain build only: the same race again at four frame steps and three seeds; the race
// tests run each of its steps under the sanitizers.
TEST_P(HarnessFrameRate, OneSeedRacesTheSameAtEveryFrameStep) { RaceAtEveryFrameStep(GetParam(), kEndTick); }

INSTANTIATE_TEST_SUITE_P(Seeds, HarnessFrameRate, testing::Values(3u, 23u, 71u));

// The long form: a minute of racing, by hand (--gtest_also_run_disabled_tests).
TEST(HarnessFrameRateLong, DISABLED_AMinuteOfRacingIsTheSameAtEveryFrameStep) { RaceAtEveryFrameStep(23u, kLongEndTick); }

// The hundred-lap race with failures: cautions, cars failing and the first stops, down pit
// road and out of the pit boxes (some minutes a seed).
class HarnessFrameRateStops : public testing::TestWithParam<uint32_t> {};

TEST_P(HarnessFrameRateStops, DISABLED_FailuresCautionsAndStopsAreTheSameAtEveryFrameStep) {
  RaceAtEveryFrameStep(GetParam(), kStopsEndTick, {100, true});
}

INSTANTIATE_TEST_SUITE_P(Seeds, HarnessFrameRateStops, testing::Values(16u, 28u));

}  // namespace
