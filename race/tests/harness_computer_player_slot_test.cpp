// The player's slot in a field of computer cars (slot 0 in control mode 1, the profile with a
// player): no player drives it, so it races as every computer car does. Its own checks bring
// it down pit road for fuel and for a stop-and-go penalty, and the stuck check retires it
// when it stands still, with a reason its results block shows beside the DNF.
#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <string>

#include "ai/driver.h"
#include "player/plrfile.h"
#include "race/pit_stop.h"
#include "race/steward.h"
#include "race/tests/caution_field.h"
#include "race/tests/results_check.h"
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

constexpr int kCars = harness::kPitRaceCars;
// The profile's largest fuel multiplier and the computer cars' factor on it: the demo car
// burns about 5.6 L a lap.
constexpr int kFuelMult = 7;
constexpr float kAIFuelMult = 1.1f;
constexpr float kFuelPerLap = 5.6f;

VehicleSlot& Slot(int id) { return *GetDynMan().GetSlotById(id); }

// A race of three computer cars under race control with no incident cautions; the profile
// has a player, so slot 0 is the player's slot.
harness::SessionPlan ComputerField(int laps) {
  harness::SessionPlan plan = harness::PitRacePlan(laps);
  plan.beforeInit = [base = plan.beforeInit] {
    base();
    PlayerFile& p = GetPlayerFile();
    p.SetPlayerless(false);
    p.raceConditions.flagRules[0].Set(1);
    p.game.fuelConsumptionMultiplier[0].Set(kFuelMult);
    p.game.aiAdditionalFuelMult.Set(kAIFuelMult);
    p.game.outputRaceStatistics.Set(true);
  };
  return plan;
}

// The field from the green, slot 0 leading, one pace a lap share apart; false when the race
// did not get there.
void GoGreen(RaceHarness& h, int laps) {
  ASSERT_TRUE(h.BeginSession(ComputerField(laps)));
  ASSERT_TRUE(Slot(0).IsPlayer());
  ASSERT_EQ(Slot(0).GetVehicle().GetControlMode(), kModeSimplified);
  harness::SkipToGreen(h);
  ASSERT_FALSE(::testing::Test::HasFatalFailure());
  harness::SpreadFieldAtOnePace(kCars, true);
}
bool StartGreen(RaceHarness& h, int laps) {
  GoGreen(h, laps);
  return !::testing::Test::HasFatalFailure();
}

// Runs until every car has its flag or the time is up; true when they have.
bool RunToTheEnd(RaceHarness& h, int laps, const std::function<void()>& frame = {}) {
  Steward& steward = GetSteward();
  const double end = GetVidMan().GetGameTime() + 40.0 * laps + 180.0;
  while (!steward.AllCarsFinished() && GetVidMan().GetGameTime() < end) {
    h.RunFrames(1);
    if (frame) frame();
  }
  return steward.AllCarsFinished();
}

// The [Slot] block of a slot id in the results file.
std::string ResultsBlock(const std::string& text, int id) {
  for (const std::string& block : results_check::SlotBlocks(text)) {
    if (block.find("SlotID=" + std::to_string(id) + "\n") != std::string::npos) return block;
  }
  return "";
}

// Slot 0 called in by its own checks (its tank too low for the laps left, or a stop-and-go
// to serve) stops in its stall, is served and finishes the race; the penalty is served, so it
// is not disqualified for ignoring it.
TEST(HarnessComputerPlayerSlot, ItsOwnChecksBringItInAndItFinishes) {
  constexpr int kLaps = 7;
  struct Case {
    const char* name;
    std::function<void(VehicleSlot&)> give;
  };
  const Case kCases[] = {
      // Two and a half laps of fuel, with the estimate that says so.
      {"low fuel",
       [](VehicleSlot& s) {
         s.GetVehicle().SetLapsPerFuelUnit(1.0f / kFuelPerLap);
         s.GetVehicle().SetFuel(2.5f * kFuelPerLap);
       }},
      {"stop-and-go", [](VehicleSlot& s) { s.GetStatus().Penalize("Ignored Blue Flags", VehicleStatus::kStopAndGo, 0); }},
  };
  RaceHarness h(harness::PitRaceFrames());
  ASSERT_TRUE(h.Start());
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.name);
    ASSERT_TRUE(StartGreen(h, kLaps));
    VehicleSlot& car = Slot(0);
    c.give(car);
    bool served = false;
    float leastFuel = car.GetVehicle().GetFuel();
    const bool ended = RunToTheEnd(h, kLaps, [&] {
      served = served || car.GetVehicle().GetPitStop().GetState() == PitStop::kInStall;
      leastFuel = std::min(leastFuel, car.GetVehicle().GetFuel());
    });
    EXPECT_TRUE(ended) << "laps " << car.GetStatus().laps << ", fuel " << car.GetVehicle().GetFuel() << ", AI mode "
                       << car.GetAIMode();
    EXPECT_TRUE(served);
    EXPECT_GT(leastFuel, 0.001f);
    const VehicleStatus& status = car.GetStatus();
    EXPECT_EQ(status.finishState, VehicleStatus::kFinished);
    EXPECT_EQ(status.laps, kLaps);
    EXPECT_EQ(status.pendingStops, 0);
    h.EndSession();
  }
  GetPlayerFile().SetPlayerless(false);
  h.Finish();
}

