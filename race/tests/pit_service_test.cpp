// One car's pit record at its stall, without the game loop: when the fuel starts to flow and
// how long a repair holds the car; the closed-pits penalty by the caution at entry; the
// disqualification for speeding as the results file shows it; the compound item's choices
// by track type and tyre brand.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <system_error>

#include <unistd.h>

#include "ai/ai_db.h"
#include "ai/track_info.h"
#include "dynamics/tire_manager.h"
#include "platform/os/os_path.h"
#include "player/plrfile.h"
#include "race/pit_crew.h"
#include "race/pit_stop.h"
#include "race/tests/fixed_random_source.h"
#include "race/tests/race_event_fixture.h"
#include "race/tests/results_check.h"
#include "race/vehicle_status.h"
#include "shell/config.h"
#include "shell/message_log.h"
#include "shell/random.h"
#include "tools/lib/demo_tyres.h"
#include "vehicles/vehicle_setup.h"

namespace {

// Slots: 1 a computer car, 3 the player's car.
class PitServiceTest : public RaceEventTest {
 protected:
  static constexpr int kAi = 1;
  static constexpr int kPlayer = 3;

  void SetUp() override {
    RaceEventTest::SetUp();
    GetGame().SetSessionPhase(5);
    GetMessageLog().Clear();
    GetMessageLog().SetScreenSize(4000, 1000);
    GetDynMan().SetPlayerVehicleBySlot(kPlayer);
    // The stream as a session seeds it (the cases look for the draws they need).
    GetSimulationRandom().SetSource(&source_);
    GetSimulationRandom().Seed();
    for (int id : {kAi, kPlayer}) {
      Slot(id).GetVehicle().SetTankCapacity(68.0f);
      Slot(id).GetVehicle().SetFuel(10.0f);
      Slot(id).GetStatus().Reset();
      PrepareMenu(id);
    }
  }
  void TearDown() override {
    GetSteward().SetPitRoadSpeedLimit(Steward::kDefaultSpeed);
    GetTrackInfo().SetTrackType(TrackInfo::kSpeedway);
    GetPitCrew().Reset();
    GetSimulationRandom().SetSource(nullptr);
    GetDynMan().SetPlayerVehicleBySlot(0);
    RaceEventTest::TearDown();
  }
  static VehicleSlot& Slot(int id) { return *GetDynMan().GetSlotById(id); }
  static PitStop& Stop(int id) { return Slot(id).GetVehicle().GetPitStop(); }
  static bool Shown(const char* text) { return GetMessageLog().FindLine(text) != nullptr; }
  // The menu as a fresh record has it after set-up: fuel, tyres, no repair.
  static void PrepareMenu(int id) {
    Stop(id).Reset();
    Stop(id).GetMenu()[PitMenu::kFuel] = {0.0, 1.0 / 6, 6, 5, 5, 1, 0};
    Stop(id).GetMenu()[PitMenu::kTires] = {0.0, 1.0, 4, 3, 3, 1, 0};
  }
  // Drives the car through the pit-in line and stops it on its stall spot.
  static void StopInStall(int id) {
    VehicleSlot& s = Slot(id);
    Stop(id).EnterPitLane();
    s.pitSpot.position = Vec3f(100.0f, 0.0f, 50.0f);
    s.pitSpot.orientation = Mat3f::Identity();
    s.GetVehicle().SetMotion(Vec3f(100.0f, 0.0f, 50.5f), Mat3f::Identity(), Vec3f(0.0f, 0.0f, 0.0f));
    ASSERT_TRUE(Stop(id).CheckStallApproach());
  }
  // Advances the simulation stream until the bell value `offset` draws ahead lies in
  // [low, high) (the stream is seeded by time in the game: the test finds the draw it needs).
  static void AdvanceToBell(int offset, float low, float high) {
    Random& random = GetSimulationRandom();
    for (int i = 0; i < 2 * Random::kTableSize; ++i) {
      const float next = random.GetBell(static_cast<int>(random.GetIndex()) + offset);
      if (next >= low && next < high) return;
      random.DrawBell();
    }
    FAIL() << "no bell value in [" << low << ", " << high << ") in the table";
  }

