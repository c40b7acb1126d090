// Ten computer cars from race control's skip of the pace lap: placed on their teleport spots at
// the formation speed, a car length or two apart, they race away from the green. Placed with
// their wheels standing, every car skidded on locked wheels from the green and the field spun
// and braked itself to a crawl on the straight.
#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

#include "ai/ai_db.h"
#include "player/plrfile.h"
#include "race/tests/race_control_plan.h"
#include "shell/vidman.h"
#include "tests/harness/pit_race_plan.h"
#include "tests/harness/race_harness.h"
#include "vehicles/dynman.h"

namespace {

using harness::RaceHarness;
using race_control_plan::Slot;

constexpr int kCars = race_control_plan::kCars;
constexpr double kWatched = 30.0;      // seconds from the green
constexpr float kLeastDistance = 800.0f;  // 26.7 m/s on average; the field runs at 35-45

TEST(HarnessAISkip, TheComputerFieldRacesAwayFromTheSkipsRollingStart) {
  harness::HarnessOptions o;
  o.frameStep = 1.0 / 40.0;
  o.seed = 9;
  RaceHarness h(o);
  ASSERT_TRUE(h.Start());
  harness::SessionPlan plan = race_control_plan::TenCarRace(20);
  plan.beforeInit = [base = plan.beforeInit] {
    base();
    GetPlayerFile().SetPlayerless(true);
  };
  ASSERT_TRUE(h.BeginSession(plan));
  harness::SkipToGreen(h);
  ASSERT_FALSE(::testing::Test::HasFatalFailure());
  const float lap = GetAIDatabase().GetLapLength();
  ASSERT_GT(lap, 0.0f);
  std::vector<float> covered(kCars, 0.0f), last(kCars);
  std::vector<std::string> recovery;
  for (int id = 0; id < kCars; ++id) last[size_t(id)] = Slot(id).track.lapDistance;
  const double end = GetVidMan().GetGameTime() + kWatched;
  while (GetVidMan().GetGameTime() < end) {
    h.RunFrames(1, [&](RaceHarness&) {
      for (int id = 0; id < kCars; ++id) {
        const VehicleSlot& s = Slot(id);
        float step = s.track.lapDistance - last[size_t(id)];
        if (step < -0.5f * lap) step += lap;
        covered[size_t(id)] += step;
        last[size_t(id)] = s.track.lapDistance;
        if (s.lines.lineState <= 4) {
          recovery.push_back("car " + std::to_string(id) + " line " + std::to_string(s.lines.lineState) + " at " +
                             std::to_string(GetVidMan().GetGameTime()));
        }
      }
      return RaceHarness::kGoOn;
    });
  }
  EXPECT_TRUE(recovery.empty()) << recovery.front() << " (" << recovery.size() << " AI steps on recovery lines)";
  for (int id = 0; id < kCars; ++id) EXPECT_GT(covered[size_t(id)], kLeastDistance) << "car " << id;
  h.EndSession();
  h.Finish();
}

}  // namespace
