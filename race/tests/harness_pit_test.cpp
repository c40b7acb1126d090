// Pit stops in a harness race under green: a computer car's stop from its request through
// pit road, its stall and the service back onto the track, and a car speeding into pit road
// that is penalised and serves its pass-through on its next visit. The script of
// race/tests/harness_pit_visit.h drives the car on pit road, so its speeds are the test's.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <functional>
#include <vector>

#include "ai/ai_db.h"
#include "ai/track_info.h"
#include "ai/waypoint.h"
#include "player/plrfile.h"
#include "race/pit_stop.h"
#include "race/pit_timing.h"
#include "race/race_control.h"
#include "race/steward.h"
#include "race/tests/harness_pit_visit.h"
#include "race/vehicle_status.h"
#include "shell/game.h"
#include "shell/vidman.h"
#include "tests/harness/ai_race.h"
#include "tests/harness/pit_race_plan.h"
#include "tests/harness/race_harness.h"
#include "vehicles/dynman.h"

namespace {

using harness::HarnessOptions;
using harness::RaceHarness;
using harness::SessionPlan;

constexpr int kCars = harness::kPitRaceCars;
constexpr int kPitCar = 1;
using pit_visit::kLimit;
using pit_visit::PitLane;
using pit_visit::PitVisitScript;
using pit_visit::Visit;

HarnessOptions Frames() { return harness::PitRaceFrames(); }

SessionPlan Race() { return harness::PitRacePlan(30); }

VehicleSlot& Slot(int id) { return *GetDynMan().GetSlotById(id); }

void StartGreen(RaceHarness& h) { pit_visit::StartGreen(h, kCars); }

// The states the car's pit record went through are read frame by frame by the script.
TEST(HarnessPits, AComputerCarStopsUnderGreen) {
  RaceHarness h(Frames());
  ASSERT_TRUE(h.Start());
  ASSERT_TRUE(h.BeginSession(Race()));
  StartGreen(h);
  const PitLane lane;
  ASSERT_GT(lane.points.size(), 10u);
  VehicleSlot& slot = Slot(kPitCar);
  Vehicle& car = slot.GetVehicle();
  PitStop& stop = car.GetPitStop();
  ASSERT_EQ(stop.GetState(), PitStop::kOnTrack);
  // Low on fuel; four tyres and two cans, with pressures changed from the setup's.
  car.SetFuel(10.0f);
  stop.GetMenu()[PitMenu::kFuel].SetChoice(5);
  stop.GetMenu()[PitMenu::kTires].SetChoice(PitMenu::kBothTires);
  for (int w = 0; w < 4; ++w) stop.GetMenu()[PitMenu::kLeftFrontPressure + w].SetChoice(stop.GetMenu()[PitMenu::kLeftFrontPressure + w].setupChoice + 1);
  stop.Request();
  ASSERT_EQ(stop.GetState(), PitStop::kRequested);

  float fuelSeen = 0.0f;
  PitVisitScript script(h, lane, kPitCar);
  const std::vector<int> states = script.Run(Visit{}, [&] { fuelSeen = std::max(fuelSeen, car.GetFuel()); });
  EXPECT_EQ(states, (std::vector<int>{1, 2, 3, 4, 0}));
  EXPECT_FALSE(stop.IsOnPitRoad());
  // The crew set of four tyres and fuel, its target plus the drawn extra and the computer
  // car's own 2 x bell; the fuel flowed during the service and the tank is full.
  EXPECT_EQ(stop.GetCrewSet(), 13);
  const double target = pit_timing::GetTargetLength(13, GetTrackInfo().GetTrackType() == TrackInfo::kSuperspeedway,
                                                    GetAIDatabase().IsPlayerPitOnLeft());
  EXPECT_GE(stop.GetLastStopDuration(), target - 8.0);
  EXPECT_LE(stop.GetLastStopDuration(), target * 1.2 + 8.0);
  EXPECT_GT(fuelSeen, 10.0f);
  EXPECT_FLOAT_EQ(car.GetFuel(), car.GetTankCapacity());
  for (int w = 0; w < 4; ++w) {
    const PitMenuItem& item = stop.GetMenu()[PitMenu::kLeftFrontPressure + w];
    EXPECT_FLOAT_EQ(stop.GetFittedPressure(w), static_cast<float>(item.Value())) << w;
  }
  // A clean visit gives no penalty.
  EXPECT_EQ(slot.GetStatus().pendingStops, 0);
  EXPECT_EQ(slot.GetStatus().finishState, VehicleStatus::kRunning);
  h.EndSession();
  h.Finish();
}

TEST(HarnessPits, ASpeederIsPenalisedAndServesItsPassThrough) {
  RaceHarness h(Frames());
  ASSERT_TRUE(h.Start());
  ASSERT_TRUE(h.BeginSession(Race()));
  StartGreen(h);
  const PitLane lane;
  VehicleSlot& slot = Slot(kPitCar);
  VehicleStatus& status = slot.GetStatus();
  PitStop& stop = slot.GetVehicle().GetPitStop();
  stop.GetMenu()[PitMenu::kFuel].SetChoice(0);
  stop.GetMenu()[PitMenu::kTires].SetChoice(PitMenu::kNoTires);
  PitVisitScript script(h, lane, kPitCar);

  // 12 m at 10 m/s over the limit before the stop: past the 7.5 m mark, short of 15 m.
  stop.Request();
  script.Run(Visit{12.0f, kLimit + 10.0f, true});
  EXPECT_GT(stop.GetSpeedingDistance(), PitStop::kSpeedingMark);
  EXPECT_LT(stop.GetSpeedingDistance(), PitStop::kSpeedingNoStop);
  EXPECT_TRUE(stop.HasSpedIn());
  EXPECT_FALSE(stop.HasSpedOut());
  ASSERT_EQ(status.pendingStops, 1);
  EXPECT_EQ(status.GetPenalty(0).kind, VehicleStatus::kPassThrough);

  // The next visit drives through within the limit without stopping: served.
  script.Run(Visit{0.0f, kLimit - 4.0f, false});
  EXPECT_EQ(stop.GetSpeedingDistance(), 0.0f);
  EXPECT_EQ(status.pendingStops, 0);
  EXPECT_EQ(status.finishState, VehicleStatus::kRunning);
  h.EndSession();
  h.Finish();
}

}  // namespace