  FixedRandomSource source_{7};
};

// The fuel flows from 1 s + 2 x a bell value after the service start, never before the car
// stopped: a low draw starts it at once. The player's car draws the fuel's bell first; a
// computer car draws its own extra time before it.
TEST_F(PitServiceTest, FuelStartsAfterTheServiceStartByTheDrawnDelay) {
  struct Case {
    const char* what;
    int car;
    bool low;  // the fuel's bell value below -0.5, else in 0 .. 1.5
  };
  const Case kCases[] = {
      {"player, a high draw", kPlayer, false},
      {"player, a low draw", kPlayer, true},
      {"computer car, a high draw", kAi, false},
      {"computer car, a low draw", kAi, true},
  };
  float start = 100.0f;
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.what);
    PrepareMenu(c.car);
    Vehicle& car = Slot(c.car).GetVehicle();
    car.SetFuel(10.0f);
    StopInStall(c.car);
    // A computer car's extra is the first draw, the fuel's the next; the player's car draws
    // the fuel's first.
    const int offset = c.car == kAi ? 1 : 0;
    if (c.low) AdvanceToBell(offset, -6.0f, -0.5f);
    else AdvanceToBell(offset, 0.0f, 1.5f);
    Random& random = GetSimulationRandom();
    const float bell = random.GetBell(static_cast<int>(random.GetIndex()) + offset);
    Stop(c.car).Update(start);
    ASSERT_TRUE(Stop(c.car).IsServiceRunning());
    const float from = Stop(c.car).GetFuelStartTime();
    EXPECT_FLOAT_EQ(from, c.low ? start : start + 1.0f + 2.0f * bell);
    // Nothing flows before then; 12 L/s after.
    Stop(c.car).Update(start + 0.001f);
    if (!c.low) {
      EXPECT_FLOAT_EQ(car.GetFuel(), 10.0f);
    }
    Stop(c.car).Update(from + 1.5f);
    EXPECT_NEAR(car.GetFuel(), 28.0f, 1e-3f);
    Stop(c.car).Update(Stop(c.car).GetServiceEnd());
    Stop(c.car).LeavePitLane();
    start += 200.0f;
  }
}

// A repair holds the car at least 8 s whatever its crew set and the drawn extras: the player's
// car with a set of 6 s (half a can on a superspeedway) and a computer car whose extra draw
// is as low as the stream has it.
TEST_F(PitServiceTest, ARepairHoldsEveryCarAtLeastEightSeconds) {
  GetTrackInfo().SetTrackType(TrackInfo::kSuperspeedway);
  struct Case {
    const char* what;
    int car;
    int fuel;  // the fuel choice
  };
  const Case kCases[] = {
      {"player, a 6 s set", kPlayer, 2},
      {"player, no fuel or tyres", kPlayer, 0},
      {"computer car, a 6 s set", kAi, 2},
      {"computer car, no fuel or tyres", kAi, 0},
  };
  float start = 100.0f;
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.what);
    PrepareMenu(c.car);
    PitStop& p = Stop(c.car);
    p.GetMenu()[PitMenu::kFuel].current = c.fuel;
    p.GetMenu()[PitMenu::kTires].current = PitMenu::kNoTires;
    p.SetRepair(true);
    Slot(c.car).GetVehicle().SetFuel(10.0f);
    if (c.car == kPlayer) p.ChooseCrewSet();
    StopInStall(c.car);
    // The lowest bell value of the table next: a computer car's extra.
    Random& random = GetSimulationRandom();
    int lowest = 0;
    for (int i = 1; i < Random::kTableSize; ++i)
      if (random.GetBell(i) < random.GetBell(lowest)) lowest = i;
    while (static_cast<int>(random.GetIndex() % Random::kTableSize) != lowest) random.DrawBell();
    p.Update(start);
    ASSERT_TRUE(p.IsServiceRunning());
    EXPECT_EQ(p.GetCrewSet(), c.fuel == 2 ? 2 : 0);
    if (c.fuel == 2) {
      EXPECT_FLOAT_EQ(PitCrew::GetTarget(p.GetCrewSet()), 6.0f);
    }
    EXPECT_GE(p.GetServiceEnd() - p.GetServiceStart(), PitStop::kRepairMinimum);
    p.Update(p.GetServiceEnd());
    EXPECT_EQ(p.GetState(), PitStop::kLeaving);
    p.LeavePitLane();
    start += 200.0f;
  }
}

