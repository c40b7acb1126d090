// The pace car on a track whose release window misses its garage spot: standing still there
// it would never deploy and the caution would never end, so after one lap's time at the
// formation speed it deploys anyway, says so in the trace and, the pits closed by then,
// counts that as a lap led.
#include <gtest/gtest.h>

#include <cstdio>
#include <string>

#include "ai/ai_db.h"
#include "player/plrfile.h"
#include "race/event_record.h"
#include "race/pace_car.h"
#include "race/race_control.h"
#include "race/steward.h"
#include "race/tests/race_control_plan.h"
#include "replay/replay.h"
#include "shell/game.h"
#include "shell/vidman.h"
#include "tests/harness/race_harness.h"

namespace {

using harness::HarnessOptions;
using harness::RaceHarness;
using race_control_plan::RunUntil;

constexpr int kScanSpace = 57;

TEST(HarnessPaceCar, AWindowThatMissesItsSpotDeploysItAfterALapsTime) {
  HarnessOptions o;
  o.frameStep = 1.0 / 20.0;
  o.seed = 5;
  RaceHarness h(o);
  ASSERT_TRUE(h.Start());
  ASSERT_TRUE(h.BeginSession(race_control_plan::TenCarRace(20)));
  Steward& steward = GetSteward();
  Game& game = GetGame();
  PaceCar& pace = GetPaceCar();
  AIDatabase& db = GetAIDatabase();
  const float lap = db.GetLapLength();
  ASSERT_GT(lap, 0.0f);
  // To the pace lap, then the skip and the green.
  RunUntil(h, 20.0, [&] { return game.GetSessionPhase() == race::kPhaseFormation; });
  ASSERT_EQ(game.GetSessionPhase(), race::kPhaseFormation);
  h.RunFrames(1, [&](RaceHarness& g) {
    g.PressKey(kScanSpace);
    return RaceHarness::kGoOn;
  });
  RunUntil(h, 5.0, [&] { return game.GetSessionPhase() == race::kPhaseGreen && !pace.IsDeployed(); });
  ASSERT_EQ(game.GetSessionPhase(), race::kPhaseGreen);
  ASSERT_FALSE(pace.IsDeployed());
  // The window moved to the back straight, far from the garage spot.
  const float garage = pace.GetLapDistance();
  db.paceCarRelease[0] = 0.5f;
  db.paceCarRelease[1] = 0.6f;
  ASSERT_LT(garage, 0.5f * lap);
  const float formation = steward.GetFormationSpeed();
  ASSERT_GT(formation, 0.0f);
  const float lapTime = lap / formation;

  // The yellow comes with the leader on its way down the back straight of its first lap, so
  // it crosses the line under the yellow, and the pits close, well within a lap's time; or
  // earlier, when the race brings one of its own.
  float caution = -1.0f;
  RunUntil(h, 60.0, [&] {
    if (steward.GetCautionPhase() != Steward::kCautionGreen) {
      caution = race::Now();
      return true;
    }
    const VehicleStatus& leader = race_control_plan::Status(steward.GetVehicleAtPlace(0));
    return leader.GetLineState() == 1 && leader.GetLapDistance() > 0.55f * lap;
  });
  ASSERT_FALSE(pace.IsDeployed());
  if (caution < 0.0f) {
    steward.RequestCaution("Debris");
    ASSERT_EQ(steward.GetCautionPhase(), Steward::kCautionDetected);
    caution = race::Now();
  }
  int lapEvents = 0;
  float deployed = -1.0f;
  int phaseAtDeploy = -1;
  bool pendingAtDeploy = false;
  const auto watch = [&](RaceHarness&) {
    for (const EventRecord& r : GetReplay().GetLastRecordedEvents()) {
      lapEvents += r.GetClass() == EventRecord::kClassRace && r.GetType() == 40 ? 1 : 0;
    }
    if (deployed < 0.0f && pace.IsDeployed()) {
      deployed = race::Now();
      phaseAtDeploy = steward.GetCautionPhase();
      pendingAtDeploy = pace.IsReleasePending();
    }
    return RaceHarness::kGoOn;
  };
  RunUntil(h, lapTime + 10.0, [&] { return deployed >= 0.0f; }, watch);
  ASSERT_GE(deployed, 0.0f) << "the pace car never deployed";
  // One lap at the formation speed after the caution began, give or take a frame.
  EXPECT_NEAR(deployed - caution, lapTime, 2.0 * o.frameStep);
  EXPECT_TRUE(pendingAtDeploy);
  EXPECT_NEAR(pace.GetDeployDistance(), garage, 1.0f);
  // Once the pits have closed (the field's first car crossed the line under the yellow) the
  // deployment counts one lap led.
  EXPECT_GE(phaseAtDeploy, Steward::kCautionDetected);
  h.RunFrames(2, watch);
  EXPECT_EQ(lapEvents, phaseAtDeploy >= Steward::kCautionPitsClosed ? 1 : 0) << phaseAtDeploy;
  const std::string trace = h.ReadSessionTrace();
  char window[64];
  std::snprintf(window, sizeof window, "release window %.1f .. %.1f m", 0.5f * lap, 0.6f * lap);
  EXPECT_NE(trace.find("Pace car: its lap distance"), std::string::npos) << trace;
  EXPECT_NE(trace.find(window), std::string::npos) << window;
  h.EndSession();
  h.Finish();
}

}  // namespace
