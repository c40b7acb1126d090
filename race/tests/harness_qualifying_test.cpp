// Qualifying in a whole harness session under race control: no time limit, the session's
// laps from "Qualify Laps", the computer cars waiting for their run on one grid spot without
// touching, a lap crossed in the pit lane that does not count, and the player's car handed to
// the front end 5 s after its last lap. The player's car is put round the oval by the script;
// the computer cars are left to race control and their drivers.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <vector>

#include "frontend/toolkit/options.h"
#include "presentation/camera_manager.h"
#include "race/race_control.h"
#include "race/steward.h"
#include "race/tests/harness_track_script.h"
#include "race/vehicle_status.h"
#include "shell/game.h"

namespace {

using namespace track_script;

constexpr float kSpeed = 75.0f;  // m/s: a 20 s lap of the 1500 m oval
constexpr int kQualifyLaps = 2;

TEST(HarnessQualifying, LapsEndItTheWaitingCarsNeverTouchAndThePlayerIsHandedOver) {
  RaceHarness h(PassFrames());
  ASSERT_TRUE(h.Start());
  SessionPlan plan{{kModeFullModel, kModeSimplified, kModeSimplified}};
  plan.sessionType = kQualifying;
  plan.raceControl = true;
  plan.beforeInit = [] { GetPlayerFile().game.qualifyLaps[0].Set(kQualifyLaps); };
  ASSERT_TRUE(h.BeginSession(plan)) << h.ReadSessionTrace();
  Steward& steward = GetSteward();
  EXPECT_EQ(GetGame().GetSessionPhase(), race::kPhaseBefore);
  EXPECT_EQ(steward.GetEndTime(), race::kNever) << "no time limit";
  EXPECT_EQ(steward.GetLapLimit(), kQualifyLaps);
  GetMessageLog().Clear();
  Seen().clear();

  // The computer cars wait on one grid spot; the one race control names goes out at the
  // green, the other waits for its turn. A car waiting stays where it was put, untouched.
  std::vector<Vec3f> waitingAt;
  for (int id = 1; id <= 2; ++id) waitingAt.push_back(Slot(id).GetVehicle().GetPosition());
  const int first = GetDynMan().GetListEntry(steward.GetQualifyingCar())->GetSlotId();
  ASSERT_NE(first, 0) << "the player's car is never the one chosen";
  const int waiting = first == 1 ? 2 : 1;
  float moved = 0.0f;
  const auto watchWaiting = [&] {
    const int id = GetGame().GetSessionPhase() == race::kPhaseBefore ? 0 : waiting;
    for (int car = 1; car <= 2; ++car) {
      if (id != 0 && car != id) continue;
      moved = std::max(moved, Length(Slot(car).GetVehicle().GetPosition() - waitingAt[static_cast<size_t>(car - 1)]));
    }
  };

  // The player's car round the oval from 100 m past the line (its line state 0, so its
  // first finish crossing is a lap later): four finish crossings at 75 m/s. The second is
  // made in the pit lane: its lap is counted (it was timed), the next is not.
  double s = 100.0;
  bool pitLane = false;
  const auto drive = [&] {
    watchWaiting();
    Put(0, s, 0.0, Along(s, kSpeed));
    s += kSpeed * kFrame;
    Vehicle& car = Slot(0).GetVehicle();
    const bool inPit = s > 2900.0 && s < 3100.0;
    if (inPit != pitLane) car.SetPitLaneFlag(inPit ? 1 : 0);
    pitLane = inPit;
  };
  while (GetGame().GetSessionPhase() == race::kPhaseBefore && race::Now() < 10.0f) Drive(h, 1, watchWaiting);
  ASSERT_EQ(GetGame().GetSessionPhase(), race::kPhaseGreen);
  EXPECT_FALSE(GetOptions().IsLeaveScheduled());

  // First crossing: timing begins.
  while (s < 1510.0) Drive(h, 1, drive);
  EXPECT_EQ(Status(0).GetTimingState(), VehicleStatus::kTiming);
  EXPECT_EQ(Status(0).laps, 0);
  // Second, in the pit lane: the timed lap counts, the next will not.
  while (s < 3010.0) Drive(h, 1, drive);
  EXPECT_EQ(Status(0).laps, 1);
  EXPECT_GT(Status(0).bestLap, 0.0f);
  EXPECT_EQ(Status(0).GetTimingState(), VehicleStatus::kLapWillNotCount);
  EXPECT_TRUE(Shown("Lap Time Will Not Count"));
  // Third, back on track: no lap, timing again.
  while (s < 4510.0) Drive(h, 1, drive);
  EXPECT_EQ(Status(0).laps, 1);
  EXPECT_EQ(Status(0).GetTimingState(), VehicleStatus::kTiming);
  EXPECT_EQ(Status(0).finishState, VehicleStatus::kRunning);
  EXPECT_FALSE(GetOptions().IsLeaveScheduled());
  // Fourth: the second lap ends the player's qualifying; the front end takes over 5 s later
  // with the car handed to the computer. The session itself has no end time.
  while (s < 6010.0) Drive(h, 1, drive);
  EXPECT_EQ(Status(0).laps, kQualifyLaps);
  EXPECT_EQ(Status(0).finishState, VehicleStatus::kFinished);
  EXPECT_TRUE(GetOptions().IsLeaveScheduled());
  EXPECT_FLOAT_EQ(GetOptions().GetLeaveCountdown(), Options::kDefaultLeaveDelay);
  EXPECT_EQ(Slot(0).GetVehicle().GetControlMode(), 1) << "the car goes to the computer";
  EXPECT_EQ(GetCameraManager().GetMode(), 1) << "the trackside cameras follow it";
  EXPECT_EQ(GetGame().GetSessionPhase(), race::kPhaseGreen);
  EXPECT_LT(moved, 0.05f) << "a waiting car was moved";
  h.EndSession();
  h.Finish();
}

}  // namespace