// A car that entered pit road while the pits were closed (caution phases 1 and 2) or under
// the red flag (8) is sent to the end of the longest line, value 10, at its stall; the
// player reads why.
TEST_F(PitServiceTest, StoppingAfterEnteringClosedPits) {
  struct Case {
    int caution;
    bool penalised;
  };
  const Case kCases[] = {{0, false}, {1, true}, {2, true}, {3, false}, {4, false}, {7, false}, {8, true}};
  const char* kLine = "Start At End Of Longest Line Penalty: Pitted On Closed Pitlane";
  float start = 100.0f;
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.caution);
    PrepareMenu(kPlayer);
    PitStop& p = Stop(kPlayer);
    p.GetMenu()[PitMenu::kFuel].current = 0;
    p.GetMenu()[PitMenu::kTires].current = PitMenu::kNoTires;
    GetSteward().SetCautionPhase(c.caution, 0);
    StopInStall(kPlayer);
    // The caution may end while the car drives to its stall: the entry's phase counts.
    GetSteward().SetCautionPhase(0, 0);
    GetSecondRaceEventQueue().Clear();
    GetMessageLog().Clear();
    p.Update(start);
    ASSERT_TRUE(p.IsServiceRunning());
    int kind = 0, value = -1;
    EventQueue& q = GetSecondRaceEventQueue();
    for (int i = q.GetFirstIndex(); i < q.GetFirstIndex() + q.GetCount(); ++i) {
      const EventRecord& r = q.GetSlot(i);
      if (r.GetClass() == EventRecord::kClassRace && r.GetType() == 23 && r.GetSubIndex() == kPlayer) {
        kind = r.GetU8(0);
        value = r.GetU8(1);
      }
    }
    EXPECT_EQ(kind, c.penalised ? VehicleStatus::kEndOfLine : 0);
    if (c.penalised) {
      EXPECT_EQ(value, 10);
    }
    EXPECT_EQ(Shown(kLine), c.penalised);
    p.Update(p.GetServiceEnd());
    p.LeavePitLane();
    start += 200.0f;
  }
}

