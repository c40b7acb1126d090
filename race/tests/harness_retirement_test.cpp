// A short harness race in which four of five computer cars drop out without race control
// taking them out itself: one runs dry at the green (the driver gives up on a disabled car and
// it rolls to a stop), one stands parked on the infield, one runs dry on its way down pit
// road to its stall and one crawls down pit road at 0.4 m/s (as a car with a gear it cannot
// leave did), never reaching its stall. The stuck-car check takes them out and tells race
// control, which scores them as retired, so the race ends with the one car left running.
#include <gtest/gtest.h>

#include "ai/driver.h"
#include "player/plrfile.h"
#include "race/pit_stop.h"
#include "race/steward.h"
#include "race/tests/harness_pit_visit.h"
#include "race/tests/caution_field.h"
#include "race/vehicle_status.h"
#include "shell/vidman.h"
#include "tests/harness/ai_race.h"
#include "tests/harness/pit_race_plan.h"
#include "tests/harness/race_harness.h"
#include "tools/lib/track_description.h"
#include "vehicles/dynman.h"
#include "vehicles/vehicle_slot.h"

namespace {

using harness::RaceHarness;

constexpr int kCars = 5;
constexpr int kRunning = 0, kRunDry = 1, kParked = 2, kDryOnPitRoad = 3, kCrawlsOnPitRoad = 4;
constexpr float kCrawl = 0.4f;  // m/s
constexpr int kLaps = 2;

VehicleSlot& Slot(int id) { return *GetDynMan().GetSlotById(id); }

TEST(HarnessRetirement, CarsTheStuckCheckTakesOutAreRetiredAndTheRaceEndsWithoutThem) {
  RaceHarness h(harness::PitRaceFrames());
  ASSERT_TRUE(h.Start());
  // "Flag Rules" 1: no incident caution for the two cars standing still.
  harness::SessionPlan plan = harness::PitRacePlan(kLaps);
  plan.modes.push_back(kModeSimplified);
  plan.definitions.push_back("CAR17");
  plan.modes.push_back(kModeSimplified);
  plan.definitions.push_back("CAR24");
  plan.beforeInit = [base = plan.beforeInit] {
    base();
    GetPlayerFile().SetPlayerless(true);
    GetPlayerFile().raceConditions.flagRules[0].Set(1);
  };
  ASSERT_TRUE(h.BeginSession(plan));
  harness::SkipToGreen(h);
  ASSERT_FALSE(::testing::Test::HasFatalFailure());
  harness::SpreadFieldAtOnePace(kCars, true);

  // One car's tank is all but empty; another stands braked on the infield grass of the back
  // straight, 3 m beyond the inside edge, its controls the harness's.
  Slot(kRunDry).GetVehicle().SetFuel(0.01f);
  const track::TrackDescription track;
  const double s = track.Length() / 2;
  const Vec3d at = track.GroundPoint(s, track.HalfWidth(s) + 3.0);
  Vehicle& parked = Slot(kParked).GetVehicle();
  Slot(kParked).SetScriptedControl(true);
  parked.Teleport(Vec3f(float(at.x), float(at.y) + 0.3f, float(at.z)), caution_field::HeadingAt(track, s));
  parked.SetControls(0.0f, 1.0f, 0.0f);
  parked.SetMotion(parked.GetPosition(), parked.GetOrientation(), Vec3f(0.0f, 0.0f, 0.0f));
  parked.GetPitStop().Clear();
  // The fourth car is called in and put on pit road at its start, short of its stall, at
  // 5 m/s with a tank all but empty.
  const pit_visit::PitLane lane;
  ASSERT_GT(lane.points.size(), 10u);
  VehicleSlot& pitting = Slot(kDryOnPitRoad);
  ASSERT_GT(lane.Nearest(pitting.pitSpot.position), 100.0f);
  PitStop& stop = pitting.GetVehicle().GetPitStop();
  stop.Request();
  harness::PlaceCar(pitting, *lane.At(20.0f), 0.0f, 5.0f);
  GetSteward().OnPitCrossing(pitting, Steward::kPitInLine);
  ASSERT_EQ(stop.GetState(), PitStop::kOnPitRoad);
  pitting.GetVehicle().SetFuel(0.0005f);
  // The fifth is put on pit road well ahead of it, where the lane has left the track behind
  // the pit wall, its stall far ahead, and moved on at a crawl each frame: it never stands
  // still for long, but it never gets anywhere either.
  VehicleSlot& crawling = Slot(kCrawlsOnPitRoad);
  const float crawlFrom = 160.0f;
  ASSERT_GT(lane.Nearest(crawling.pitSpot.position), crawlFrom + 60.0f);
  crawling.SetScriptedControl(true);
  crawling.GetVehicle().GetPitStop().Request();
  // Tracked on the pit lane, as a car that drove in is.
  crawling.track.currentBranch = 1;
  crawling.lines.routeBranch = 1;
  harness::PlaceCar(crawling, *lane.At(crawlFrom), 0.0f, kCrawl);
  GetSteward().OnPitCrossing(crawling, Steward::kPitInLine);
  ASSERT_EQ(crawling.GetVehicle().GetPitStop().GetState(), PitStop::kOnPitRoad);
  ASSERT_EQ(crawling.track.currentBranch, 1);
  const auto crawl = [&](RaceHarness&) {
    Vehicle& car = crawling.GetVehicle();
    if (crawling.IsPhysicsActive()) {
      const Vec3f heading = -car.GetOrientation().Column(2);
      car.SetControls(0.0f, 0.0f, 0.0f);
      car.SetMotion(car.GetPosition() + heading * (kCrawl / 40.0f), car.GetOrientation(), heading * kCrawl);
    }
    return RaceHarness::kGoOn;
  };

  Steward& steward = GetSteward();
  const double end = GetVidMan().GetGameTime() + 60.0 * kLaps + 120.0;
  h.RunWhile([&] { return !steward.AllCarsFinished() && GetVidMan().GetGameTime() < end; }, crawl);
  ASSERT_TRUE(steward.AllCarsFinished());
  h.RunFrames(2);

  const VehicleStatus& running = Slot(kRunning).GetStatus();
  EXPECT_EQ(running.finishState, VehicleStatus::kFinished);
  EXPECT_EQ(running.laps, kLaps);
  EXPECT_EQ(running.GetPlace(), 1);
  // The car that ran dry: disabled by the driver, out with the fuel as its reason.
  const VehicleStatus& dry = Slot(kRunDry).GetStatus();
  EXPECT_EQ(dry.finishState, VehicleStatus::kRetired);
  EXPECT_EQ(dry.outReason, 8);
  EXPECT_STREQ(VehicleStatus::GetRetirementReasonName(dry.outReason), "Fuel");
  // The car stranded on pit road short of its stall: out too.
  EXPECT_EQ(Slot(kDryOnPitRoad).GetStatus().finishState, VehicleStatus::kRetired);
  EXPECT_EQ(Slot(kDryOnPitRoad).GetStatus().outReason, 8);
  // The parked car, its engine running: out after an accident, the reason the stuck check
  // gives a car nothing else gave one.
  EXPECT_EQ(Slot(kParked).GetStatus().finishState, VehicleStatus::kRetired);
  EXPECT_EQ(Slot(kParked).GetStatus().outReason, 6);
  // The crawling car: out as any stuck car, its engine running.
  EXPECT_EQ(Slot(kCrawlsOnPitRoad).GetStatus().finishState, VehicleStatus::kRetired);
  EXPECT_EQ(Slot(kCrawlsOnPitRoad).GetStatus().outReason, 6);
  for (int id : {kRunDry, kParked, kDryOnPitRoad, kCrawlsOnPitRoad}) {
    SCOPED_TRACE(id);
    EXPECT_EQ(Slot(id).GetAIMode(), Driver::kModeRetired);
    EXPECT_FALSE(Slot(id).IsPhysicsActive());
    EXPECT_EQ(Slot(id).GetStatus().laps, 0);
  }
  h.EndSession();
  GetPlayerFile().SetPlayerless(false);
  h.Finish();
}

}  // namespace