// Slot 0 is judged by race control's rules as often as every computer car, once a step: its
// blue-flag time (a car a lap ahead right behind it) runs at their pace. (Judged also as the
// player's car, it was judged twice a step and collected the field's blue-flag penalties.)
TEST(HarnessComputerPlayerSlot, ItIsJudgedOnceAStepAsEveryComputerCar) {
  RaceHarness h(harness::PitRaceFrames());
  ASSERT_TRUE(h.Start());
  ASSERT_TRUE(StartGreen(h, 5));
  const int before[2] = {Slot(0).GetStatus().GetRuleCheckCount(), Slot(1).GetStatus().GetRuleCheckCount()};
  h.RunFrames(200);
  ASSERT_FALSE(Slot(0).IsDrivenByPlayer());
  const int slot0 = Slot(0).GetStatus().GetRuleCheckCount() - before[0];
  const int slot1 = Slot(1).GetStatus().GetRuleCheckCount() - before[1];
  EXPECT_GT(slot1, 0);
  EXPECT_EQ(slot0, slot1);
  h.EndSession();
  GetPlayerFile().SetPlayerless(false);
  h.Finish();
}

// Slot 0 standing still (run dry, damaged beyond driving on, or parked on the infield with its
// engine running) is taken out by the stuck check like any computer car, with a reason; the
// race then ends without it and its results block shows the DNF with that reason, a
// finisher's neither. The damaged car stops by itself: it does not lap on at speed.
TEST(HarnessComputerPlayerSlot, StandingStillItIsRetiredWithAReason) {
  constexpr int kLaps = 2;
  struct Case {
    const char* name;
    std::function<void(VehicleSlot&)> stop;
    int reason;
  };
  const Case kCases[] = {
      {"run dry", [](VehicleSlot& s) { s.GetVehicle().SetFuel(0.01f); }, 8},
      {"damaged beyond driving on", [](VehicleSlot& s) { s.GetVehicle().SetDamageState(Vehicle::kDamageDisabled); }, 6},
      {"parked on the infield",
       [](VehicleSlot& s) {
         // Braked on the infield grass of the back straight, 3 m beyond the inside edge, its
         // controls the script's.
         const track::TrackDescription track;
         const double at = track.Length() / 2;
         const Vec3d p = track.GroundPoint(at, track.HalfWidth(at) + 3.0);
         Vehicle& car = s.GetVehicle();
         s.SetScriptedControl(true);
         car.Teleport(Vec3f(float(p.x), float(p.y) + 0.3f, float(p.z)), caution_field::HeadingAt(track, at));
         car.SetControls(0.0f, 1.0f, 0.0f);
         car.SetMotion(car.GetPosition(), car.GetOrientation(), Vec3f(0.0f, 0.0f, 0.0f));
         car.GetPitStop().Clear();
       },
       6},
  };
  RaceHarness h(harness::PitRaceFrames());
  ASSERT_TRUE(h.Start());
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.name);
    ASSERT_TRUE(StartGreen(h, kLaps));
    c.stop(Slot(0));
    EXPECT_TRUE(RunToTheEnd(h, kLaps)) << "slot 0: finish state " << Slot(0).GetStatus().finishState;
    const VehicleStatus& status = Slot(0).GetStatus();
    EXPECT_EQ(status.finishState, VehicleStatus::kRetired);
    EXPECT_EQ(status.outReason, c.reason);
    EXPECT_EQ(Slot(0).GetAIMode(), Driver::kModeRetired);
    EXPECT_FALSE(Slot(0).IsPhysicsActive());
    const std::string path = GetSteward().WriteResultsFile();
    ASSERT_FALSE(path.empty());
    const std::string text = results_check::ReadFile(path);
    EXPECT_NE(ResultsBlock(text, 0).find("DNF=1\nDNF Reason=" + std::to_string(c.reason) + "\n"), std::string::npos)
        << ResultsBlock(text, 0);
    for (int id = 1; id < kCars; ++id) {
      EXPECT_EQ(Slot(id).GetStatus().finishState, VehicleStatus::kFinished) << id << " reason " << Slot(id).GetStatus().outReason;
      EXPECT_NE(ResultsBlock(text, id).find("DNF=0\nDNF Reason=0\n"), std::string::npos) << ResultsBlock(text, id);
    }
    h.EndSession();
  }
  GetPlayerFile().SetPlayerless(false);
  h.Finish();
}

}  // namespace