// A car driven 150.1 m over the pit-road limit is disqualified: once the event is applied the
// results file marks its slot "DQ=1" and every other slot "DQ=0"; 150 m is a penalty only.
TEST_F(PitServiceTest, ExcessiveSpeedingShowsAsADisqualificationInTheResults) {
  const std::filesystem::path folder =
      std::filesystem::path(::testing::TempDir()) / ("vortrek_pit_dq_" + std::to_string(::getpid()));
  std::filesystem::remove_all(folder);
  std::filesystem::create_directories(folder);
  const std::string savedFolder = GetConfig().GetUserDataDir();
  GetConfig().SetUserDataDir(folder.string().c_str());
  GetPlayerFile().game.outputRaceStatistics.Set(true);
  GetSteward().SetResultsEligible();
  GetSteward().SetPitRoadSpeedLimit(24.5872f);
  for (float metres : {150.0f, 150.1f}) {
    SCOPED_TRACE(metres);
    VehicleStatus& status = Slot(kAi).GetStatus();
    status.Reset();
    PrepareMenu(kAi);
    PitStop& p = Stop(kAi);
    p.EnterPitLane();
    const float speed = 24.5872f + 10.0f;
    Slot(kAi).GetVehicle().SetMotion(Vec3f(0, 0, 0), Mat3f::Identity(), Vec3f(0, 0, -speed));
    p.CheckPitRoadSpeed(metres / speed);
    GetSecondRaceEventQueue().Clear();
    p.LeavePitLane();
    // The posted records applied as race control applies them.
    EventQueue& q = GetSecondRaceEventQueue();
    for (int i = q.GetFirstIndex(); i < q.GetFirstIndex() + q.GetCount(); ++i) q.GetSlot(i).Dispatch();
    q.Clear();
    const bool out = metres > PitStop::kSpeedingDisqualify;
    EXPECT_EQ(status.finishState == VehicleStatus::kDisqualified, out);
    const std::string path = GetSteward().WriteResultsFile();
    ASSERT_FALSE(path.empty());
    // The game names the file with its own separators.
    const std::string text = results_check::ReadFile(os::ResolvePath(path.c_str()));
    results_check::ExpectCheckBlockMatches(text);
    int slots = 0;
    for (const std::string& block : results_check::SlotBlocks(text)) {
      const bool mine = block.find("SlotID=" + std::to_string(kAi) + "\n") != std::string::npos;
      EXPECT_NE(block.find(mine && out ? "DQ=1\n" : "DQ=0\n"), std::string::npos) << block;
      slots += mine ? 1 : 0;
    }
    EXPECT_EQ(slots, 1);
  }
  GetPlayerFile().game.outputRaceStatistics.Reset();
  GetConfig().SetUserDataDir(savedFolder.c_str());
  std::error_code ignored;
  std::filesystem::remove_all(folder, ignored);
}

// The compound item offers the tyre brand's compounds on a road course and one choice on
// every other track (or with a brand the car's setup does not find).
TEST_F(PitServiceTest, CompoundChoicesByTrackTypeAndBrand) {
  GetTireManager().LoadFrom(std::string(VORTREK_DEMO_DIR) + "/" + demo_tyres::kFolder);
  const TireBrand* brand = GetTireManager().FindBrand(demo_tyres::kBrandName);
  ASSERT_NE(brand, nullptr);
  ASSERT_GE(brand->GetCompoundCount(), 2);
  struct Case {
    const char* what;
    int trackType;
    const char* brand;
    int choices;
  };
  const Case kCases[] = {
      {"road course", TrackInfo::kRoadCourse, demo_tyres::kBrandName, brand->GetCompoundCount()},
      {"speedway", TrackInfo::kSpeedway, demo_tyres::kBrandName, 1},
      {"superspeedway", TrackInfo::kSuperspeedway, demo_tyres::kBrandName, 1},
      {"short track", TrackInfo::kShortTrack, demo_tyres::kBrandName, 1},
      {"road course, unknown brand", TrackInfo::kRoadCourse, "NOSUCHBRAND", 1},
  };
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.what);
    GetTrackInfo().SetTrackType(c.trackType);
    VehicleSetup setup;
    std::snprintf(setup.tireBrand, sizeof setup.tireBrand, "%s", c.brand);
    PitStop& p = Stop(kAi);
    p.Reset();
    p.ApplySetup(setup);
    EXPECT_EQ(p.GetChoiceCount(PitMenu::kCompound), c.choices);
    // The item wraps: stepping past the last compound comes back to the first.
    const int first = p.GetMenu()[PitMenu::kCompound].current;
    for (int i = 0; i < c.choices; ++i) p.NextChoice(PitMenu::kCompound);
    EXPECT_EQ(p.GetMenu()[PitMenu::kCompound].current, first);
  }
}

}  // namespace
