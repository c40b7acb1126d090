// The pre-race show in whole harness races on the demo oval: with "Grid Walkthrough" on the
// race waits in its walkthrough phase while the oval's "PreRacePresentation" takes the
// cameras and walks the grid past the field; its end moves the race on and gives the cameras
// back to the player, and the race runs to its finish. The skip ends the show once it has
// run 1.5 s.
#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include "frontend/toolkit/options.h"
#include "player/plrfile.h"
#include "presentation/camera_cinematic.h"
#include "presentation/camera_manager.h"
#include "presentation/grid_walk.h"
#include "race/race_control.h"
#include "race/steward.h"
#include "race/tests/race_control_plan.h"
#include "race/vehicle_status.h"
#include "shell/game.h"
#include "shell/vidman.h"
#include "tests/harness/race_harness.h"
#include "tests/harness/scripted_field.h"
#include "tools/lib/track_description.h"
#include "vehicles/dynman.h"
#include "vehicles/vehicle.h"
#include "vehicles/vehicle_slot.h"

namespace {

using harness::HarnessOptions;
using harness::RaceHarness;
using harness::SessionPlan;

constexpr int kCars = 10;
constexpr int kLaps = 2;
constexpr int kScanSpace = 57;

HarnessOptions Frames() {
  HarnessOptions o;
  o.frameStep = 1.0 / 20.0;
  o.seed = 11;
  return o;
}

SessionPlan WalkthroughRace() {
  SessionPlan plan{std::vector<int>(kCars, kModeSimplified)};
  plan.sessionType = race::kRace;
  plan.raceControl = true;
  // The demo's race cars: the profile's "DEMO" cars in list order are one short of ten.
  plan.definitions = race_control_plan::DemoRaceCars();
  plan.beforeInit = [] {
    PlayerFile& p = GetPlayerFile();
    p.game.raceLaps[0].Set(kLaps);
    p.raceConditions.reconnaissance[0].Set(0);
    p.raceConditions.gridWalkthrough[0].Set(1);
    p.raceConditions.formationLap[0].Set(1);
  };
  return plan;
}

std::string Current() {
  const CameraDef* c = GetCameraManager().GetCurrentCamera();
  return c != nullptr ? c->GetName() : std::string();
}

// Frames until `done` holds or `seconds` of game time pass; `each` sees every frame.
bool RunUntil(RaceHarness& h, double seconds, const std::function<bool()>& done,
              const std::function<void()>& each = {}) {
  const double end = GetVidMan().GetGameTime() + seconds;
  bool finished = false;
  while (!finished && GetVidMan().GetGameTime() < end) {
    h.RunFrames(1, [&](RaceHarness&) {
      if (each) each();
      finished = done();
      return RaceHarness::kGoOn;
    });
  }
  return finished;
}

TEST(HarnessPreRaceShow, TheGridWalkPassesTheFieldAndTheRaceGoesOnToItsFinish) {
  RaceHarness h(Frames());
  ASSERT_TRUE(h.Start());
  ASSERT_TRUE(h.BeginSession(WalkthroughRace()));
  Game& game = GetGame();
  CinematicPlayer& show = GetCinematicPlayer();
  CameraManager& cams = GetCameraManager();
  EXPECT_EQ(game.GetSessionPhase(), race::kPhaseWalkthrough);
  // The oval's jet fly-over came with the track (the demo's "Common\Jets.mas"), armed by the
  // session's start.
  Options& options = GetOptions();
  EXPECT_TRUE(options.IsJetLoaded());
  EXPECT_EQ(options.GetJetState(), Options::kJetArmed);
  // Chosen at the race's set-up, the show starts with the walkthrough's first frame.
  EXPECT_EQ(show.GetState(), CinematicPlayer::kScriptChosen);
  const std::string before = Current();

  // The show takes the cameras, then its walk passes every pair of cars.
  ASSERT_TRUE(RunUntil(h, 5.0, [&] { return cams.GetMode() == CameraManager::kModeScripted; }));
  std::vector<int> placesPassed;
  int next = 1;
  bool walked = false;
  const GridWalk& walk = show.Context().GetGridWalk();
  ASSERT_TRUE(RunUntil(
      h, 120.0, [&] { return game.GetSessionPhase() != race::kPhaseWalkthrough; },
      [&] {
        walked = walked || Current() == GridWalk::kCameraName;
        if (walk.GetCamera() != nullptr && walk.GetNextPlace() != next) {
          placesPassed.push_back(next);
          next = walk.GetNextPlace();
        }
      }));
  EXPECT_TRUE(walked);
  EXPECT_EQ(placesPassed, (std::vector<int>{1, 3, 5, 7, 9}));
  EXPECT_EQ(next, kCars);
  // The show's end, not the walkthrough's 300 s, moved the race on.
  EXPECT_LT(race::Now(), 60.0f);
  // Its step flew the jet over the player's pit start, as every machine's show does.
  EXPECT_EQ(options.GetJetState(), Options::kJetFlown);
  EXPECT_TRUE(options.IsJetShown());

  // The formation lap follows; the cameras are the player's again.
  ASSERT_TRUE(RunUntil(h, 2.0, [&] { return game.GetSessionPhase() == race::kPhaseFormation; }));
  h.RunFrames(2);
  EXPECT_NE(cams.GetMode(), CameraManager::kModeScripted);
  EXPECT_EQ(cams.FindCamera(GridWalk::kCameraName), nullptr);
  EXPECT_NE(Current(), GridWalk::kCameraName);
  EXPECT_EQ(Current(), before);
  EXPECT_FALSE(show.IsRunning());

  // The skip to the green; the harness's scripted drivers take the cars to the checkered
  // flag, as in the race-control races.
  h.RunFrames(1, [](RaceHarness& g) {
    g.PressKey(kScanSpace);
    return RaceHarness::kGoOn;
  });
  h.RunFrames(2);
  ASSERT_EQ(game.GetSessionPhase(), race::kPhaseGreen);
  const track::TrackDescription track;
  harness::ScriptedField field(track, kCars);
  DynMan& dyn = GetDynMan();
  Steward& steward = GetSteward();
  ASSERT_TRUE(RunUntil(
      h, 240.0, [&] { return steward.AllCarsFinished(); },
      [&] { field.Drive(h.GetFrameStep()); }));
  EXPECT_EQ(game.GetSessionPhase(), race::kPhaseCheckered);
  const VehicleStatus& winner = dyn.GetSlotById(steward.GetVehicleAtPlace(0))->GetStatus();
  EXPECT_EQ(winner.laps, kLaps);
  for (int id = 0; id < kCars; ++id) {
    EXPECT_EQ(dyn.GetSlotById(id)->GetStatus().finishState, VehicleStatus::kFinished) << id;
  }
  // The cameras stayed the player's through the race.
  EXPECT_NE(cams.GetMode(), CameraManager::kModeScripted);
  EXPECT_FALSE(show.IsRunning());
  h.EndSession();
}

TEST(HarnessPreRaceShow, TheSkipEndsTheWalkAtOnceAfterOneAndAHalfSeconds) {
  RaceHarness h(Frames());
  ASSERT_TRUE(h.Start());
  ASSERT_TRUE(h.BeginSession(WalkthroughRace()));
  Game& game = GetGame();
  CinematicPlayer& show = GetCinematicPlayer();
  CameraManager& cams = GetCameraManager();
  // Into the walk, then the skip.
  ASSERT_TRUE(RunUntil(h, 10.0, [&] { return Current() == GridWalk::kCameraName; }));
  const float clock = show.GetScriptClock();
  ASSERT_GE(clock, 1.5f);
  GetSteward().RequestSkip();
  ASSERT_TRUE(RunUntil(h, 1.0, [&] { return !show.IsRunning(); }));
  EXPECT_EQ(cams.FindCamera(GridWalk::kCameraName), nullptr);
  EXPECT_NE(cams.GetMode(), CameraManager::kModeScripted);
  ASSERT_TRUE(RunUntil(h, 2.0, [&] { return game.GetSessionPhase() == race::kPhaseFormation; }));
  h.EndSession();
}

TEST(HarnessPreRaceShow, ASkipBeforeOneAndAHalfSecondsWaitsForTheShowsClock) {
  RaceHarness h(Frames());
  ASSERT_TRUE(h.Start());
  ASSERT_TRUE(h.BeginSession(WalkthroughRace()));
  CinematicPlayer& show = GetCinematicPlayer();
  GetSteward().RequestSkip();
  // The show's clock when it last ran: the skip took effect as it reached 1.5 s.
  float lastClock = 0.0f;
  ASSERT_TRUE(RunUntil(h, 5.0, [&] { return GetGame().GetSessionPhase() != race::kPhaseWalkthrough; },
                       [&] {
                         if (show.IsRunning()) lastClock = show.GetScriptClock();
                       }));
  EXPECT_NEAR(lastClock, 1.5f, 0.11f);
  h.EndSession();
}

}  // namespace
