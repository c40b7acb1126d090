// Cautions in all-computer harness races: the computer-driven pace car leaves its garage spot
// on pit road, leads the field and pits before the restart; in a 30-lap race on 12-lap tanks
// a caution late in the first run brings the computer cars into the pits on their own once
// the pits open (none while they are closed, even when forced), each stop taking the car out
// of the line-up on pit road and back in at its exit.
#include <gtest/gtest.h>

#include <cmath>
#include <map>
#include <string>
#include <vector>

#include "ai/ai_db.h"
#include "race/caution_lineup.h"
#include "race/pace_car.h"
#include "race/pit_stop.h"
#include "race/steward.h"
#include "race/tests/pit_race.h"
#include "race/vehicle_status.h"
#include "shell/vidman.h"
#include "tests/harness/race_harness.h"
#include "vehicles/dynman.h"
#include "vehicles/vehicle_slot.h"

namespace {

using harness::RaceHarness;
using namespace pit_race;

// What the pace car did under the caution.
struct PaceCarWatch {
  std::vector<int> phases;        // caution phases, one entry per change
  double travelled = 0.0;         // metres along the lap while deployed
  float topSpeed = 0.0f;          // its fastest while deployed
  bool onMainPath = false;        // its driver tracked it on the main path
  bool releaseSeen = false;       // the lead car closed up and the release was taken
  bool outAtWithholding = true;   // still deployed as the green was withheld (phase 7)
  float lastDistance = -1.0f;

  void Frame() {
    const int caution = GetSteward().GetCautionPhase();
    if (phases.empty() || phases.back() != caution) {
      phases.push_back(caution);
      if (caution == Steward::kCautionWithheld) outAtWithholding = GetPaceCar().IsDeployed();
    }
    PaceCar& pace = GetPaceCar();
    VehicleSlot& slot = Slot(DynMan::kPaceCarSlot);
    if (!pace.IsDeployed()) {
      lastDistance = -1.0f;
      return;
    }
    if (caution >= Steward::kCautionPitsClosed && !pace.IsReleasePending()) releaseSeen = true;
    topSpeed = std::max(topSpeed, slot.track.speed);
    onMainPath = onMainPath || (slot.track.currentBranch == 0 && slot.track.speed > 10.0f);
    const float lap = GetAIDatabase().GetLapLength();
    const float d = pace.GetLapDistance();
    if (lastDistance >= 0.0f) {
      float step = d - lastDistance;
      if (step < -0.5f * lap) step += lap;
      if (step > 0.5f * lap) step -= lap;
      travelled += step;
    }
    lastDistance = d;
  }
};

// A car stopped on the inside edge of the track where it stands: its driver's controls off,
// brakes on, at rest; three parts off it make the caution a full one.
void StopCar(int id, int partsOff) {
  VehicleSlot& slot = Slot(id);
  slot.SetScriptedControl(true);
  Vehicle& car = slot.GetVehicle();
  car.SetControls(0.0f, 1.0f, 0.0f);
  car.SetMotion(car.GetPosition(), car.GetOrientation(), Vec3f(0.0f, 0.0f, 0.0f));
  for (int part = 0; part < partsOff; ++part) car.DetachPart(Vehicle::kWheels + part);
}

TEST(HarnessComputerPaceCar, LeavesItsSpotLeadsTheCautionAndPitsBeforeTheRestart) {
  constexpr int kCars = 4;
  constexpr int kStoppedCar = 3;
  RaceHarness h(Frames());
  ASSERT_TRUE(h.Start());
  ASSERT_TRUE(h.BeginSession(ThirtyLapRace(kCars, 2)));
  PitRace race(kCars);
  race.StartGreen(h);
  ASSERT_FALSE(::testing::Test::HasFatalFailure());
  Steward& steward = GetSteward();
  PaceCarWatch watch;
  bool stopped = false;
  const auto frame = [&](RaceHarness&) {
    if (!stopped && Slot(steward.GetVehicleAtPlace(0)).GetStatus().laps >= 1) {
      stopped = true;
      StopCar(kStoppedCar, 0);
    }
    if (steward.GetCautionPhase() >= Steward::kCautionPitsClosed &&
        Slot(kStoppedCar).GetStatus().finishState == VehicleStatus::kRunning)
      Slot(kStoppedCar).GetStatus().PostRetirement(true, 1, false);
    race.Frame();
    watch.Frame();
    return RaceHarness::kGoOn;
  };
  const auto runUntil = [&](auto done, double seconds) {
    const double end = GetVidMan().GetGameTime() + seconds;
    while (!done() && GetVidMan().GetGameTime() < end) h.RunFrames(1, frame);
  };
  runUntil([&] { return steward.GetCautionPhase() != 0; }, 300.0);
  ASSERT_EQ(steward.GetCautionPhase(), Steward::kCautionDetected) << race.Summary();
  h.RunFrames(2, frame);
  EXPECT_TRUE(GetPaceCar().IsDeployed());
  // Through the caution to the green.
  runUntil([&] { return watch.phases.size() > 1 && steward.GetCautionPhase() == 0; }, 600.0);
  ASSERT_EQ(steward.GetCautionPhase(), 0) << race.Summary();
  h.RunFrames(2, frame);
  // It drove out from pit road onto the track and led at the formation speed, one lap per
  // caution lap counted, the lead car closing up behind it for the release.
  EXPECT_TRUE(watch.onMainPath);
  EXPECT_GE(watch.travelled, (steward.GetCautionLength() - 1) * GetAIDatabase().GetLapLength());
  EXPECT_GE(GetPaceCar().GetLapCount(), steward.GetCautionLength() - 1);
  EXPECT_GT(watch.topSpeed, 0.8f * steward.GetFormationSpeed());
  EXPECT_LT(watch.topSpeed, 1.1f * steward.GetFormationSpeed());
  EXPECT_TRUE(watch.releaseSeen);
  // In before the green was withheld, and parked since.
  EXPECT_FALSE(watch.outAtWithholding);
  EXPECT_FALSE(GetPaceCar().IsDeployed());
  EXPECT_EQ(watch.phases, (std::vector<int>{0, 1, 2, 4, 6, 7, 0}));
  h.EndSession();
  GetPlayerFile().SetPlayerless(false);
  h.Finish();
}

}  // namespace
